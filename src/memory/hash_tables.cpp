// Sizing, allocation, clearing and release of the hash tables.
#include "memory/hash_tables.h"

#include <cstring>

#include "base/print.h"
#include "base/settings.h"
#include "board/tables.h"
#include "memory/tables.h"
#include "platform/thread.h"
#include "search/tt.h"

namespace vornath {

namespace {

constexpr u64 MB = u64(1) << 20;
constexpr u64 KB = u64(1) << 10;
// Smallest block the evaluation and bitbase caches take when large pages are tried.
constexpr u64 LargePageMinimum = 2 * MB;

bool PrivilegeEnabled = false;
i32 EvalSliceThreads = 1;  // the split that resizes keep

inline i64 clamp(i64 v, i64 lo, i64 hi) { return v < lo ? lo : v > hi ? hi : v; }
inline u64 round_down_pow2(u64 v) { return u64(1) << floor_log2(v); }

// Blocks of each table's smallest size, used when the system refuses even
// that: a value too big for the machine must not cost the engine its tables.
// Zero-filled data, so they take no memory until used.
alignas(128) u8 HashReserve[MB];
alignas(64) u8 PvHashReserve[MB];
alignas(64) u8 PawnHashReserve[MB];
alignas(64) u8 EvalHashReserve[KB];
alignas(64) u8 WdlHashReserve[MB];

// Takes a block for `bytes` of entries (the block is at least `min_block` when
// large pages are tried). A refused request is retried at half the size down
// to `min_bytes`, then the table's reserve of `min_bytes` is taken, so a table
// is never left without memory; returns the bytes of entries the block holds.
u64 allocate(void** slot, std::size_t alignment, u64 bytes, u64 min_bytes, u64 min_block,
             AllocRecord& record, const char* name, u8* reserve) {
  const u64 asked = bytes;
  for (;;) {
    u64 block = bytes;
    if (TryLargePages && block < min_block) block = min_block;
    AllocTable(slot, alignment, block, record, name);
    if (*slot) return bytes;
    if (bytes <= min_bytes) break;
    bytes /= 2;
  }
  print("info string %s: no memory for %llu KB, using its %llu KB reserve\n", name,
        (unsigned long long)(asked / KB), (unsigned long long)(min_bytes / KB));
  *slot = reserve;
  record.size = 0;
  record.UsesLargePages = 0;
  record.Reserve = 1;
  return min_bytes;
}

// A big table is cleared in parts on several threads: the first write to each
// fresh page costs a fault, and faults on different cores run side by side.
// A small one is not worth the threads' start.
constexpr u64 ParallelClearMinimum = 64 * MB;
constexpr u64 ClearPartMinimum = 32 * MB;
constexpr int MaxClearThreads = 64;

struct ClearPart {
  u8* begin;
  u64 bytes;
  const void* pattern;  // null: zeros; else repeated over the part
  u64 pattern_bytes;    // divides bytes
};

void clear_part(void* arg) {
  const ClearPart& part = *static_cast<const ClearPart*>(arg);
  if (!part.pattern) {
    std::memset(part.begin, 0, part.bytes);
    return;
  }
  // one stretch written by hand, then copied over the rest in doubling steps
  const u64 first = part.bytes < 64 * KB ? part.bytes : 64 * KB;
  for (u64 i = 0; i < first; i += part.pattern_bytes)
    std::memcpy(part.begin + i, part.pattern, part.pattern_bytes);
  for (u64 done = first; done < part.bytes;) {
    const u64 n = done < part.bytes - done ? done : part.bytes - done;
    std::memcpy(part.begin + done, part.begin, n);
    done += n;
  }
}

// Fills `bytes` at `base` with the pattern (zeros without one), on as many
// threads as the Threads option allows; a thread the system refuses is done here.
void clear_block(void* base, u64 bytes, const void* pattern = nullptr, u64 pattern_bytes = 0) {
  if (!base || !bytes) return;
  u64 parts = 1;
  if (bytes >= ParallelClearMinimum) {
    parts = u64(clamp(Threads, 1, MaxClearThreads));
    if (parts > bytes / ClearPartMinimum) parts = bytes / ClearPartMinimum;
  }
  ClearPart part[MaxClearThreads];
  Thread thread[MaxClearThreads];
  bool started[MaxClearThreads] = {};
  // whole pages to each part, so no two threads write into one page
  const u64 step = bytes / parts / 4096 * 4096;
  for (u64 i = 0; i < parts; ++i) {
    const u64 from = i * step;
    part[i] = ClearPart{static_cast<u8*>(base) + from, i + 1 < parts ? step : bytes - from, pattern,
                        pattern_bytes};
  }
  for (u64 i = 1; i < parts; ++i)
    started[i] = thread_start(thread[i], clear_part, &part[i], 256 * KB);
  clear_part(&part[0]);
  for (u64 i = 1; i < parts; ++i) {
    if (started[i])
      thread_join(thread[i]);
    else
      clear_part(&part[i]);
  }
}

}  // namespace

void init_hash_defaults() {
  HashTable = nullptr;
  PvHashTable = nullptr;
  PawnHashTable = nullptr;
  EvalHashTable = nullptr;
  WdlHashTable = nullptr;
  HashMB = 32;
  HashEntries = 32 * MB / sizeof(HashEntry);
  HashMask = HashEntries - BucketSize;
  PvHashMB = 2;
  PvHashEntries = 2 * MB / sizeof(PvHashEntry);
  PvHashMask = PvHashEntries - BucketSize;
  PawnHashMB = 4;
  PawnHashEntries = 4 * MB / PawnEntrySize;
  PawnHashMask = PawnHashEntries - 1;
  EvalHashKB = 256;
  EvalHashEntries = 256 * KB / EvalEntrySize;
  EvalHashMask = EvalHashEntries - 1;
  WdlHashMB = 1;
  WdlHashEntries = 1 * MB / WdlEntrySize;
  WdlHashMask = WdlHashEntries - 1;
}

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
  bytes = allocate(&block, 128, bytes, MB, 0, HashRecord, "Hash", HashReserve);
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
  return HashMB;
}

