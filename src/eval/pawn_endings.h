// Evaluation of positions with kings and pawns only: races of unstoppable
// passers, fortress draws, the stalemate rule and the exact king-and-pawn
// against king lookup.
#pragma once

#include "board/position.h"

namespace vornath {

struct PawnEntry;

// Writes `eval` (side to move's view) and the attack fields of the current
// PlyState. `entry` is the caller's copy of the pawn entry; it is recomputed
// here when its key does not match `pawn_key`.
void evaluate_pawn_ending(Position& pos, int material_value, int scale, PawnEntry& entry);

}  // namespace vornath
