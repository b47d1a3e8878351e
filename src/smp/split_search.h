// The searches that every worker at a split point runs on its private copy of
// the split node, taking moves from the shared picker, and the table and
// history updates that end a split.
#pragma once

#include "board/position.h"

namespace vornath {

struct SplitPoint;

// Each runs on a copy whose `split_point` gives the node, until the moves run
// out, the split point stops or the copy is stopped. The node's result is the
// split point's value.
template <bool White>
void SplitSearchALL(Position& copy);
template <bool White>
void SplitSearchCUT(Position& copy);
template <bool White>
void SplitSearchPV(Position& copy);

// The split-point search for the copy's node type and side to move.
void split_search(Position& copy);

// A PV worker's value above the split point's alpha becomes its alpha, value
// and best move, unless the split point has stopped. True when it did.
bool split_raise_alpha(SplitPoint& s, int value, Move move);

// The last worker's store of the split node's result (PV: an exact value
// with its best move and that move's history bonus when quiet, or an upper
// bound without one).
void store_split_result(Position& copy, int node_type, int depth, int value, Move best_move);
// A worker failed high: the quiet move's history bonus and the lower bound at beta.
void store_split_cutoff(Position& copy, int node_type, int depth, int beta, Move move);

}  // namespace vornath
