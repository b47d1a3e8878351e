#include "memory/hash_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "board/tables.h"
#include "eval/caches.h"
#include "eval/eval_tables.h"
#include "memory/slab.h"
#include "memory/tables.h"
#include "platform/memory.h"
#include "search/tt.h"
#include "shell/options.h"

using namespace vornath;

namespace {

constexpr u64 MB = 1 << 20;

// Puts the options and tables back to their start-up sizes after each test.
class HashTables : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_hash_ = Hash;
    saved_pawns_ = PawnsHash;
    saved_eighth_ = PawnsHashOneEighth;
    saved_large_ = TryLargePages;
  }
  void TearDown() override {
    AllocationCeiling = ~std::size_t(0);
    Hash = saved_hash_;
    PawnsHash = saved_pawns_;
    PawnsHashOneEighth = saved_eighth_;
    TryLargePages = saved_large_;
    ResizeHash();
    ResizePvHash(2);
    ResizeEvalHash(256);
    ResizeWdlHash(1);
  }
  i32 saved_hash_, saved_pawns_;
  u8 saved_eighth_, saved_large_;
};

bool aligned(const void* p, std::uintptr_t a) { return (std::uintptr_t(p) & (a - 1)) == 0; }

}  // namespace

TEST_F(HashTables, MainTableRoundsDownToAPowerOfTwo) {
  struct Row {
    i32 option;
    i32 in_use;
    u64 entries;
  } rows[] = {{100, 64, u64(1) << 22},
              {1, 1, u64(1) << 16},
              {32, 32, u64(1) << 21},
              {33, 32, u64(1) << 21},
              {127, 64, u64(1) << 22}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.option);
    Hash = r.option;
    EXPECT_EQ(ResizeHash(), r.in_use);
    EXPECT_EQ(Hash, r.in_use);  // the option reads the size in use
    EXPECT_EQ(HashEntries, r.entries);
    EXPECT_EQ(HashMask, r.entries - 4);
    EXPECT_TRUE(aligned(HashTable, 128));
  }
}

TEST_F(HashTables, ClearedEntriesLookOneHundredTwentyEightGenerationsOld) {
  Hash = 1;
  ResizeHash();
  HashStoreLower(0x123456789abcdef0ULL, 0x1234, 8, 50, 0, 0, 7);
  HashAge = 9;
  ClearHash();
  EXPECT_EQ(HashAge, 0);
  for (u64 i = 0; i < HashEntries; ++i) {
    const HashEntry& e = HashTable[i];
    ASSERT_EQ(e.age, 128);
    ASSERT_EQ(e.check | e.flags | e.lower_depth | e.upper_depth | e.move, 0u);
  }
}

// Big tables are cleared in parts on several threads: every entry, up to the
// last one of an uneven last part, comes out cleared.
TEST_F(HashTables, BigTablesAreClearedToTheirLastEntry) {
  const i32 threads = Threads;
  Threads = 3;  // 128 MB in three parts: the last one is longer
  Hash = 128;
  ASSERT_EQ(ResizeHash(), 128);
  ASSERT_EQ(ResizeEvalHash(128 * 1024), 128 * 1024);
  std::memset(static_cast<void*>(HashTable), 0xA5, HashEntries * sizeof(HashEntry));
  std::memset(EvalHashTable, 0x5A, EvalHashEntries * sizeof(u64));
  ClearHash();
  ClearEvalHash();
  Threads = threads;
  u64 bad = 0;
  for (u64 i = 0; i < HashEntries; ++i) {
    const HashEntry& e = HashTable[i];
    bad += e.age != 128 || (e.check | e.flags | e.lower_depth | e.upper_depth | e.move |
                            u16(e.lower_value) | u16(e.upper_value) | e.reserved) != 0;
  }
  EXPECT_EQ(bad, 0u);
  for (u64 i = 0; i < EvalHashEntries; ++i) bad += EvalHashTable[i] != 0;
  EXPECT_EQ(bad, 0u);
}

