// Playing at a set rating (UCI_LimitStrength, UCI_Elo): a node budget that
// grows with the rating and a choice among the best few root lines, weighted
// by how far each falls behind the best, so that the mistakes are plausible.
#pragma once

#include "base/ints.h"

namespace vornath {

// The calibrated range of UCI_Elo.
constexpr int StrengthEloMin = 1000;
constexpr int StrengthEloMax = 2500;
// Root lines searched and offered to the choice.
constexpr int StrengthLines = 4;

struct StrengthPlan {
  u64 nodes;   // node budget of one move
  int spread;  // centipawns behind the best that cost a factor e in weight
};
StrengthPlan strength_plan(int elo);

struct StrengthLine {
  u32 move;
  int score;
};
// One of `count` lines (best first) drawn with weight exp(-(best - score) /
// spread); a mate for us is always played and a line that is mated is never
// chosen while another is not. `seed` is advanced.
u32 strength_choice(const StrengthLine* lines, int count, int spread, u64& seed);

// Seed of the engine's choices; start-up seeds it from the clock.
inline u64 StrengthSeed = 0x9E3779B97F4A7C15ull;

// The search driver's hooks: the budget at the start (none for infinite and
// ponder searches, which must wait for stop or ponderhit), the lines of every
// finished iteration, and the move to play at the end (0: keep the search's).
// strength_begin returns the number of root lines to search.
int strength_begin(bool budget);
void strength_iteration_done();
u32 strength_move();

}  // namespace vornath
