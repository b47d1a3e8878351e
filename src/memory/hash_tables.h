// Sizing, clearing and release of every hash table. The Resize calls are the
// option handlers: they return the size applied in the option's unit.
#pragma once

#include "base/ints.h"

namespace vornath {

void init_hash_defaults();  // mark tables unallocated, set default entry counts
i32 ResizeHash();
i32 ResizePawnHash();
i32 ResizePvHash(i32 megabytes);
i32 ResizeEvalHash(i32 kilobytes);
i32 ResizeWdlHash(i32 megabytes);
// Splits the evaluation cache into one slice per search thread (a power of
// two at least `threads`); resizes keep the split.
void set_eval_slices(i32 threads);
void ClearHash();
void ClearPvHash();
void ClearPawnHash();
void ClearEvalHash();
void ClearWdlHash();
void FreeHash();
void FreePvHash();
void FreePawnHash();
void FreeEvalHash();
void FreeWdlHash();

}  // namespace vornath
