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

// The same with the pawn entry's inputs given one by one: the passed-pawn
// files of each side and the structure score. Returns `eval`.
int pawn_ending_value(Position& pos, int material_value, int scale, u8 white_passed,
                      u8 black_passed, i32 structure);

// Square tables of the race count, [0] for a white pawn, [1] for a black one:
// king squares outside the pawn's square with the defender or the attacker to
// move, and the squares from which the own king escorts the pawn home.
extern Bitboard SquareOutsideDefenderToMove[2][64];
extern Bitboard SquareOutsideAttackerToMove[2][64];
extern Bitboard KingEscort[2][64];

// Builds the square tables and the king-and-pawn tables (once).
void init_pawn_ending_tables();

}  // namespace vornath
