// Transposition table and PV hash: two-bound entries in 64-byte buckets,
// shared by all search threads without locks. Every field is read and
// written with a relaxed atomic access, so no read is torn or optimised away;
// each entry carries its own key check and every hash move is tested for
// pseudo-legality before it is played.
#pragma once

#include "board/types.h"
#include "memory/alloc.h"

namespace vornath {

struct HashEntry {
  u32 check;  // upper 32 bits of the key
  u8 flags;
  u8 age;
  u8 upper_depth;  // 0 = no upper bound
  u8 lower_depth;  // 0 = no lower bound
  i16 lower_value;
  i16 upper_value;
  u16 move;  // 15-bit move, 0 = none
  u16 reserved;
};
static_assert(sizeof(HashEntry) == 16, "HashEntry is 16 bytes");

struct PvHashEntry {
  u64 key;
  i32 value;
  u16 move;
  u8 depth;
  u8 age;
};
static_assert(sizeof(PvHashEntry) == 16, "PvHashEntry is 16 bytes");

// HashEntry::flags bits.
constexpr u8 LowerBound = 0x01;
constexpr u8 UpperBound = 0x02;
constexpr u8 UpperFromCUT = 0x04;
constexpr u8 LowerFromALL = 0x08;
constexpr u8 ExactPV = 0x10;
constexpr u8 NoLegalMoves = 0x20;
constexpr u8 UpperFromPV = 0x40;
constexpr u8 LowerFromPV = 0x80;

constexpr int BucketSize = 4;

// Tables, their sizes and the generation; unallocated at the default sizes
// until start-up sizes them.
inline HashEntry* HashTable = nullptr;
inline i32 HashMB = 32;                           // in use, in the option's unit
inline u64 HashEntries = u64(HashMB) << 20 >> 4;  // power of two, at most 2^32
inline u64 HashMask = HashEntries - BucketSize;   // the first entry of a bucket
inline u8 HashAge = 0;                            // generation of the running search
inline PvHashEntry* PvHashTable = nullptr;
inline i32 PvHashMB = 2;
inline u64 PvHashEntries = u64(PvHashMB) << 20 >> 4;
inline u64 PvHashMask = PvHashEntries - BucketSize;
inline AllocRecord HashRecord, PvHashRecord;  // which release call each block needs

// Sizing, clearing and release, on the command thread between searches.
// Handler of Hash and TryLargePages (and start-up): the largest power of two
// not above Hash, cleared; Hash then reads the size in use, which it returns.
// Every other table is made anew too, so a changed TryLargePages reaches them
// all (the slab with the evaluation's tables included).
i32 ResizeHash();
i32 ResizePvHash(i32 megabytes);  // handler of PVHash: MB in use
void ClearHash();                 // cleared entries look 128 generations old
void ClearPvHash();
void FreeHash();
void FreePvHash();

// Stores. `move` keeps its low 15 bits; `generation` is PlyState::tt_age of the
// storing node; `height` is accepted for the node searches' sake and unused.
void HashStoreLowerALL(u64 key, u32 move, int depth, int value, int height, int generation);
void HashStoreUpperCUT(u64 key, int depth, int value, int height, int generation);
void HashStoreLower(u64 key, u32 move, int depth, int value, int extra_flags, int height,
                    int generation);
void HashStoreUpper(u64 key, int depth, int value, int extra_flags, int height, int generation);
// Exact value of a PV node or the root: PV hash first, then the main table.
void HashStoreExact(u64 key, u32 move, int depth, int value, int flags, int height, int generation);

// Per-mille estimate of entries written in the current generation, from 1000
// pseudo-random samples seeded with `seed` (elapsed time + nodes + CPU time).
int HashFull(u64 seed);

// PV walk: the move of the first PV-hash entry with this full key when it is
// non-zero, else the move of the first main-table slot with this check (0 = none).
u32 hash_walk_move(u64 key);
// Ponder move: the move of the first PV-hash entry with this full key (possibly 0).
u32 pv_hash_move(u64 key);

// ---- Probe helpers for the node searches' inline bucket scans ----

// A copy of one slot, read field by field.
struct HashSlot {
  u32 check;
  u8 flags;
  u8 age;
  u8 upper_depth;
  u8 lower_depth;
  i16 lower_value;
  i16 upper_value;
  u16 move;
};

inline u32 hash_check(u64 key) { return u32(key >> 32); }
inline HashEntry* hash_bucket(u64 key) {
  return load_relaxed(HashTable) + (key & load_relaxed(HashMask));
}

inline HashSlot hash_read(const HashEntry& e) {
  return HashSlot{load_relaxed(e.check),       load_relaxed(e.flags),
                  load_relaxed(e.age),         load_relaxed(e.upper_depth),
                  load_relaxed(e.lower_depth), load_relaxed(e.lower_value),
                  load_relaxed(e.upper_value), load_relaxed(e.move)};
}

// A bound that cut off is marked as used by the current search. Only a new
// age is written: a store, even of the same byte, takes the line from every
// other thread's cache, and threads in one tree cut off on the same entries.
inline void hash_refresh(HashEntry& e, int generation) {
  if (load_relaxed(e.age) != u8(generation)) store_relaxed(e.age, u8(generation));
}

// The hash move of a scan: the move of the matching slot with the deepest
// lower bound, the first on ties; a slot without a lower bound never supplies it.
struct HashMovePick {
  u32 move = 0;
  int depth = 0;
  void offer(const HashSlot& s) {
    if (s.move != 0 && s.lower_depth > depth) {
      move = s.move;
      depth = s.lower_depth;
    }
  }
};

// The common scan: calls visit(slot_copy, entry) for each slot of the bucket
// whose check matches, in slot order, until visit returns true; then returns
// true. The hash-move rule is applied before each visit.
template <typename Visit>
inline bool hash_scan(u64 key, HashMovePick& pick, Visit&& visit) {
  HashEntry* bucket = hash_bucket(key);
  const u32 check = hash_check(key);
  for (int i = 0; i < BucketSize; ++i) {
    HashSlot s = hash_read(bucket[i]);
    if (s.check != check) continue;
    pick.offer(s);
    if (visit(s, bucket[i])) return true;
  }
  return false;
}

}  // namespace vornath