TEST_F(HashTables, PawnHashFollowsOneEighthOfTheMainTable) {
  PawnsHashOneEighth = 1;
  struct Row {
    i32 hash, pawn_mb;
  } rows[] = {{32, 4}, {4, 1}, {1, 1}, {100, 8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.hash);
    Hash = r.hash;
    ResizeHash();
    EXPECT_EQ(PawnHashMB, r.pawn_mb);
    EXPECT_EQ(PawnHashEntries, u64(r.pawn_mb) * MB / 32);
    EXPECT_EQ(PawnHashMask, PawnHashEntries - 1);
  }
  Hash = 32;
  ResizeHash();
  EXPECT_EQ(PawnHashEntries, 131072u);
  // With the option off the pawn hash takes its own size, clamped and rounded down.
  PawnsHashOneEighth = 0;
  PawnsHash = 6;
  EXPECT_EQ(ResizePawnHash(), 4);
  PawnsHash = 0;
  EXPECT_EQ(ResizePawnHash(), 1);
  EXPECT_TRUE(aligned(PawnHashTable, 64));
}

TEST_F(HashTables, OtherTablesClampAndRound) {
  EXPECT_EQ(ResizePvHash(3), 2);
  EXPECT_EQ(PvHashEntries, 2 * MB / 16);
  EXPECT_EQ(PvHashMask, PvHashEntries - 4);
  EXPECT_EQ(ResizePvHash(0), 1);
  EXPECT_EQ(ResizeEvalHash(1000), 512);
  EXPECT_EQ(EvalHashEntries, 65536u);
  EXPECT_EQ(EvalHashMask, 65535u);
  EXPECT_EQ(ResizeEvalHash(0), 1);
  EXPECT_EQ(EvalHashEntries, 128u);
  EXPECT_EQ(ResizeWdlHash(3), 2);
  EXPECT_EQ(WdlHashEntries, 2 * MB / 8);
  EXPECT_EQ(WdlHashMask, WdlHashEntries - 1);
  ResizeWdlHash(1);
  // New tables start empty.
  for (u64 i = 0; i < WdlHashEntries; ++i) ASSERT_EQ(WdlHashTable[i], 0u);
}

// Each search thread reads and writes only its own slice of the evaluation
// cache; with one thread the slot is the whole table's.
TEST_F(HashTables, EvalCacheHasASlicePerThread) {
  ResizeEvalHash(1000);  // 65536 entries
  const u64 keys[] = {0, 0x12345678, 0xfedcba9876543210ULL, ~u64(0)};
  for (u64 key : keys)
    EXPECT_EQ(eval_slot(key, 0), EvalHashTable + ((key ^ 0x12345678) & EvalHashMask));
  set_eval_slices(6);  // rounds up to 8 slices of 8192
  EXPECT_EQ(EvalSliceBits, 3u);
  for (int t = 0; t < 6; ++t)
    for (u64 key : keys) {
      const u64 at = u64(eval_slot(key, t) - EvalHashTable);
      EXPECT_GE(at, u64(t) * 8192);
      EXPECT_LT(at, u64(t + 1) * 8192);
    }
  // a resize keeps the split; even the smallest table has a slot per thread
  ResizeEvalHash(1);
  set_eval_slices(MaxThreads);
  for (u64 key : keys)
    EXPECT_LT(u64(eval_slot(key, MaxThreads - 1) - EvalHashTable), EvalHashEntries);
  ResizeEvalHash(256);
  EXPECT_EQ(EvalSliceBits, 6u);
  set_eval_slices(1);
  EXPECT_EQ(EvalSliceBits, 0u);
  // a record of a thread the split does not cover stays inside the table
  for (u64 key : keys) EXPECT_EQ(eval_slot(key, 5), eval_slot(key, 0));
}

TEST_F(HashTables, LargePagesKeepTheTwoMegabyteMinimumBlock) {
  TryLargePages = 1;
  EXPECT_EQ(ResizeEvalHash(1000), 512);
  EXPECT_EQ(EvalHashEntries, 65536u);
  EXPECT_GE(EvalHashRecord.size, 2 * MB);
  EXPECT_EQ(ResizeWdlHash(1), 1);
  EXPECT_GE(WdlHashRecord.size, 2 * MB);
  // Writing the whole block must be fine whichever memory backs it.
  for (u64 i = 0; i < EvalHashEntries; ++i) EvalHashTable[i] = i;
  TryLargePages = 0;
  ResizeEvalHash(1000);
  EXPECT_EQ(EvalHashRecord.size, 512 * 1024u);
  EXPECT_EQ(EvalHashRecord.UsesLargePages, 0);
}

