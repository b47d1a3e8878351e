// The static evaluation: cache, lazy exit, material, pawns, pieces and king
// safety. It leaves its value and by-products in the current PlyState.
#pragma once

#include "board/position.h"

namespace vornath {

// Opening and endgame score in one value: opening * 65536 + endgame.
using ScorePair = i32;

constexpr ScorePair score_pair(int opening, int endgame) { return opening * 65536 + endgame; }
constexpr int pair_opening(ScorePair x) { return (x + 0x8000) >> 16; }
constexpr int pair_endgame(ScorePair x) { return i16(u16(u32(x))); }

// Blend by game phase (0 = kings and pawns only, 32 = all pieces).
constexpr int interpolate(ScorePair x, int phase) {
  int f = phase < 32 ? phase : 32;
  return (f * pair_opening(x) + (32 - f) * pair_endgame(x)) / 32;
}

// A weighting option (1024 = unchanged) applied to both halves.
constexpr ScorePair weighted(ScorePair x, int weight) {
  return score_pair((pair_opening(x) * weight) >> 10, (pair_endgame(x) * weight) >> 10);
}

// The window callers pass when they want no lazy exit.
constexpr i32 EvalNoLow = -0x7FFF0000;
constexpr i32 EvalNoHigh = 0x7FFF0000;

// Evaluates the current position of `pos` and writes into its current
// PlyState: eval (side to move's view), positional, eval_stage,
// eval_complete, material_flags and the attack, x-ray and checker sets.
// low/high: lazy window from the view of the side that made the last move.
// move: low 16 bits of the move that led here (0 for none).
// depth: remaining depth in half-plies (tablebase probe thresholds).
void evaluate(Position& pos, i32 low, i32 high, u16 move, int depth);

// The same evaluation with the widest window, reading and writing no shared
// cache (evaluation cache, pawn hash, positional gains) and leaving the
// random generators as they were: what the `eval` command prints.
int evaluate_uncached(Position& pos);

// The eval command: the evaluation of the root position, term by term.
void eval_command(Position& root);

// Evaluation-cache entry: high 48 bits of the key, low 16 bits the value
// from the side to move's view.
using EvalCacheEntry = u64;
constexpr u64 EvalCacheSlotMix = 0x12345678;
constexpr u64 EvalCacheKeyMask = 0xFFFFFFFFFFFF0000ULL;

}  // namespace vornath
