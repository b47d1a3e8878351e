// Shared state of one full evaluation: the sets computed once at its start
// and the accumulators the piece loops, king safety and passed pawns add to.
#pragma once

#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"

namespace vornath {

struct EvalContext {
  Position& pos;
  PlyState* st;
  const PawnEntry& pawns;
  Bitboard occ = 0;
  Bitboard wpa = 0, bpa = 0;  // squares attacked by white / black pawns
  Bitboard wz = 0, bz = 0;    // king zones
  ScorePair u = 0;            // running white-view sum
  ScorePair mob = 0;          // mobility sum, weighted separately
  i32 attack_on_black = 0;    // white's attack units (high 16 bits) and weights on bz
  i32 attack_on_white = 0;    // black's on wz
  int threat_white = 0, threat_black = 0;
  Bitboard reach_white = 0, reach_black = 0;  // piece attacks off own pieces
};

}  // namespace vornath
