/*
 * Runs the transposition table's store, probe, PV-hash, fill-level and threading code against
 * small tables put in place of the global ones. The store functions take no table argument, so the
 * tests redirect the globals and put them back afterwards. TinyTable does this through its
 * constructor and destructor; the last two tests do it by hand with larger tables. Store cases are
 * data: run turns each Step into one store call, in order, and the resulting slots are compared
 * field by field with the expected ones.
 */
#include "search/tt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using namespace vornath;

namespace {

// A tiny table of 4 buckets; every key below falls into bucket 1 (entries 4..7).
struct TinyTable {
  // These initializers run before the constructor body, so they hold the globals as they were
  // before redirection. Two tables may be nested in one test: the second saves the first's
  // pointers, and reverse destruction order puts back the first's and then the original ones.
  HashEntry* saved = HashTable;
  u64 saved_entries = HashEntries, saved_mask = HashMask;
  PvHashEntry* saved_pv = PvHashTable;
  u64 saved_pv_entries = PvHashEntries, saved_pv_mask = PvHashMask;
  alignas(128) HashEntry table[16];
  alignas(64) PvHashEntry pv[16];
  TinyTable() {
    std::memset(static_cast<void*>(table), 0, sizeof table);
    for (auto& e : table) e.age = 128;  // as ClearHash leaves it
    std::memset(static_cast<void*>(pv), 0, sizeof pv);
    HashTable = table;
    HashEntries = 16;
    // Entries are grouped in fours, so 12 (binary 1100) keeps the bits that pick a bucket's first
    // entry: 0, 4, 8 or 12. A key ending in 4 gives 4 & 12 = 4.
    HashMask = 12;
    PvHashTable = pv;
    PvHashEntries = 16;
    PvHashMask = 12;
  }
  ~TinyTable() {
    HashTable = saved;
    HashEntries = saved_entries;
    HashMask = saved_mask;
    PvHashTable = saved_pv;
    PvHashEntries = saved_pv_entries;
    PvHashMask = saved_pv_mask;
  }
  HashEntry& slot(int i) { return table[4 + i]; }
};

// The upper half is what a slot keeps as check, the lower half picks the bucket. For A this gives
// 0x0000111100000004.
constexpr u64 key_of(u32 check) { return (u64(check) << 32) | 4; }

enum Op { LowerALL, UpperCUT, Lower, Upper, Exact };
struct Step {
  Op op;
  u32 check;
  u32 move;
  int depth;
  int value;
  int flags;  // extra flags (Lower/Upper) or the exact flags
  int gen;
};
// Expected content of one slot. Depths are listed upper first but values lower first: 6, 8, 35, 20
// means upper depth 6, lower depth 8, lower value 35, upper value 20.
struct Slot {
  int index;
  u32 check;
  int flags, age, upper_depth, lower_depth, lower_value, upper_value, move;
};
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<Slot> expect;
};

// Fields an operation has no use for are ignored: move for both upper stores, flags for LowerALL
// and UpperCUT, whose origin flag comes from the function called.
void run(const Step& s) {
  u64 k = key_of(s.check);
  switch (s.op) {
    case LowerALL:
      HashStoreLowerALL(k, s.move, s.depth, s.value, 0, s.gen);
      break;
    case UpperCUT:
      HashStoreUpperCUT(k, s.depth, s.value, 0, s.gen);
      break;
    case Lower:
      HashStoreLower(k, s.move, s.depth, s.value, s.flags, 0, s.gen);
      break;
    case Upper:
      HashStoreUpper(k, s.depth, s.value, s.flags, 0, s.gen);
      break;
    case Exact:
      HashStoreExact(k, s.move, s.depth, s.value, s.flags, 0, s.gen);
      break;
  }
}

constexpr u32 A = 0x1111, B = 0x2222, C = 0x3333, D = 0x4444, E = 0x5555;
constexpr int LB = LowerBound, UB = UpperBound;

}  // namespace

