// What the node searches need to offer work to idle threads: the thread count,
// the mask of waiting threads and the split itself.
#pragma once

#include <atomic>

#include "board/position.h"

namespace vornath {

struct Picker;

// Number of search threads (the Threads option as applied) and the mask of
// threads waiting for work, bit t for thread t.
inline i32 ThreadCount = 1;
inline std::atomic<u64> IdleMask{0};

// Offers the rest of the node's moves (taken from `picker`) to idle threads and
// works at the split until every helper is done. Returns true when the split
// happened, with the node's value in *out and the node's result move (cutoff
// or best move, 0 if none) in the record above the node.
bool TrySplit(Position& pos, Picker& picker, int depth, int beta, int alpha, int node_type,
              int* out);

}  // namespace vornath