TEST_F(HashTables, RefusedAllocationsRetryAtHalfTheSize) {
  // The ceiling still admits the slab that the hash resize rebuilds.
  constexpr int C = 16;
  static_assert(SlabMegabytes <= C);
  AllocationCeiling = C * MB;
  Hash = 64;
  EXPECT_EQ(ResizeHash(), C);
  EXPECT_EQ(Hash, C);
  EXPECT_EQ(HashEntries, C * MB / 16);
  ASSERT_NE(HashTable, nullptr);
  HashTable[HashEntries - 1].age = 1;  // the whole table is usable
  EXPECT_EQ(ResizePvHash(64), C);
  EXPECT_EQ(PvHashEntries, C * MB / 16);
  EXPECT_EQ(ResizeEvalHash(65536), C * 1024);
  EXPECT_EQ(EvalHashEntries, C * MB / 8);
  EXPECT_EQ(ResizeWdlHash(64), C);
  PawnsHashOneEighth = 0;
  PawnsHash = 512;
  EXPECT_EQ(ResizePawnHash(), C);
  EXPECT_EQ(PawnHashEntries, C * MB / 32);
}

// Even the smallest size refused: each table takes its reserve, says so in one
// line, and the engine goes on with usable tables (the old slab kept).
TEST_F(HashTables, NoMemoryAtAllLeavesTheReserveTables) {
  init_slab(SlabMegabytes);  // the tables a start-up builds
  init_eval_tables();
  ResizePvHash(2);
  TryLargePages = 0;
  PawnsHashOneEighth = 0;
  PawnsHash = 16;
  AllocationCeiling = MB / 2;
  Hash = 256;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ResizeHash(), 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "info string Hash: no memory for 262144 KB, using its 1024 KB reserve\n"
            "info string PawnsHash: no memory for 16384 KB, using its 1024 KB reserve\n"
            "info string PVHash: no memory for 2048 KB, using its 1024 KB reserve\n");
  EXPECT_EQ(Hash, 1);
  EXPECT_EQ(HashEntries, MB / 16);
  ASSERT_NE(HashTable, nullptr);
  HashTable[HashEntries - 1].age = 1;
  EXPECT_EQ(PawnHashMB, 1);
  EXPECT_EQ(PvHashMB, 1);
  ASSERT_NE(RookAttackTable, nullptr);  // the slab could not be re-made and stayed
  EXPECT_EQ(rook_attacks(A1, 0), (FileA | Rank1) & ~square_bb(A1));
  // the reserve is never released; memory again gives a real table
  AllocationCeiling = ~std::size_t(0);
  Hash = 256;
  EXPECT_EQ(ResizeHash(), 256);
  EXPECT_EQ(HashRecord.Reserve, 0);
}

TEST_F(HashTables, FreeReleasesAndNullsOnce) {
  FreePvHash();
  EXPECT_EQ(PvHashTable, nullptr);
  FreePvHash();  // a second release is harmless
  FreeEvalHash();
  FreeEvalHash();
  EXPECT_EQ(EvalHashTable, nullptr);
  ClearEvalHash();  // clearing an absent table touches nothing
  ClearPvHash();
}

TEST_F(HashTables, LargePageSuccessIsReportedOnceAndRefusalSilently) {
  // Which branch runs depends on the machine's huge-page pool.
  std::size_t mapped = 0;
  void* probe = huge_pages_alloc(2 * MB, &mapped);
  const bool granted = probe != nullptr;
  if (probe) huge_pages_free(probe, mapped);
  TryLargePages = 1;
  ::testing::internal::CaptureStdout();
  ResizeEvalHash(1000);
  std::string out = ::testing::internal::GetCapturedStdout();
  if (granted) {
    EXPECT_EQ(out, "info string EvalHash LargePages size 2\n");
    EXPECT_EQ(EvalHashRecord.UsesLargePages, 1);
  } else {
    EXPECT_EQ(out, "");
    EXPECT_EQ(EvalHashRecord.UsesLargePages, 0);
  }
  EvalHashTable[EvalHashEntries - 1] = 1;
}
