// Sizing, allocation, clearing and release of the hash tables.
#include "memory/hash_tables.h"

#include <cstring>

#include "base/print.h"
#include "base/settings.h"
#include "memory/tables.h"
#include "platform/thread.h"

namespace vornath {

namespace {

constexpr u64 MB = u64(1) << 20;
constexpr u64 KB = u64(1) << 10;
// Smallest block the evaluation and bitbase caches take when large pages are tried.
constexpr u64 LargePageMinimum = 2 * MB;

i32 EvalSliceThreads = 1;  // the split that resizes keep

inline i64 clamp(i64 v, i64 lo, i64 hi) { return v < lo ? lo : v > hi ? hi : v; }
inline u64 round_down_pow2(u64 v) { return u64(1) << floor_log2(v); }

// Blocks of each table's smallest size, used when the system refuses even
// that: a value too big for the machine must not cost the engine its tables.
// Zero-filled data, so they take no memory until used.
alignas(64) u8 PawnHashReserve[MB];
alignas(64) u8 EvalHashReserve[KB];
alignas(64) u8 WdlHashReserve[MB];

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

}  // namespace

u64 allocate_table(void** slot, std::size_t alignment, u64 bytes, u64 min_bytes, u64 min_block,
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

// Fills `bytes` at `base` with the pattern (zeros without one), on as many
// threads as the Threads option allows; a thread the system refuses is done here.
void clear_table(void* base, u64 bytes, const void* pattern, u64 pattern_bytes) {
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

void init_hash_defaults() {
  PawnHashTable = nullptr;
  EvalHashTable = nullptr;
  WdlHashTable = nullptr;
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

i32 ResizePawnHash() {
  i64 size = PawnsHashOneEighth ? (Hash / 8 < 1 ? 1 : Hash / 8) : clamp(PawnsHash, 1, 1024);
  u64 bytes = round_down_pow2(u64(size)) * MB;
  FreeTable(PawnHashTable, PawnHashRecord);
  PawnHashTable = nullptr;
  bytes = allocate_table(&PawnHashTable, 64, bytes, MB, 0, PawnHashRecord, "PawnsHash",
                         PawnHashReserve);
  PawnHashEntries = bytes / PawnEntrySize;
  PawnHashMask = PawnHashEntries - 1;
  PawnHashMB = i32(bytes / MB);
  ClearPawnHash();
  return PawnHashMB;
}

i32 ResizeEvalHash(i32 kilobytes) {
  u64 bytes = round_down_pow2(u64(clamp(kilobytes, 1, 1048576))) * KB;
  FreeTable(EvalHashTable, EvalHashRecord);
  EvalHashTable = nullptr;
  void* block = nullptr;
  bytes = allocate_table(&block, 64, bytes, KB, LargePageMinimum, EvalHashRecord, "EvalHash",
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
  bytes = allocate_table(&block, 64, bytes, MB, LargePageMinimum, WdlHashRecord, "WdlHash",
                         WdlHashReserve);
  WdlHashEntries = bytes / WdlEntrySize;
  WdlHashMask = WdlHashEntries - 1;
  WdlHashTable = static_cast<u64*>(block);
  WdlHashMB = i32(bytes / MB);
  ClearWdlHash();
  return WdlHashMB;
}

void ClearPawnHash() { clear_table(PawnHashTable, PawnHashEntries * PawnEntrySize); }

void ClearEvalHash() { clear_table(EvalHashTable, EvalHashEntries * sizeof(u64)); }

void ClearWdlHash() { clear_table(WdlHashTable, WdlHashEntries * sizeof(u64)); }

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
