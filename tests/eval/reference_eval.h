// A slow second evaluation written square by square from the rules, with no
// bitboard masks and no code shared with the engine's evaluation: walks along
// files, ranks and rays on the board array. Tests compare the engine against
// it term group by term group on many positions.
#pragma once

#include "board/position.h"

namespace vornath::testing {

// Opening and endgame halves kept apart.
struct Pair {
  int o = 0, e = 0;
  Pair() = default;
  constexpr Pair(int o_, int e_) : o(o_), e(e_) {}
  Pair& operator+=(Pair b) { return o += b.o, e += b.e, *this; }
  Pair& operator-=(Pair b) { return o -= b.o, e -= b.e, *this; }
  friend Pair operator+(Pair a, Pair b) { return a += b; }
  friend Pair operator-(Pair a, Pair b) { return a -= b; }
  friend Pair operator*(Pair a, int k) { return {a.o * k, a.e * k}; }
  friend bool operator==(Pair a, Pair b) = default;
};

struct RefPawns {
  int white_files = 0, black_files = 0, empty_files = 0;
  int white_shelter = 0, black_shelter = 0;  // shelter totals (not yet * 65536)
  int white_light = 0, white_dark = 0, black_light = 0, black_dark = 0;
  int white_passed = 0, black_passed = 0;
  int draw_white = 0, draw_black = 0;
  Pair score;  // weighted by PawnsWeighting
};

// One side's piece loops: terms added to u from that side's view (so white's
// are added and black's subtracted), its mobility, its attack units on the
// enemy king zone and its threat count.
struct RefSide {
  Pair u, mob;
  int units = 0, weights = 0;
  int threats = 0;   // this side's ThreatCount raised by its own pieces
  int suffered = 0;  // the enemy's ThreatCount raised by this side's attacked pieces
  int blocked_pawns = 0;
  u64 attacks = 0;   // pawn attacks, piece attacks, king zone
  u64 checkers = 0;  // own pieces giving check to the enemy king
  u64 reach = 0;     // piece attacks minus own pieces
};

struct RefEval {
  RefPawns pawns;
  RefSide white, black;  // white.u, black.u both from their own side's view
  Pair king_safety;      // white's view
  Pair passers;          // white's view
  Pair u;                // the full white-view sum before interpolation
  int material_value = 0, scale = 0, flags = 0;
  int final_p = 0;  // white's view, after every step but the noise
};

RefPawns reference_pawns(const Position& pos);
RefEval reference_evaluate(const Position& pos);

}  // namespace vornath::testing
