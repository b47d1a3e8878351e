// The generator's own move rules on a table-frame position: attacks, legal
// moves and the un-moves that lead back to a position. Independent of the
// engine's board code, which the verifier uses instead.
#pragma once

#include <cstdint>

#include "core/ending.h"

namespace tesso::gen {

constexpr int King = 6;  // kind of the kings in a FrameBoard
constexpr int MaxPieces = 2 + MaxMen;

// Pieces 0 and 1 are the white and the black king, 2.. the ending's men.
// A captured man keeps its slot with square -1.
struct FrameBoard {
  int count;  // pieces, kings included
  int square[MaxPieces];
  std::uint8_t kind[MaxPieces];
  bool white[MaxPieces];
  bool white_to_move;
  std::uint64_t occupied;
};

void init_rules();

// Board of the ending's position `p`; false when two pieces share a square.
bool set_board(const Ending& e, const FramePosition& p, FrameBoard& b);

// Is `sq` attacked by the pieces of the given side?
bool attacked(const FrameBoard& b, int sq, bool by_white);

// Legal: kings apart and the side not to move not in check.
bool legal(const FrameBoard& b);

struct FrameMove {
  int piece;  // slot that moves
  int to;
  int captured;   // slot taken, -1 for none
  int promotion;  // kind promoted to, 0 for none
};

// Legal moves of the side to move; returns their number (at most MaxFrameMoves).
constexpr int MaxFrameMoves = 160;
int legal_moves(const FrameBoard& b, FrameMove* moves);

// The position after a move (side to move switched).
void play(const FrameBoard& b, const FrameMove& m, FrameBoard& out);

// Squares an un-move of slot `piece` may come from (no captures undone, no
// promotions undone): the empty squares from which it reaches its square.
std::uint64_t unmove_sources(const FrameBoard& b, int piece);

// The men of a board (captured slots left out) in the engine's codes, for locate().
void men_of(const FrameBoard& b, Men& men);

}  // namespace tesso::gen
