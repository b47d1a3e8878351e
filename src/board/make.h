// Make, unmake and the attack computation: the board changes every search node performs.
#pragma once

#include "board/position.h"

namespace vornath {

// Makes a pseudo-legal move for the side to move (White selects the twin).
// Does not count nodes; the named search twins below do.
template <bool White>
void do_make(Position& pos, Move move);
// Takes back `move`, the move just made by the side White names.
template <bool White>
void do_unmake(Position& pos, Move move);
// Chess960 castling: the king on from, the castling rook on to.
template <bool White>
void castle960(Position& pos, Move move);
template <bool White>
void uncastle960(Position& pos, Move move);

// Node budget of a `go nodes` search: a search make or null move that brings
// a record's count to NodeCheckAt calls NodeCheck (set at start-up), which
// stops the search at the limit. Without a budget the threshold is never met
// and the hot path pays one compare.
inline u64 NodeCheckAt = ~u64(0);
inline void (*NodeCheck)(Position& pos) = nullptr;

// Adds the node a search make or null move visits.
inline void count_node(Position& pos) {
  const u64 n = pos.nodes + 1;
  store_relaxed(pos.nodes, n);  // read by the timer thread
  if (n >= load_relaxed(NodeCheckAt)) [[unlikely]]
    NodeCheck(pos);
}

// The search's makes: they also add 1 to `nodes`.
void make_white(Position& pos, Move move);
void make_black(Position& pos, Move move);
// Dispatches on `white_to_move`; leaves `nodes` alone (root, position command, diagnostics).
void make(Position& pos, Move move);
// Named after the side that made the move.
void unmake_white(Position& pos, Move move);
void unmake_black(Position& pos, Move move);
void unmake(Position& pos, Move move);

void castle960_white(Position& pos, Move move);
void castle960_black(Position& pos, Move move);
void uncastle960_white(Position& pos, Move move);
void uncastle960_black(Position& pos, Move move);

// Fills attacks, checkers and x-rays of the current PlyState and clears the
// null-move bits of `material_flags` when a side's pieces attack nothing free.
void compute_attacks(Position& pos);

// True when the king of the side White names is attacked on the current board
// (a direct test that needs no attack computation).
template <bool White>
bool king_attacked(const Position& pos);

}  // namespace vornath
