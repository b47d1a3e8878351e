#include "search/tt.h"

#include "base/settings.h"
#include "board/tables.h"
#include "eval/eval_tables.h"
#include "memory/hash_tables.h"
#include "memory/slab.h"
#include "memory/tables.h"

namespace vornath {

namespace {

template <typename T>
inline T ld(const T& v) {
  return load_relaxed(v);
}
template <typename T, typename V>
inline void st(T& field, V v) {
  store_relaxed(field, T(v));
}

// Older generations go first; within one, the shallowest deeper bound.
inline int replacement_score(const HashEntry& e, int generation) {
  int lower = ld(e.lower_depth), upper = ld(e.upper_depth);
  return 256 * u8(generation - ld(e.age)) + 255 - (lower > upper ? lower : upper);
}

inline int max_depth(const HashEntry& e) {
  int lower = ld(e.lower_depth), upper = ld(e.upper_depth);
  return lower > upper ? lower : upper;
}

inline void write_entry(HashEntry& e, u32 check, int flags, int generation, int upper_depth,
                        int lower_depth, int lower_value, int upper_value, u32 move) {
  st(e.check, check);
  st(e.flags, flags);
  st(e.age, generation);
  st(e.upper_depth, upper_depth);
  st(e.lower_depth, lower_depth);
  st(e.lower_value, lower_value);
  st(e.upper_value, upper_value);
  st(e.move, move & 0x7fff);
}

// One pass over the bucket: the first slot with this check that passes
// `in_place` is updated by `update`; failing that, the best-scoring slot
// (the first on ties) is handed to `fresh`.
template <typename InPlace, typename Update, typename Fresh>
inline void store_one_bound(u64 key, int generation, InPlace in_place, Update update, Fresh fresh) {
  HashEntry* bucket = hash_bucket(key);
  const u32 check = hash_check(key);
  HashEntry* victim = bucket;
  int best = -1;
  for (int i = 0; i < BucketSize; ++i) {
    HashEntry& e = bucket[i];
    if (ld(e.check) == check && in_place(e)) {
      update(e);
      return;
    }
    int score = replacement_score(e, generation);
    if (score > best) {
      best = score;
      victim = &e;
    }
  }
  fresh(*victim, check);
}

}  // namespace

void HashStoreLowerALL(u64 key, u32 move, int depth, int value, int, int generation) {
  store_one_bound(
      key, generation,
      [&](const HashEntry& e) {
        int lower = ld(e.lower_depth);
        return (lower == 0 || (ld(e.flags) & LowerFromALL)) && lower <= depth;
      },
      [&](HashEntry& e) {
        st(e.lower_depth, depth);
        st(e.move, move & 0x7fff);
        st(e.lower_value, value);
        st(e.age, generation);
        st(e.flags, ld(e.flags) | LowerFromALL | LowerBound);
      },
      [&](HashEntry& e, u32 check) {
        write_entry(e, check, LowerFromALL | LowerBound, generation, 0, depth, value, 0, move);
      });
}

void HashStoreUpperCUT(u64 key, int depth, int value, int, int generation) {
  store_one_bound(
      key, generation,
      [&](const HashEntry& e) {
        int upper = ld(e.upper_depth);
        return (upper == 0 || (ld(e.flags) & UpperFromCUT)) && upper <= depth;
      },
      [&](HashEntry& e) {
        st(e.upper_depth, depth);
        st(e.upper_value, value);
        st(e.age, generation);
        st(e.flags, ld(e.flags) | UpperFromCUT | UpperBound);
      },
      [&](HashEntry& e, u32 check) {
        write_entry(e, check, UpperFromCUT | UpperBound, generation, depth, 0, 0, value, 0);
      });
}

void HashStoreLower(u64 key, u32 move, int depth, int value, int extra_flags, int, int generation) {
  store_one_bound(
      key, generation,
      [&](const HashEntry& e) { return !(ld(e.flags) & ExactPV) && ld(e.lower_depth) <= depth; },
      [&](HashEntry& e) {
        st(e.lower_depth, depth);
        st(e.move, move & 0x7fff);
        st(e.lower_value, value);
        st(e.age, generation);
        int flags = ld(e.flags) & ~(LowerFromALL | LowerFromPV);
        st(e.flags, flags | extra_flags | LowerBound);
      },
      [&](HashEntry& e, u32 check) {
        write_entry(e, check, extra_flags | LowerBound, generation, 0, depth, value, 0, move);
      });
}

void HashStoreUpper(u64 key, int depth, int value, int extra_flags, int, int generation) {
  store_one_bound(
      key, generation,
      [&](const HashEntry& e) { return !(ld(e.flags) & ExactPV) && ld(e.upper_depth) <= depth; },
      [&](HashEntry& e) {
        st(e.upper_depth, depth);
        st(e.upper_value, value);
        st(e.age, generation);
        int flags = ld(e.flags) & ~(UpperFromCUT | UpperFromPV);
        st(e.flags, flags | extra_flags | UpperBound);
      },
      [&](HashEntry& e, u32 check) {
        write_entry(e, check, extra_flags | UpperBound, generation, depth, 0, 0, value, 0);
      });
}

void HashStoreExact(u64 key, u32 move, int depth, int value, int flags, int, int generation) {
  // 1. PV hash: the same key in place, else the best-scoring slot.
  PvHashEntry* pv = load_relaxed(PvHashTable) + i32(key & load_relaxed(PvHashMask));
  PvHashEntry* target = nullptr;
  for (int i = 0; i < BucketSize; ++i) {
    if (ld(pv[i].key) == key) {
      target = &pv[i];
      break;
    }
  }
  if (!target) {
    int best = -1;
    for (int i = 0; i < BucketSize; ++i) {
      int score = 256 * u8(generation - ld(pv[i].age)) + 255 - ld(pv[i].depth);
      if (score > best) {
        best = score;
        target = &pv[i];
      }
    }
    st(target->key, key);
  }
  st(target->depth, depth);
  st(target->value, value);
  st(target->move, move & 0x7fff);
  st(target->age, generation);

  // 2. Main table: the first matching slot no deeper than depth takes the exact
  // value; later slots of the same key that are no deeper are wiped.
  HashEntry* bucket = hash_bucket(key);
  const u32 check = hash_check(key);
  HashEntry* victim = bucket;
  int best = -1;
  for (int i = 0; i < BucketSize; ++i) {
    HashEntry& e = bucket[i];
    if (ld(e.check) == check && max_depth(e) <= depth) {
      write_entry(e, check, flags, generation, depth, depth, value, value, move);
      for (int j = i + 1; j < BucketSize; ++j) {
        HashEntry& later = bucket[j];
        if (ld(later.check) != check || max_depth(later) > depth) continue;
        write_entry(later, 0, 0, generation ^ 0x80, 0, 0, 0, 0, 0);
        st(later.reserved, 0);
      }
      return;
    }
    // 3. A deeper slot of the same key is scored like a foreign one.
    int score = replacement_score(e, generation);
    if (score > best) {
      best = score;
      victim = &e;
    }
  }
  write_entry(*victim, check, flags, generation, depth, depth, value, value, move);
}

int HashFull(u64 seed) {
  const HashEntry* table = load_relaxed(HashTable);
  if (!table) return 0;
  const u64 mask = HashEntries - 1;
  const u8 age = load_relaxed(HashAge);
  u64 x = seed;
  int count = 0;
  for (int i = 0; i < 1000; ++i) {
    x = x * 0xECA97530F2468BD1ULL + 0x43218765EDCB09AFULL;
    const HashEntry& e = table[x & mask];
    if (ld(e.check) != 0 && ld(e.age) == age) ++count;
  }
  // Per mille of 1000 samples, rounded.
  return int(double(count) + 0.499);
}

u32 pv_hash_move(u64 key) {
  const PvHashEntry* pv = load_relaxed(PvHashTable) + i32(key & load_relaxed(PvHashMask));
  for (int i = 0; i < BucketSize; ++i)
    if (ld(pv[i].key) == key) return ld(pv[i].move);
  return 0;
}

u32 hash_walk_move(u64 key) {
  if (u32 move = pv_hash_move(key)) return move;
  const HashEntry* bucket = hash_bucket(key);
  const u32 check = hash_check(key);
  for (int i = 0; i < BucketSize; ++i)
    if (ld(bucket[i].check) == check) return ld(bucket[i].move);
  return 0;
}

// ---- Sizing, clearing and release ----

namespace {

constexpr u64 MB = u64(1) << 20;

bool PrivilegeEnabled = false;

inline i64 clamp(i64 v, i64 lo, i64 hi) { return v < lo ? lo : v > hi ? hi : v; }
inline u64 round_down_pow2(u64 v) { return u64(1) << floor_log2(v); }

// Each table's smallest size, for when the system refuses even that: a value
// too big for the machine must not cost the engine its tables. Zero-filled
// data, so they take no memory until used.
alignas(128) u8 HashReserve[MB];
alignas(64) u8 PvHashReserve[MB];

}  // namespace

i32 ResizeHash() {
  // 1. A new table starts a new generation count.
  store_relaxed(HashAge, u8(0));
  // 2. Entries of the largest power-of-two size not above the option.
  u64 bytes = round_down_pow2(u64(clamp(Hash, 1, 65536))) * MB;
  // 3. Release the old table; the first call enables large pages instead.
  if (HashTable) {
    FreeTable(HashTable, HashRecord);
    HashTable = nullptr;
  } else if (!PrivilegeEnabled) {
    EnableLockMemoryPrivilege();
    PrivilegeEnabled = true;
  }
  // 4. Allocate and clear.
  void* block = nullptr;
  bytes = allocate_table(&block, 128, bytes, MB, 0, HashRecord, "Hash", HashReserve);
  HashEntries = bytes / sizeof(HashEntry);
  HashMask = HashEntries - BucketSize;
  HashTable = static_cast<HashEntry*>(block);
  ClearHash();
  // 5. The option shows the size in use.
  HashMB = i32(HashEntries / 65536);
  Hash = HashMB;
  // 6. The other tables follow, so a changed TryLargePages reaches them all.
  ResizePawnHash();
  ResizePvHash(PvHashMB);
  ResizeEvalHash(EvalHashKB);
  init_slab(SlabMegabytes);
  init_eval_tables();
  return HashMB;
}

i32 ResizePvHash(i32 megabytes) {
  u64 bytes = round_down_pow2(u64(clamp(megabytes, 1, 1024))) * MB;
  FreeTable(PvHashTable, PvHashRecord);
  PvHashTable = nullptr;
  void* block = nullptr;
  bytes = allocate_table(&block, 64, bytes, MB, 0, PvHashRecord, "PVHash", PvHashReserve);
  PvHashEntries = bytes / sizeof(PvHashEntry);
  PvHashMask = PvHashEntries - BucketSize;
  PvHashTable = static_cast<PvHashEntry*>(block);
  PvHashMB = i32(bytes / MB);
  ClearPvHash();
  return PvHashMB;
}

void ClearHash() {
  store_relaxed(HashAge, u8(0));
  // Every entry zero but its age, so it looks 128 generations old.
  HashEntry cleared{};
  cleared.age = 128;
  clear_table(HashTable, HashEntries * sizeof(HashEntry), &cleared, sizeof cleared);
}

void ClearPvHash() { clear_table(PvHashTable, PvHashEntries * sizeof(PvHashEntry)); }

void FreeHash() {
  FreeTable(HashTable, HashRecord);
  HashTable = nullptr;
}

void FreePvHash() {
  FreeTable(PvHashTable, PvHashRecord);
  PvHashTable = nullptr;
}

}  // namespace vornath
