// PLACEHOLDER until the parallel search exists: the split routine and the
// scheduling state the node searches read before offering work. With one
// search thread and no idle thread nothing ever splits. The thread pool
// replaces this file (and split_stub.cpp) with the real split points.
#pragma once

#include <atomic>

#include "board/position.h"

namespace vornath {

struct Picker;

// Number of search threads and the mask of threads waiting for work.
inline i32 ThreadCount = 1;
inline std::atomic<u32> IdleMask{0};

// Offers the rest of the node's moves (taken from `picker`) to idle threads.
// Returns true when the split happened, with the node's value in *out.
bool TrySplit(Position& pos, Picker& picker, int depth, int beta, int alpha, int node_type,
              int* out);

}  // namespace vornath
