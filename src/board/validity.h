// Pseudo-legality of a move that did not come from a generator (hash moves,
// killers, ponder and PV-walk moves): true exactly when the generators of the
// side to move would produce it.
#pragma once

#include "board/position.h"

namespace vornath {

template <bool White>
bool is_pseudo_legal(const Position& pos, Move move);
inline bool is_pseudo_legal_white(const Position& pos, Move m) {
  return is_pseudo_legal<true>(pos, m);
}
inline bool is_pseudo_legal_black(const Position& pos, Move m) {
  return is_pseudo_legal<false>(pos, m);
}
inline bool is_pseudo_legal(const Position& pos, Move m) {
  return pos.white_to_move ? is_pseudo_legal<true>(pos, m) : is_pseudo_legal<false>(pos, m);
}

}  // namespace vornath
