// The bitbase probe and its result cache, and the distance-table probe:
// what is never probed, the modes, result translation and counters.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "base/settings.h"
#include "board/make.h"
#include "memory/hash_tables.h"
#include "memory/tables.h"
#include "tablebase/tablebase.h"
#include "tablebase/tb_support.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// King and rook stand at home but the FEN grants no castling rights, since a probe refuses every
// position that has them.
constexpr const char* KRK = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";

class WdlProbeTest : public TablebaseTest {};
class OmniProbeTest : public TablebaseTest {};

}  // namespace

TEST_F(WdlProbeTest, CastlingRightsAreNeverProbed) {
  // The defaults answer any position, so a false return can only come from the probe's own
  // refusal.
  load_wdl("default w 1\ndefault b -1\n");
  Position& pos = set("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  int r = 99;
  EXPECT_FALSE(wdl_probe(pos, r, false, true));
  EXPECT_EQ(fake_probe_calls(), 0);
  EXPECT_EQ(pos.tb_hits, 0u);
}

TEST_F(WdlProbeTest, SideNotToMoveInCheckIsNeverProbed) {
  load_wdl("default w 1\ndefault b -1\n");
  // The position goes straight to tp, because set() would fail the test if it were reported
  // invalid. The attacks that set() normally computes must then be computed here before the probe.
  tp.set("4k3/8/8/8/8/8/8/4RK2 w - - 0 1");  // black king in check, white to move
  compute_attacks(tp.pos);
  int r = 99;
  EXPECT_FALSE(wdl_probe(tp.pos, r, false, true));
  EXPECT_EQ(fake_probe_calls(), 0);
  // the side to move may be in check
  Position& pos = set("4k3/8/8/8/8/8/8/4rK2 w - - 0 1");
  EXPECT_TRUE(wdl_probe(pos, r, false, true));
  EXPECT_EQ(r, 1);
}

TEST_F(WdlProbeTest, ModesFollowLookupThenDefinite) {
  load_wdl("default w 1\n");
  // Lookup decides first: with it the mode is 2 whatever definite says. Without it, definite gives
  // 0 and its absence 1.
  struct {
    bool definite, lookup;
    int mode;
  } cases[] = {{false, true, 2}, {true, true, 2}, {true, false, 0}, {false, false, 1}};
  for (const auto& c : cases) {
    // Without this, a later case would be answered from the cache and the library would still
    // report the mode of an earlier call.
    ClearWdlHash();
    Position& pos = set(KRK);
    int r = 0;
    ASSERT_TRUE(wdl_probe(pos, r, c.definite, c.lookup));
    EXPECT_EQ(fake_last_wdl_mode(), c.mode) << c.definite << c.lookup;
  }
}

TEST_F(WdlProbeTest, ResultsAreCachedWithTheirKey) {
  // The four results include both ends of the range a cache entry can hold, -1 and 14, and the 0
  // in between.
  load_wdl(
      "4k3/8/8/8/8/8/8/R3K3 w 1\n"
      "4k3/8/8/8/8/8/8/R3K3 b -1\n"
      "4k3/8/8/8/8/8/8/4K2R w 14\n"
      "8/8/8/8/8/8/8/K6k w 0\n");
  const struct {
    const char* fen;
    int result;
  } cases[] = {{KRK, 1},
               {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", -1},
               {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", 14},
               {"8/8/8/8/8/8/8/K6k w - - 0 1", 0}};
  for (const auto& c : cases) {
    Position& pos = set(c.fen);
    // set() hands out the same Position each time, so counts from the case before are cleared to
    // let the exact values below hold.
    pos.nodes = pos.tb_hits = 0;
    const int calls = fake_probe_calls();
    int r = 99;
    // first probe: the library answers and adds its nodes
    ASSERT_TRUE(wdl_probe(pos, r, false, false)) << c.fen;
    EXPECT_EQ(r, c.result) << c.fen;
    EXPECT_EQ(fake_probe_calls(), calls + 1);
    EXPECT_EQ(pos.nodes, 3u);
    EXPECT_EQ(pos.tb_hits, 1u);
    const u64 key = pos.cur->key;
    // An entry is the key with its low four bits replaced by result + 1. So -1 is stored as 0, 1
    // as 2 and 14 as 15, which is the most four bits can hold.
    EXPECT_EQ(WdlHashTable[key & WdlHashMask], (key & ~0xFULL) | u64(c.result + 1)) << c.fen;
    // second probe: from the cache, no library call, no nodes
    r = 99;
    ASSERT_TRUE(wdl_probe(pos, r, false, false));
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(fake_probe_calls(), calls + 1);
    EXPECT_EQ(pos.nodes, 3u);
    EXPECT_EQ(pos.tb_hits, 2u);
  }
}

TEST_F(WdlProbeTest, CachedResultsGoWithTheTablesTheyCameFrom) {
  // After each change of the tables in use a probe of a position cached
  // before asks the library again, or fails when nothing is loaded.
  const struct {
    const char* change;
    std::function<void()> apply;
    // An answer of 1 equals the cached one, so for those cases only the call count shows that the
    // library was asked again.
    int result;  // the new answer; 99: the probe fails
  } cases[] = {
      {"unload", [] { tb_unload_all_wdl(1); }, 99},
      {"another directory", [this] { load_wdl("default w -1\n"); }, -1},
      {"bulk load of a name", [] { tb_bulk_load_name(1); }, 1},
      {"bulk detach of a directory", [] { tb_bulk_detach_directory(1); }, 1},
      {"omni directory", [this] { register_omni("default w 1\n"); }, 1},
      {"rebind", [] { bind_tablebase_library(VORNATH_FAKE_TABLEBASE); }, 99},
      {"failed rebind", [] { bind_tablebase_library("/nonexistent/lib.so"); }, 99},
  };
  for (const auto& c : cases) {
    // The rebind cases leave the library unbound or without tables, so each case starts by binding
    // and loading afresh.
    ASSERT_TRUE(bind_tablebase_library(VORNATH_FAKE_TABLEBASE));
    load_wdl("default w 1\n");
    Position& pos = set(KRK);
    int r = 0;
    // This probe fills the cache entry that the change must make unusable.
    ASSERT_TRUE(wdl_probe(pos, r, false, true));
    ::testing::internal::CaptureStdout();
    c.apply();
    ::testing::internal::GetCapturedStdout();
    // The count is taken after the change, so the one extra call expected below belongs to the
    // second probe alone.
    const int calls = fake_probe_calls();
    r = 99;
    EXPECT_EQ(wdl_probe(pos, r, false, true), c.result != 99) << c.change;
    // A failed probe must leave r as it was, so 99 stands both for the failure and for the
    // untouched value.
    EXPECT_EQ(r, c.result) << c.change;
    if (c.result != 99) {
      EXPECT_EQ(fake_probe_calls(), calls + 1) << c.change;
    }
  }
}

TEST_F(WdlProbeTest, UnansweredProbesFailAndStoreNothing) {
  load_wdl("");  // only kings alone are known
  Position& pos = set(KRK);
  int r = 99;
  EXPECT_FALSE(wdl_probe(pos, r, false, true));
  // One call shows that the refusal came from the library's lack of an answer and not from a check
  // before it.
  EXPECT_EQ(fake_probe_calls(), 1);
  // The cache was cleared in SetUp and a stored entry carries key bits, so zero means that nothing
  // was written.
  EXPECT_EQ(WdlHashTable[pos.cur->key & WdlHashMask], 0u);
  EXPECT_EQ(pos.tb_hits, 0u);
  EXPECT_EQ(pos.nodes, 0u);
}

TEST_F(WdlProbeTest, NothingLoadedMeansNoLibraryCall) {
  Position& pos = set(KRK);
  int r = 99;
  EXPECT_FALSE(wdl_probe(pos, r, false, true));
  EXPECT_EQ(fake_probe_calls(), 0);
}

TEST_F(WdlProbeTest, AnUnboundLibraryIsNotCalledAfterAFailedBind) {
  // Tables are loaded first, so the failed bind has to drop a state in which probes would have
  // been answered.
  load_wdl("default w 1\n");
  EXPECT_FALSE(bind_tablebase_library("/nonexistent/TessoBaseLib.so"));
  Position& pos = set(KRK);
  int r = 99;
  EXPECT_FALSE(wdl_probe(pos, r, false, true));
  // The counter can still be read here because the test controls hold their own handle on the
  // library.
  EXPECT_EQ(fake_probe_calls(), 0);
  EXPECT_EQ(tb_max_wdl_pieces(), 0);
}

TEST_F(WdlProbeTest, OutOfRangeResultsAreClampedToTheCacheableRange) {
  // Four bits hold result + 1, so 20 would become 21 and spill into the key bits. The probe
  // returns 14 instead, and -7 becomes -1.
  load_wdl("4k3/8/8/8/8/8/8/R3K3 w 20\n4k3/8/8/8/8/8/8/R3K3 b -7\n");
  int r = 0;
  ASSERT_TRUE(wdl_probe(set(KRK), r, false, true));
  EXPECT_EQ(r, 14);
  ASSERT_TRUE(wdl_probe(set("4k3/8/8/8/8/8/8/R3K3 b - - 0 1"), r, false, true));
  EXPECT_EQ(r, -1);
}

TEST_F(WdlProbeTest, MaximumPiecesOnlyWhileLoaded) {
  EXPECT_EQ(tb_max_wdl_pieces(), 0);
  // An empty table file still counts as loaded; the limit does not depend on what the file lists.
  load_wdl("");
  EXPECT_EQ(tb_max_wdl_pieces(), 5);
}

TEST_F(OmniProbeTest, ResultIsTheLowByteAndZeroFails) {
  // 261 is 256 + 5, so its low byte gives 5. 256 has a low byte of 0 and fails just as a plain 0
  // does.
  register_omni(
      "4k3/8/8/8/8/8/8/R3K3 w 1\n"
      "4k3/8/8/8/8/8/8/R3K3 b 261\n"  // low byte 5
      "4k3/8/8/8/8/8/8/4K2R w 256\n"  // low byte 0
      "4k3/8/8/8/8/8/8/4K2R b 0\n");
  const struct {
    const char* fen;
    bool ok;
    int result;
  } cases[] = {{KRK, true, 1},
               {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", true, 5},
               {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", false, 0},
               {"4k3/8/8/8/8/8/8/4K2R b - - 0 1", false, 0},
               {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", true, 2},     // kings alone
               {"4k3/8/8/8/8/8/8/4KQ2 b - - 0 1", false, 0}};  // not listed
  for (const auto& c : cases) {
    Position& pos = set(c.fen);
    pos.tb_hits = 0;
    int r = 0;
    EXPECT_EQ(omni_probe(pos, r), c.ok) << c.fen;
    if (c.ok) {
      EXPECT_EQ(r, c.result) << c.fen;
    }
    // Only an answered probe counts as a hit; a zero low byte leaves the counter alone even though
    // the position is listed.
    EXPECT_EQ(pos.tb_hits, c.ok ? 1u : 0u) << c.fen;
  }
}

TEST_F(OmniProbeTest, NeedsRegisteredBasesAndNoCastling) {
  int r = 0;
  // The library knows kings alone without any listing, so this failure comes from having nothing
  // registered.
  EXPECT_FALSE(omni_probe(set("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), r));
  register_omni("default w 1\n");
  EXPECT_TRUE(omni_probe(set("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), r));
  // The default line would answer for white to move, so the castling right alone makes this fail.
  EXPECT_FALSE(omni_probe(set("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"), r));
  tb_deregister_all_omni(1);
  EXPECT_FALSE(omni_probe(set("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), r));
}

TEST_F(WdlProbeTest, DirectoryOptionsSucceedOnlyWhenTheLibraryLoads) {
  // the test library fails a directory without its table file
  TempDir empty;
  // The option text is set by hand because load_wdl() and register_omni() would write a table file
  // and insist on success.
  std::snprintf(TessoWdlBaseDirectory, OptionTextSize, "%s", empty.path.c_str());
  std::snprintf(TessoOmniBaseDirectory, OptionTextSize, "%s", empty.path.c_str());
  EXPECT_EQ(tb_load_wdl_directory(1), 0);
  EXPECT_EQ(WdlLoaded, 0);
  EXPECT_EQ(tb_register_omni_directory(1), 0);
  EXPECT_EQ(OmniRegistered, 0);

  // a failed directory after a good one leaves the good tables in use
  load_wdl("default w 1\n");
  std::snprintf(TessoWdlBaseDirectory, OptionTextSize, "%s", empty.path.c_str());
  EXPECT_EQ(tb_load_wdl_directory(1), 0);
  // The flag tells whether tables are in use, not whether the last load succeeded.
  EXPECT_EQ(WdlLoaded, 1);
  Position& pos = set(KRK);
  int r = 0;
  EXPECT_TRUE(wdl_probe(pos, r, false, true));
  EXPECT_EQ(r, 1);
}