i32 ResizePawnHash() {
  i64 size = PawnsHashOneEighth ? (Hash / 8 < 1 ? 1 : Hash / 8) : clamp(PawnsHash, 1, 1024);
  u64 bytes = round_down_pow2(u64(size)) * MB;
  FreeTable(PawnHashTable, PawnHashRecord);
  PawnHashTable = nullptr;
  bytes = allocate(&PawnHashTable, 64, bytes, MB, 0, PawnHashRecord, "PawnsHash", PawnHashReserve);
  PawnHashEntries = bytes / PawnEntrySize;
  PawnHashMask = PawnHashEntries - 1;
  PawnHashMB = i32(bytes / MB);
  ClearPawnHash();
  return PawnHashMB;
}

i32 ResizePvHash(i32 megabytes) {
  u64 bytes = round_down_pow2(u64(clamp(megabytes, 1, 1024))) * MB;
  FreeTable(PvHashTable, PvHashRecord);
  PvHashTable = nullptr;
  void* block = nullptr;
  bytes = allocate(&block, 64, bytes, MB, 0, PvHashRecord, "PVHash", PvHashReserve);
  PvHashEntries = bytes / sizeof(PvHashEntry);
  PvHashMask = PvHashEntries - BucketSize;
  PvHashTable = static_cast<PvHashEntry*>(block);
  PvHashMB = i32(bytes / MB);
  ClearPvHash();
  return PvHashMB;
}

i32 ResizeEvalHash(i32 kilobytes) {
  u64 bytes = round_down_pow2(u64(clamp(kilobytes, 1, 1048576))) * KB;
  FreeTable(EvalHashTable, EvalHashRecord);
  EvalHashTable = nullptr;
  void* block = nullptr;
  bytes = allocate(&block, 64, bytes, KB, LargePageMinimum, EvalHashRecord, "EvalHash",
                   EvalHashReserve);
  EvalHashEntries = bytes / EvalEntrySize;
  EvalHashMask = EvalHashEntries - 1;
  EvalHashTable = static_cast<u64*>(block);
  EvalHashKB = i32(bytes / KB);
  set_eval_slices(EvalSliceThreads);
  ClearEvalHash();
  return EvalHashKB;
}

void set_eval_slices(i32 threads) {
  EvalSliceThreads = threads;
  u32 bits = 0;
  while ((i64(1) << bits) < threads && (u64(1) << (bits + 1)) <= EvalHashEntries) ++bits;
  EvalSliceBits = bits;
}

i32 ResizeWdlHash(i32 megabytes) {
  u64 bytes = round_down_pow2(u64(clamp(megabytes, 1, 4096))) * MB;
  FreeTable(WdlHashTable, WdlHashRecord);
  WdlHashTable = nullptr;
  void* block = nullptr;
  bytes =
      allocate(&block, 64, bytes, MB, LargePageMinimum, WdlHashRecord, "WdlHash", WdlHashReserve);
  WdlHashEntries = bytes / WdlEntrySize;
  WdlHashMask = WdlHashEntries - 1;
  WdlHashTable = static_cast<u64*>(block);
  WdlHashMB = i32(bytes / MB);
  ClearWdlHash();
  return WdlHashMB;
}

void ClearHash() {
  store_relaxed(HashAge, u8(0));
  // Every entry zero but its age, so it looks 128 generations old.
  HashEntry cleared{};
  cleared.age = 128;
  clear_block(HashTable, HashEntries * sizeof(HashEntry), &cleared, sizeof cleared);
}

void ClearPvHash() { clear_block(PvHashTable, PvHashEntries * sizeof(PvHashEntry)); }

void ClearPawnHash() { clear_block(PawnHashTable, PawnHashEntries * PawnEntrySize); }

void ClearEvalHash() { clear_block(EvalHashTable, EvalHashEntries * sizeof(u64)); }

void ClearWdlHash() { clear_block(WdlHashTable, WdlHashEntries * sizeof(u64)); }

void FreeHash() {
  FreeTable(HashTable, HashRecord);
  HashTable = nullptr;
}

void FreePvHash() {
  FreeTable(PvHashTable, PvHashRecord);
  PvHashTable = nullptr;
}

void FreePawnHash() {
  FreeTable(PawnHashTable, PawnHashRecord);
  PawnHashTable = nullptr;
}

void FreeEvalHash() {
  FreeTable(EvalHashTable, EvalHashRecord);
  EvalHashTable = nullptr;
}

void FreeWdlHash() {
  FreeTable(WdlHashTable, WdlHashRecord);
  WdlHashTable = nullptr;
}

}  // namespace vornath
