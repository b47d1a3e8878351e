// Sizing, clearing and release of the pawn hash, the evaluation cache and the
// bitbase cache (the transposition table and PV hash are sized with the
// table, search/tt.h). The Resize calls are the option handlers: they return
// the size applied in the option's unit.
#pragma once

#include <cstddef>

#include "base/ints.h"
#include "memory/alloc.h"

namespace vornath {

// Takes a block for `bytes` of entries (the block is at least `min_block` when
// large pages are tried). A refused request is retried at half the size down
// to `min_bytes`, then the table's `reserve` of `min_bytes` is taken, so a
// table is never left without memory; returns the bytes of entries the block holds.
u64 allocate_table(void** slot, std::size_t alignment, u64 bytes, u64 min_bytes, u64 min_block,
                   AllocRecord& record, const char* name, u8* reserve);

// Fills `bytes` at `base` with the pattern (zeros without one; its size
// divides `bytes`), a big table on as many threads as Threads allows.
void clear_table(void* base, u64 bytes, const void* pattern = nullptr, u64 pattern_bytes = 0);

void init_hash_defaults();  // mark tables unallocated, set default entry counts
i32 ResizePawnHash();
i32 ResizeEvalHash(i32 kilobytes);
i32 ResizeWdlHash(i32 megabytes);
// Splits the evaluation cache into one slice per search thread (a power of
// two at least `threads`); resizes keep the split.
void set_eval_slices(i32 threads);
void ClearPawnHash();
void ClearEvalHash();
void ClearWdlHash();
void FreePawnHash();
void FreeEvalHash();
void FreeWdlHash();

}  // namespace vornath
