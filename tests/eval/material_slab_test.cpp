// The material and piece-square tables as the slab set-up and the material
// options leave them, read through real positions.
#include <gtest/gtest.h>

#include <vector>

#include "board/fen.h"
#include "board/tables.h"
#include "eval/eval_tables.h"
#include "eval/eval_fixture.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "memory/slab.h"
#include "memory/tables.h"
#include "shell/options.h"

using namespace vornath;

namespace {

// Owns a position together with its ply stack. `pos` keeps raw pointers into `states`, so a copied
// Board would still point into the original's vector.
struct Board {
  Position pos{};
  std::vector<PlyState> states;
  Board() : states(StackSize) {
    vornath::testing::eval_tables_init();
    pos.stack = states.data();
    // The current ply starts at index 1, which leaves one entry below it in the stack.
    pos.cur = states.data() + 1;
  }
  MaterialEntry set(const char* fen) {
    EXPECT_NE(parse_fen(pos, fen), nullptr) << fen;
    EXPECT_TRUE(PositionValid) << fen;
    return material_entry(pos.cur->material);
  }
};

}  // namespace

TEST(MaterialSlab, BuiltIntoTheSlab) {
  Board b;
  std::vector<u32> material(MaterialEntries);
  // The expected table is filled from the current option values, so the comparison holds only
  // while they are the ones the slab's table was built with.
  fill_material_table(material.data());
  for (int i = 0; i < MaterialEntries; ++i) ASSERT_EQ(MaterialTable[i], material[i]) << i;
  std::vector<i32> pst(PstEntries);
  fill_pst(pst.data());
  for (int i = 0; i < PstEntries; ++i) ASSERT_EQ(PST[i], pst[i]) << i;
}

TEST(MaterialSlab, EntriesOfRealPositions) {
  Board b;
  struct Case {
    const char* fen;
    int value, scale, flags;
  };
  const Case cases[] = {
      {StartFen, 0, 128, 0x03},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 192, 0x00},
      {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", 1056, 128, 0x02},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", 0, 128, 0x20},
      {"4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", 680, 128, 0x82},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 125, 184, 0x1c},
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 0, 48, 0x70},  // c1 dark, c8 light
  };
  for (const Case& c : cases) {
    const MaterialEntry e = b.set(c.fen);
    EXPECT_EQ(e.value, c.value) << c.fen;
    EXPECT_EQ(e.scale, c.scale) << c.fen;
    EXPECT_EQ(e.flags, c.flags) << c.fen;
  }
  b.set(StartFen);
  // The key for the full set of men; material_test.cpp feeds the same number to `material_index`.
  // The square values of the two sides cancel, hence the 0 below.
  EXPECT_EQ(b.pos.cur->material, 0x6683f20u);
  EXPECT_EQ(b.pos.cur->psq, 0);
}

TEST(MaterialSlab, OptionHandlerRebuildsTheTable) {
  Board b;
  b.set("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
  EXPECT_EQ(material_entry(b.pos.cur->material).value, 1056);
  const i32 queen = WhiteQueen, weighting = MaterialWeighting;
  WhiteQueen = 1000;
  // The position is not set again: its key stays the same, so a new value has to come from the
  // rebuilt table. Here that is (2420 + 6468) / 8 = 1111, then 555 at weighting 512.
  build_material_table();
  EXPECT_EQ(material_entry(b.pos.cur->material).value, (1210 * 2 + 1078 * 6) / 8);
  MaterialWeighting = 512;
  build_material_table();
  EXPECT_EQ(material_entry(b.pos.cur->material).value, (1210 * 2 + 1078 * 6) / 8 / 2);
  // Put the options back before the last rebuild; in the other order the shared table would keep
  // this test's values.
  WhiteQueen = queen;
  MaterialWeighting = weighting;
  build_material_table();
  EXPECT_EQ(material_entry(b.pos.cur->material).value, 1056);
}

TEST(MaterialSlab, RebuildEmptiesTheEvaluationCache) {
  Board b;
  u64* saved = EvalHashTable;
  const u64 saved_entries = EvalHashEntries;
  std::vector<u64> cache(1024, 0x123456789abcdef0ULL);
  EvalHashTable = cache.data();
  EvalHashEntries = cache.size();
  build_material_table();
  // Restore the globals before the loop: a failing ASSERT leaves the test at once, and the pointer
  // would then outlive `cache`.
  EvalHashTable = saved;
  EvalHashEntries = saved_entries;
  for (u64 e : cache) ASSERT_EQ(e, 0u);
}
