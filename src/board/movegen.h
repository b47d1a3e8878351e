// Move generation by class: check evasions, captures, ordinary moves; the mate test.
#pragma once

#include "board/position.h"

namespace vornath {

constexpr int MoveListSize = 256;  // entries a caller reserves per list

// Ordering score of a capture, [attacker code][victim code], already shifted
// into the high 16 bits; victim 0 (empty) is used by evasions only.
extern u32 CaptureOrder[16][16];
void init_capture_order();

// Each writes moves into `list`, terminates it with 0 and returns the address
// of that 0. The attack fields of the current PlyState must be computed.
template <bool White>
Move* gen_evasions(Position& pos, Move* list, Bitboard mask);
template <bool White>
Move* gen_captures(Position& pos, Move* list, Bitboard targets);
template <bool White>
Move* gen_ordinary(Position& pos, Move* list);
template <bool White>
int is_mated(Position& pos);

// Entries that test `white_to_move`.
// Side in check; `mask` limits the non-king targets (~0 = none).
Move* gen_evasions(Position& pos, Move* list, Bitboard mask);
// Captures of pieces in `targets` (ANDed with the enemy pieces), en passant, promotions.
Move* gen_captures(Position& pos, Move* list, Bitboard targets);
// Castling, quiet moves, under-promotions; side not in check.
Move* gen_ordinary(Position& pos, Move* list);
// Side in check: 0 with a legal evasion, else 64 * height - 30000.
int is_mated(Position& pos);

}  // namespace vornath