// The cases pin down two decisions: whether a store may update a slot of its own key, and
// otherwise which slot it takes. With depths 6, 8, 4 and 4 in one generation, the fifth key takes
// slot 2, the first of the two shallowest. With generations 2, 3, 3 and 3, it takes slot 0
// although that bound has depth 40.
TEST(TtStore, SequencesLeaveTheExpectedSlots) {
  // An untouched slot is expected with check 0 and age 128. A slot wiped by an exact store has age
  // 5 ^ 0x80 = 133 instead: the storing generation with its top bit flipped, so it does not match
  // the current one.
  const std::vector<Case> cases = {
      {"fresh table fills slots in order",
       {{Lower, A, 0x111, 4, 10, 0, 0}, {Lower, B, 0x222, 6, 20, 0, 0}, {Upper, C, 0, 2, -5, 0, 0}},
       {{0, A, LB, 0, 0, 4, 10, 0, 0x111},
        {1, B, LB, 0, 0, 6, 20, 0, 0x222},
        {2, C, UB, 0, 2, 0, 0, -5, 0},
        {3, 0, 0, 128, 0, 0, 0, 0, 0}}},
      {"ALL fail-high beside a CUT lower bound takes a second slot",
       {{Lower, A, 0x111, 12, 50, 0, 0}, {LowerALL, A, 0x222, 14, 60, 0, 0}},
       {{0, A, LB, 0, 0, 12, 50, 0, 0x111}, {1, A, LowerFromALL | LB, 0, 0, 14, 60, 0, 0x222}}},
      {"ALL fail-high fills an empty lower bound in place, keeps the upper bound",
       {{UpperCUT, A, 0, 8, -30, 0, 0}, {LowerALL, A, 0x123, 10, 40, 0, 1}},
       {{0, A, UpperFromCUT | UB | LowerFromALL | LB, 1, 8, 10, 40, -30, 0x123},
        {1, 0, 0, 128, 0, 0, 0, 0, 0}}},
      {"ALL fail-high shallower than the ALL bound goes elsewhere",
       {{LowerALL, A, 0x111, 10, 40, 0, 0}, {LowerALL, A, 0x222, 8, 45, 0, 0}},
       {{0, A, LowerFromALL | LB, 0, 0, 10, 40, 0, 0x111},
        {1, A, LowerFromALL | LB, 0, 0, 8, 45, 0, 0x222}}},
      {"plain lower store clears LowerFromALL and LowerFromPV, keeps UpperFromCUT",
       {{LowerALL, A, 0x111, 6, 30, 0, 0},
        {UpperCUT, A, 0, 6, 20, 0, 0},
        {Lower, A, 0x222, 8, 35, 0, 0}},
       {{0, A, UpperFromCUT | UB | LB, 0, 6, 8, 35, 20, 0x222}, {1, 0, 0, 128, 0, 0, 0, 0, 0}}},
      {"lower store with LowerFromPV replaces the PV bit only by request",
       {{Lower, A, 0x111, 6, 30, LowerFromPV, 0}, {Lower, A, 0x222, 6, 31, 0, 0}},
       {{0, A, LB, 0, 0, 6, 31, 0, 0x222}}},
      {"CUT fail-low never overwrites another origin's upper bound in place",
       {{Upper, A, 0, 10, -40, 0, 0}, {UpperCUT, A, 0, 12, -50, 0, 0}},
       {{0, A, UB, 0, 10, 0, 0, -40, 0}, {1, A, UpperFromCUT | UB, 0, 12, 0, 0, -50, 0}}},
      {"upper store keeps the move and the lower bound",
       {{Lower, A, 0x155, 6, 30, 0, 0}, {Upper, A, 0, 4, 10, UpperFromPV, 0}},
       {{0, A, LB | UB | UpperFromPV, 0, 4, 6, 30, 10, 0x155}}},
      {"one-bound stores never touch an ExactPV slot in place",
       {{Exact, A, 0x321, 6, 15, ExactPV, 0}, {Lower, A, 0x111, 8, 40, 0, 0}},
       {{0, A, ExactPV, 0, 6, 6, 15, 15, 0x321}, {1, A, LB, 0, 0, 8, 40, 0, 0x111}}},
      {"exact store over a deeper upper bound goes to the best slot",
       {{Upper, A, 0, 14, -20, 0, 0},
        {Lower, B, 0x222, 3, 5, 0, 0},
        {Exact, A, 0x333, 10, 7, ExactPV, 0}},
       {{0, A, UB, 0, 14, 0, 0, -20, 0},
        {1, B, LB, 0, 0, 3, 5, 0, 0x222},
        {2, A, ExactPV, 0, 10, 10, 7, 7, 0x333}}},
      {"exact store wipes later shallower slots of the same key",
       {{Lower, A, 0x111, 4, 10, 0, 0},
        {Lower, B, 0x222, 4, 10, 0, 0},
        {LowerALL, A, 0x333, 8, 12, 0, 0},
        {Exact, A, 0x444, 20, 9, ExactPV, 5}},
       {{0, A, ExactPV, 5, 20, 20, 9, 9, 0x444},
        {1, B, LB, 0, 0, 4, 10, 0, 0x222},
        {2, 0, 0, 5 ^ 0x80, 0, 0, 0, 0, 0}}},
      {"exact store keeps a later deeper slot of the same key",
       {{Lower, A, 0x111, 4, 10, 0, 0},
        {LowerALL, A, 0x333, 24, 12, 0, 0},
        {Exact, A, 0x444, 20, 9, ExactPV | NoLegalMoves, 0}},
       {{0, A, ExactPV | NoLegalMoves, 0, 20, 20, 9, 9, 0x444},
        {1, A, LowerFromALL | LB, 0, 0, 24, 12, 0, 0x333}}},
      {"an older generation goes before a shallower current one",
       {{Lower, B, 0x222, 40, 1, 0, 2},
        {Lower, A, 0x111, 2, 1, 0, 3},
        {Lower, C, 0x333, 2, 1, 0, 3},
        {Lower, D, 0x444, 2, 1, 0, 3},
        {Lower, E, 0x555, 2, 1, 0, 3}},
       {{0, E, LB, 3, 0, 2, 1, 0, 0x555},
        {1, A, LB, 3, 0, 2, 1, 0, 0x111},
        {2, C, LB, 3, 0, 2, 1, 0, 0x333},
        {3, D, LB, 3, 0, 2, 1, 0, 0x444}}},
      {"within a generation the shallowest deeper bound goes, first on ties",
       {{Lower, A, 0x111, 6, 1, 0, 0},
        {Upper, B, 0, 8, 1, 0, 0},
        {Lower, C, 0x333, 4, 1, 0, 0},
        {Lower, D, 0x444, 4, 1, 0, 0},
        {Upper, E, 0, 2, 1, 0, 0}},
       {{0, A, LB, 0, 0, 6, 1, 0, 0x111},
        {1, B, UB, 0, 8, 0, 0, 1, 0},
        {2, E, UB, 0, 2, 0, 0, 1, 0},
        {3, D, LB, 0, 0, 4, 1, 0, 0x444}}},
      {"the stored move keeps its low 15 bits",
       {{Lower, A, 0xffff8123u, 4, -32000, 0, 0}},
       {{0, A, LB, 0, 0, 4, -32000, 0, 0x0123}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TinyTable t;
    for (const Step& s : c.steps) run(s);
    for (const Slot& x : c.expect) {
      SCOPED_TRACE(x.index);
      const HashEntry& e = t.slot(x.index);
      EXPECT_EQ(e.check, x.check);
      EXPECT_EQ(e.flags, x.flags);
      EXPECT_EQ(e.age, x.age);
      EXPECT_EQ(e.upper_depth, x.upper_depth);
      EXPECT_EQ(e.lower_depth, x.lower_depth);
      EXPECT_EQ(e.lower_value, x.lower_value);
      EXPECT_EQ(e.upper_value, x.upper_value);
      EXPECT_EQ(e.move, x.move);
      EXPECT_EQ(e.reserved, 0);
    }
    // Other buckets are never touched.
    for (int i = 0; i < 4; ++i) {
      // The keys have nonzero check values, so a store that strayed into entries 0 to 3 or 8 to 15
      // would show up here.
      EXPECT_EQ(t.table[i].check, 0u);
      EXPECT_EQ(t.table[8 + i].check, 0u);
      EXPECT_EQ(t.table[12 + i].check, 0u);
    }
  }
}

TEST(TtProbe, ScanSeesBothSlotsAndPicksTheDeepestLowerBoundMove) {
  TinyTable t;
  // Upper depth 30 is the largest here but must not count: the pick compares lower depths, 12 in
  // slot 0 against 14 in slot 1, so 0x222 wins.
  HashStoreUpper(key_of(A), 30, -10, 0, 0, 0);        // slot 0, no move
  HashStoreLower(key_of(A), 0x111, 12, 50, 0, 0, 0);  // in place into slot 0
  HashStoreLowerALL(key_of(A), 0x222, 14, 60, 0, 0);  // slot 1
  HashStoreLowerALL(key_of(B), 0x333, 20, 70, 0, 0);  // foreign key
  HashMovePick pick;
  std::vector<int> seen;
  bool stopped = hash_scan(key_of(A), pick, [&](const HashSlot& s, HashEntry&) {
    seen.push_back(s.lower_depth);
    return false;
  });
  EXPECT_FALSE(stopped);
  EXPECT_EQ(seen, (std::vector<int>{12, 14}));
  EXPECT_EQ(pick.move, 0x222u);

  // A slot without a lower bound never supplies the move; equal depths keep the first.
  TinyTable u;
  HashStoreUpperCUT(key_of(A), 10, 5, 0, 0);
  HashStoreLower(key_of(C), 0x444, 6, 1, 0, 0, 0);
  HashStoreLowerALL(key_of(C), 0x555, 6, 1, 0, 0);  // not an ALL bound: a new slot
  HashMovePick none, tie;
  hash_scan(key_of(A), none, [](const HashSlot&, HashEntry&) { return false; });
  EXPECT_EQ(none.move, 0u);
  hash_scan(key_of(C), tie, [](const HashSlot&, HashEntry&) { return false; });
  EXPECT_EQ(tie.move, 0x444u);
}

TEST(TtProbe, NoLegalMovesFlagIsSeenAndCutoffRefreshesAge) {
  TinyTable t;
  HashStoreExact(key_of(A), 0, 12, -29936, ExactPV | NoLegalMoves, 0, 7);
  HashMovePick pick;
  int flags = 0;
  // The callback gets the slot's values in s and the table's own entry in e, so the refresh from 7
  // to 9 is visible in the table afterwards.
  bool cut = hash_scan(key_of(A), pick, [&](const HashSlot& s, HashEntry& e) {
    flags = s.flags;
    hash_refresh(e, 9);
    return true;
  });
  EXPECT_TRUE(cut);
  EXPECT_TRUE(flags & NoLegalMoves);
  EXPECT_EQ(t.slot(0).age, 9);
}

TEST(TtPvHash, ExactStoreWritesThePvBucketFirst) {
  TinyTable t;
  const u64 k = key_of(A), k2 = key_of(B);
  HashStoreExact(k, 0x101, 10, 33, ExactPV, 0, 1);
  // A PV entry holds the whole 64-bit key, unlike a main slot, which holds the upper half.
  EXPECT_EQ(t.pv[4].key, k);
  EXPECT_EQ(t.pv[4].move, 0x101);
  EXPECT_EQ(t.pv[4].depth, 10);
  EXPECT_EQ(t.pv[4].value, 33);
  EXPECT_EQ(t.pv[4].age, 1);
  // Same key: overwritten in place.
  HashStoreExact(k, 0x102, 8, 34, ExactPV, 0, 2);
  EXPECT_EQ(t.pv[4].move, 0x102);
  EXPECT_EQ(t.pv[4].depth, 8);
  // Another key: the zeroed slots (age 0, generation 2) score 2*256 + 255 and win over slot 0.
  HashStoreExact(k2, 0x201, 4, 1, ExactPV, 0, 2);
  EXPECT_EQ(t.pv[5].key, k2);
  EXPECT_EQ(pv_hash_move(k), 0x102u);
  EXPECT_EQ(pv_hash_move(k2), 0x201u);
  EXPECT_EQ(pv_hash_move(key_of(C)), 0u);
}

TEST(TtPvHash, WalkPrefersThePvHashAndFallsThroughOnAZeroMove) {
  TinyTable t;
  HashStoreLower(key_of(A), 0x111, 4, 0, 0, 0, 0);
  EXPECT_EQ(hash_walk_move(key_of(A)), 0x111u);
  HashStoreExact(key_of(A), 0x222, 4, 0, ExactPV, 0, 0);
  EXPECT_EQ(hash_walk_move(key_of(A)), 0x222u);
  // The first matching main slot decides, even without a move.
  TinyTable u;
  // ExactPV keeps the next lower store from changing slot 0, so 0x333 lands in slot 1. The walk
  // stops at slot 0, the first match, and returns its empty move.
  HashStoreExact(key_of(B), 0, 4, 0, ExactPV | NoLegalMoves, 0, 0);  // PV entry and slot 0, no move
  HashStoreLower(key_of(B), 0x333, 6, 0, 0, 0, 0);                   // slot 1
  EXPECT_EQ(hash_walk_move(key_of(B)), 0u);
  // A PV entry without a move falls through to the main table.
  u.slot(0).move = 0x444;
  // The move was written straight into the main slot, so the PV entry still has move 0 and 0x444
  // can come from the main table alone.
  EXPECT_EQ(hash_walk_move(key_of(B)), 0x444u);
  EXPECT_EQ(pv_hash_move(key_of(B)), 0u);
  EXPECT_EQ(hash_walk_move(key_of(C)), 0u);
}

TEST(TtHashFull, CountsOnlyCurrentGenerationEntries) {
  constexpr u64 n = 1 << 12;
  HashEntry* saved = HashTable;
  u64 saved_entries = HashEntries;
  u8 saved_age = HashAge;
  std::vector<HashEntry> table(n);
  HashTable = table.data();
  HashEntries = n;
  HashAge = 3;
  // Age 128 differs from HashAge 3, so nothing counts. With every age at 3 the result is 1000, the
  // full scale in thousandths.
  for (auto& e : table) e = HashEntry{0, 0, 128, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(HashFull(12345), 0);
  for (auto& e : table) e = HashEntry{1, 0, 3, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(HashFull(12345), 1000);
  for (u64 i = 0; i < n; ++i)  // about half from the previous search
    if ((i * 0x9E3779B1u >> 11) & 1) table[i].age = 2;
  int half = HashFull(987654321);
  EXPECT_GT(half, 430);
  EXPECT_LT(half, 570);
  EXPECT_EQ(HashFull(987654321), half);  // a pure function of the seed
  HashTable = saved;
  HashEntries = saved_entries;
  HashAge = saved_age;
}

TEST(TtConcurrency, ThreadsStoreAndProbeTheSameBucketsWithoutLocks) {
  // Run under the thread sanitizer this shows every access is atomic; here it
  // shows that racing stores leave only well-formed slots behind.
  constexpr u64 n = 1 << 10;
  HashEntry* saved = HashTable;
  u64 saved_entries = HashEntries, saved_mask = HashMask;
  std::vector<HashEntry> table(n, HashEntry{0, 0, 128, 0, 0, 0, 0, 0, 0});
  HashTable = table.data();
  HashEntries = n;
  // n - 4 = 1020 clears the low two bits of an index, so it falls on the first entry of a bucket
  // of four.
  HashMask = n - 4;
  auto worker = [](u64 seed) {
    u64 x = seed;
    for (int i = 0; i < 20000; ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      // The mask 0x3c yields 0, 4 and so on up to 60, so both threads crowd into 64 of the 1024
      // entries and collide often.
      const u64 key = (x & 0xffffffff00000000ULL) | ((x >> 20) & 0x3c);  // 16 buckets
      // Gives 1 to 32, which is where the limit in the final check comes from.
      const int depth = int((x >> 8) & 31) + 1;
      switch ((x >> 16) % 5) {
        case 0:
          HashStoreLowerALL(key, u32(x) & 0x7fff, depth, 5, 0, 1);
          break;
        case 1:
          HashStoreUpperCUT(key, depth, -5, 0, 1);
          break;
        case 2:
          HashStoreLower(key, u32(x) & 0x7fff, depth, 6, 0, 0, 1);
          break;
        case 3:
          HashStoreUpper(key, depth, -6, 0, 0, 1);
          break;
        // The remaining value, 4, is a probe that can write too, by refreshing an age while the
        // other thread may be storing.
        default: {
          HashMovePick pick;
          hash_scan(key, pick, [](const HashSlot& s, HashEntry& e) {
            if (s.lower_depth) hash_refresh(e, 1);
            return false;
          });
        }
      }
    }
  };
  std::thread a(worker, 1), b(worker, 2);
  a.join();
  b.join();
  for (const HashEntry& e : table) {
    // Which store came last is unpredictable, so the test is a range: 0 for an untouched slot or
    // one without that bound, otherwise 1 to 32.
    ASSERT_LE(e.lower_depth, 32);
    ASSERT_LE(e.upper_depth, 32);
  }
  HashTable = saved;
  HashEntries = saved_entries;
  HashMask = saved_mask;
}
