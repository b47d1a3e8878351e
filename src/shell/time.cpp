#include "shell/time.h"

#include <algorithm>

#include "shell/flags.h"
#include "shell/go.h"
#include "shell/options.h"

namespace vornath {

namespace {

// Products of clock times can pass 2^63 with clocks of some hours: widen them.
i64 mul_div(i64 a, i64 b, i64 c) { return i64(static_cast<__int128>(a) * b / c); }

// Score-dependent bonus: a quarter in the middle band, an eighth on either side.
i64 score_bonus(i64 desired, int s) {
  if (s >= 26 && s <= 50) return desired / 8;
  if (s >= 51 && s <= 75) return desired / 4;
  if (s >= 76 && s <= 100) return desired / 8;
  return 0;
}

// Tunes the ordinary factor and a safety buffer for long games, once per
// stretch of a shrinking clock; gives them back when the clock grows again.
void long_clock_setting(i64 r) {
  if (!LongClockMode && BufferTime == 0) {
    int sum = TimeEasyFactor + TimeEasyFactorPonder + TimeBattleFactor + TimeOrdinaryFactor +
              TimeAbsolutePercent + TimeDesiredMillis + TimeBookExitMoves;
    if (r >= 60000000 && sum == 288) {
      SavedBufferTime = BufferTime;
      SavedTimeOrdinaryFactor = TimeOrdinaryFactor;
      if (r <= 180000000)
        TimeOrdinaryFactor = 55;
      else if (r <= 600000000)
        TimeOrdinaryFactor = 60;
      else if (r <= 900000000)
        TimeOrdinaryFactor = 65;
      else if (r <= 1800000000)
        TimeOrdinaryFactor = 70;
      BufferTime = 1000;
      LongClockMode = true;
      LongClockStart = r;
    }
  } else if (LongClockMode && BufferTime != 0 && LongClockStart < r) {
    TimeOrdinaryFactor = SavedTimeOrdinaryFactor;
    BufferTime = SavedBufferTime;
    LongClockMode = false;
    LongClockStart = 0;
  }
}

void standard_budget(i64 r, i64 opponent_clock, i32 moves_to_go, const BudgetContext& ctx) {
  i64 absolute, desired;
  // 1. base limits
  if (moves_to_go == 0) {
    absolute = std::max<i64>(TimeAbsolutePercent * r / 100 - 10000, 1000);
    desired = TimeDesiredMillis * r / 1000;
  } else {
    i64 m = std::min(moves_to_go, 25);
    desired = r / m;
    absolute = r * m / (4 * m - 3) - std::min<i64>(r / 10, 1000000);
    if (m == 1) absolute -= std::min<i64>(absolute / 10, 1000000);
    absolute = std::max<i64>(absolute, 1000);
  }
  // 2. increment
  desired += OwnIncrement;
  // 3. leaving the book: spend more on the first moves out of it
  if (ctx.search_count < TimeBookExitMoves)
    desired += (TimeBookExitMoves - ctx.search_count) * desired / TimeBookExitMoves;
  // 4. follow the opponent's pace, at most a quarter either way
  if (TimeImitateOpponent && moves_to_go == 0) {
    double ratio = double(r + 1) / double(opponent_clock + 1);
    ratio = std::clamp(ratio, 0.5, 2.0);
    if (ratio > 1.0)
      desired += (i64(int(ratio * 1024)) - 1024) * desired / 4096;
    else
      desired -= ((i64(int(1024 / ratio)) - 1024) * desired) >> 12;
  }
  // 5. more time when the last score was a little off balance
  if (ctx.last_depth != 0 && r > 300000000) {
    i64 bonus = 0;
    if (TimeMoreWhenLosing) bonus += score_bonus(desired, -ctx.last_score);
    if (TimeMoreWhenWinning) bonus += score_bonus(desired, ctx.last_score);
    desired += bonus;
  }
  // 6. long clocks
  long_clock_setting(r);
  // 7. never beyond the hard limit
  desired = std::max<i64>(std::min(desired, absolute), 1000);
  // 8. graded stop times
  AbsoluteTime = absolute;
  DesiredTime = desired;
  EasyTime = (Ponder ? TimeEasyFactorPonder : TimeEasyFactor) * desired / 100;
  BattleTime = TimeBattleFactor * desired / 100;
  OrdinaryTime = TimeOrdinaryFactor * desired / 100;
  AnalysisMode = false;
}

}  // namespace

void alternative_budget(i64 p, i64 r, i64 inc, i32 m) {
  i64 absolute, desired;
  bool floor_desired = true;
  p = std::max<i64>(p, 1);  // a period that began on an empty clock
  // 1. what may be spent
  i64 e = std::max(r * 9 / 10, r - 500000);
  if (m == 0) {
    // 2. sudden death
    i64 g = e / 20;
    if (inc < g) {
      absolute = mul_div(e, g, 5 * g - 3 * inc);
      desired = mul_div(e, g, (Ponder ? 44 : 50) * g - 20 * inc);
    } else {
      absolute = e / 2;
      desired = e / (Ponder ? 24 : 30);
    }
    desired += inc;
    float l = float(e + 20 * inc) / float(p);
    if (6 * l < 1)
      absolute /= 2;
    else if (3 * l < 1)
      absolute = i64(float(absolute) * (3 * l));
    if (e < 500000) {
      absolute = 10000;
      desired = 5000;
      floor_desired = false;
    } else if (e < 1000000 && inc < 500000) {
      desired = 5 * e / 400;
      absolute = 5 * e / 100;
    } else if (e < 2000000 && inc < 500000) {
      absolute = e / 10;
    }
  } else {
    // 3. moves to go: compare the pace with the period's start
    time_factor = float(PeriodMovesToGo) * float(e) / (float(p) * float(m));
    if (time_factor < 1)
      desired = e / m + inc;
    else {
      // A period that began on a tiny clock makes the square huge: no cast past 64 bits.
      float paced = float(inc) + time_factor * time_factor * float(e) / float(m);
      desired = paced < 9.0e18f ? std::min(i64(paced), e) : e;
    }
    if (time_factor < 1.2f && m > 2)
      absolute = std::min(i64(float(e) * time_factor * float(m + 2) / float(m + 3)), 6 * desired);
    else
      absolute = (e + e * m) / (m + 2);
    absolute = std::max<i64>(absolute, 10000);
    LastMovesToGo = m;
  }
  // 4. graded times
  if (floor_desired) desired = std::max<i64>(desired, 5000);
  AbsoluteTime = absolute;
  DesiredTime = desired;
  EasyTime = desired / 4;
  BattleTime = desired;
  OrdinaryTime = 3 * (desired / 4);
}

void set_time_budget(const GoClock& clock, bool white_to_move, const BudgetContext& ctx) {
  time_factor = 1.0f;
  INCREASED_DEPTH = false;
  // Time-control period.
  if (ctx.fresh_game || clock.movestogo > LastMovesToGo) {
    PeriodMovesToGo = clock.movestogo;
    for (int c = 0; c < 2; ++c)
      PeriodTime[c] = clock.time[c] == TimeUnlimited
                          ? TimeUnlimited
                          : std::max(clock.time[c] * 95 / 100, clock.time[c] - 500000);
  }
  // Remaining time of the side to move.
  int own = white_to_move ? 0 : 1;
  if (clock.time[own] == TimeUnlimited) {
    EasyTime = BattleTime = OrdinaryTime = TimeUnlimited;
    AnalysisMode = true;
    return;
  }
  i64 r = clock.time[own] - i64(BufferTime) * 1000;
  if (r <= 0) r = 0;
  OwnIncrement = clock.inc[own];
  if (AlternativeTimeUsage) {
    EasyTime = BattleTime = OrdinaryTime = TimeUnlimited;
    alternative_budget(PeriodTime[own], r, OwnIncrement, clock.movestogo);
    AnalysisMode = false;
    return;
  }
  standard_budget(r, clock.time[own ^ 1], clock.movestogo, ctx);
}

}  // namespace vornath
