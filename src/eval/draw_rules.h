// Known draws that override a full evaluation: stalemate patterns, wrong
// rook-pawn bishops, knight and rook pawn, and the b- and g-file bishop
// fortresses.
#pragma once

#include "board/position.h"

namespace vornath {

// P is the white-view score after scaling; returns 0 when a rule for the
// better side (black when P <= 0) holds, else P.
int apply_draw_rules(const Position& pos, int p);

}  // namespace vornath
