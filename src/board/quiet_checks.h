// Two generators for the picker and the shallow searches: non-capturing checks
// (filtered so the checking piece is not simply lost) and quiet moves whose
// learned positional gain reaches a threshold, best first. Both need the
// current PlyState's attack and x-ray fields.
#pragma once

#include "board/position.h"

namespace vornath {

// Checking moves to squares outside `mask` holding none of our pieces; returns
// the address of the terminating 0.
template <bool White>
u32* gen_quiet_checks(Position& pos, u32* list, Bitboard mask);
inline u32* gen_quiet_checks(Position& pos, u32* list, Bitboard mask) {
  return pos.white_to_move ? gen_quiet_checks<true>(pos, list, mask)
                           : gen_quiet_checks<false>(pos, list, mask);
}

// Quiet moves with PositionalGain >= threshold, the gain in the high 16 bits,
// sorted descending; returns the address of the terminating 0.
template <bool White>
u32* gen_gain_moves(Position& pos, u32* list, int threshold);
inline u32* gen_gain_moves(Position& pos, u32* list, int threshold) {
  return pos.white_to_move ? gen_gain_moves<true>(pos, list, threshold)
                           : gen_gain_moves<false>(pos, list, threshold);
}

}  // namespace vornath
