// Static exchange test: does a move (capture or quiet) lose no more than 60
// when the exchange on its destination is played out? Needs the current
// PlyState's x-ray fields.
#pragma once

#include "board/position.h"

namespace vornath {

constexpr int SeeThreshold = -60;

// Exchange values by piece code; a king counts 12345678 as a victim.
extern const int ExchangeValue[16];

template <bool White>
bool see_ok(const Position& pos, Move move);
inline bool see_ok_white(const Position& pos, Move m) { return see_ok<true>(pos, m); }
inline bool see_ok_black(const Position& pos, Move m) { return see_ok<false>(pos, m); }
inline bool see_ok(const Position& pos, Move m) {
  return pos.white_to_move ? see_ok<true>(pos, m) : see_ok<false>(pos, m);
}

}  // namespace vornath
