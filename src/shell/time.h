// The time budget: from the clock to the hard limit, the target and the
// three graded stop times that the time check compares with.
#pragma once

#include "board/types.h"

namespace vornath {

// Clock data of one go command, in microseconds; index 0 white, 1 black.
// TimeUnlimited marks a clock that was not given.
struct GoClock {
  i64 time[2];
  i64 inc[2];
  i32 movestogo;
};

// What the budget needs from the previous search and the game.
struct BudgetContext {
  bool fresh_game;   // a new game started since the last search
  i32 search_count;  // searches since the last new game
  i32 last_depth;    // root depth of the previous search, 0 if none completed
  i32 last_score;    // its root score
};

// Starts a new time-control period when due, then sets AbsoluteTime,
// DesiredTime, the graded times and AnalysisMode for the side to move.
void set_time_budget(const GoClock& clock, bool white_to_move, const BudgetContext& ctx);

// The alternative budget (AlternativeTimeUsage) for period time p,
// remaining time r, increment inc and moves to go m.
void alternative_budget(i64 p, i64 r, i64 inc, i32 m);

}  // namespace vornath
