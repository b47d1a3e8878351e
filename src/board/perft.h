// Leaf counts of the legal move tree, and the make/unmake timing.
#pragma once

#include "board/position.h"

namespace vornath {

// Legal leaves at `depth` plies; the current PlyState's attacks must be computed.
u64 perft(Position& pos, int depth);
// "perft N": one line per legal root move, then the total.
void perft_command(Position& pos, const char* text);
void makeundo_command(Position& pos);

}  // namespace vornath
