// Coordinate move text: e2e4, e7e8q; Chess960 castling as king takes own rook.
#pragma once

#include "board/position.h"

namespace vornath {

// Writes 4 or 5 characters and a terminating zero ("NULL" for 0); buffer >= 6 bytes.
char* move_to_text(Move move, char* buffer);
// value = from * 64 + to; adds the castling or en-passant kind for the position.
Move text_to_move(const Position& pos, int value);
// Four square characters and an optional promotion letter (n, b, r, q).
// Returns 0 (no move) when a square character is outside a-h / 1-8.
Move parse_move(const Position& pos, const char* text);

}  // namespace vornath
