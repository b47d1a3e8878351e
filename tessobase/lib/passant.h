// Positions with an en-passant square. The tables hold positions without
// one; such a position is worth the best of its moves, the en-passant
// captures included, and every move but those leads where it would without
// the square. So its value is the best of the stored one (when it has any
// other move) and of what each capture leads to.
#pragma once

#include "core/table.h"
#include "men.h"

namespace tesso {

// Value of the position `men` with an en-passant square `ep` for the side to
// move, from our own tables of that kind (a wdl table gives no moves). False
// when the square does not fit the board or a table needed is missing.
bool passant_score(TableKind kind, const Men& men, int ep, Score& out);

}  // namespace tesso
