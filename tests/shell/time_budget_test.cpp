/*
 * Checks how a clock reading is turned into the limits for one move, in microseconds. Each test
 * sets option variables, calls set_time_budget with a clock, the side to move and a context, and
 * reads the results from global variables. Some state is carried from call to call, so several
 * calls in one test can stand for successive moves of a game and their order matters. Most tests
 * exercise the standard method; the last three switch to the alternative one, and the final test
 * calls alternative_budget directly to choose the period's start itself.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "shell/flags.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/time.h"

namespace vornath {
namespace {

// Every option and carried value the budget reads or writes, restored after each test.
class TimeBudget : public ::testing::Test {
 protected:
  // Options are saved but not changed, so the tests start from the program's own defaults, such as
  // an ordinary factor of 75 and a buffer of 0. The three carried values are zeroed, as a test
  // must begin without an earlier move behind it.
  void SetUp() override {
    saved_buffer_ = BufferTime;
    saved_ordinary_ = TimeOrdinaryFactor;
    saved_ponder_ = Ponder;
    saved_alternative_ = AlternativeTimeUsage;
    saved_imitate_ = TimeImitateOpponent;
    saved_losing_ = TimeMoreWhenLosing;
    saved_winning_ = TimeMoreWhenWinning;
    saved_book_ = TimeBookExitMoves;
    LongClockMode = false;
    LongClockStart = 0;
    LastMovesToGo = 0;
  }
  void TearDown() override {
    BufferTime = saved_buffer_;
    TimeOrdinaryFactor = saved_ordinary_;
    Ponder = saved_ponder_;
    AlternativeTimeUsage = saved_alternative_;
    TimeImitateOpponent = saved_imitate_;
    TimeMoreWhenLosing = saved_losing_;
    TimeMoreWhenWinning = saved_winning_;
    TimeBookExitMoves = saved_book_;
    LongClockMode = false;
    LongClockStart = 0;
    LastMovesToGo = 0;
  }
  // Clock in milliseconds as the go command gives it.
  static GoClock clock_ms(i64 wtime, i64 btime, i64 winc = 0, i64 binc = 0, i32 mtg = 0) {
    // Index 0 is White and index 1 Black. Times and increments are scaled to microseconds, while
    // the moves to go are a plain count, with 0 for none given.
    return GoClock{{wtime * 1000, btime * 1000}, {winc * 1000, binc * 1000}, mtg};
  }
  // The first field marks a fresh game. The tests below use the others for the moves played since
  // the book, the completed iterations and the last score.
  static constexpr BudgetContext Fresh{true, 0, 0, 0};

 private:
  i32 saved_buffer_, saved_ordinary_, saved_book_;
  u8 saved_ponder_, saved_alternative_, saved_imitate_, saved_losing_, saved_winning_;
};

TEST_F(TimeBudget, OneMinuteEachTurnsOnTheLongClockSetting) {
  // With 60,000,000 on the clock the hard limit is a quarter less 10,000, and the desired time is
  // 4 %, or 2,400,000. Easy time is 15 % of that and ordinary time 55 %. The new one-second buffer
  // does not yet shorten this move.
  set_time_budget(clock_ms(60000, 60000), true, Fresh);
  EXPECT_FALSE(AnalysisMode);
  EXPECT_EQ(AbsoluteTime, 14990000);
  EXPECT_EQ(DesiredTime, 2400000);
  EXPECT_EQ(EasyTime, 360000);
  EXPECT_EQ(BattleTime, 2400000);
  EXPECT_EQ(OrdinaryTime, 1320000);
  // The long-clock rule changes the option variables themselves.
  EXPECT_TRUE(LongClockMode);
  EXPECT_EQ(TimeOrdinaryFactor, 55);
  EXPECT_EQ(BufferTime, 1000);
  EXPECT_EQ(LongClockStart, 60000000);
}

TEST_F(TimeBudget, LongClockSettingIsGivenBackWhenTheClockGrows) {
  set_time_budget(clock_ms(60000, 60000), true, Fresh);
  ASSERT_TRUE(LongClockMode);
  // Next move: 1 s buffer now off the clock, and the clock has grown past the start.
  set_time_budget(clock_ms(62000, 60000), true, BudgetContext{false, 0, 0, 0});
  // 62 s less the buffer leaves 61 s, more than the 60 s remembered at the start, so the rule
  // undoes its own changes to the options.
  EXPECT_FALSE(LongClockMode);
  EXPECT_EQ(TimeOrdinaryFactor, 75);
  EXPECT_EQ(BufferTime, 0);
  EXPECT_EQ(LongClockStart, 0);
}

TEST_F(TimeBudget, LongClockFactorFollowsTheClock) {
  struct Case {
    i64 ms;
    int factor;
  } cases[] = {{59999, 75},  {180000, 55},  {180001, 60}, {600000, 60},
               {900000, 65}, {1800000, 70}, {1800001, 75}};
  for (const Case& c : cases) {
    // Resetting by hand gives each case the default factor and no carried mode; otherwise it would
    // start from what the previous clock left behind. TearDown has to come first, because SetUp
    // would save the altered options as if they were the defaults.
    TearDown();
    SetUp();
    set_time_budget(clock_ms(c.ms, c.ms), true, Fresh);
    EXPECT_EQ(TimeOrdinaryFactor, c.factor) << c.ms << " ms";
    // The factor alone cannot tell the two ends apart: it is 75 both at 59,999 ms, where the rule
    // is off, and at 1,800,001 ms, where it is on.
    EXPECT_EQ(LongClockMode.load(), c.ms >= 60000) << c.ms << " ms";
  }
}

TEST_F(TimeBudget, LongClockNeedsDefaultTimingOptions) {
  TimeBookExitMoves = 1;  // the seven factors no longer add up to 288
  set_time_budget(clock_ms(60000, 60000), true, Fresh);
  EXPECT_FALSE(LongClockMode);
  EXPECT_EQ(TimeOrdinaryFactor, 75);
  EXPECT_EQ(BufferTime, 0);
}

TEST_F(TimeBudget, LastMoveOfThePeriod) {
  // With a single move left the desired time equals the hard limit, and only the ordinary time
  // stays lower, at 75 % or 6,075,000.
  set_time_budget(clock_ms(10000, 10000, 0, 0, 1), true, Fresh);
  EXPECT_EQ(AbsoluteTime, 8100000);
  EXPECT_EQ(DesiredTime, 8100000);
  EXPECT_EQ(BattleTime, 8100000);
  EXPECT_EQ(OrdinaryTime, 75 * 8100000 / 100);
}

TEST_F(TimeBudget, MovesToGoIsCappedAt25) {
  set_time_budget(clock_ms(10000, 10000, 0, 0, 25), true, Fresh);
  EXPECT_EQ(DesiredTime, 400000);
  EXPECT_EQ(AbsoluteTime, 10000000LL * 25 / 97 - 1000000);
  // The globals are copied because the next call overwrites them. Without the cap, 40 moves to go
  // would give 10,000,000 / 40 = 250,000 instead of 400,000.
  i64 absolute = AbsoluteTime, desired = DesiredTime;
  set_time_budget(clock_ms(10000, 10000, 0, 0, 40), true, Fresh);
  EXPECT_EQ(AbsoluteTime, absolute);
  EXPECT_EQ(DesiredTime, desired);
}

TEST_F(TimeBudget, PonderOptionUsesThePonderEasyFactor) {
  set_time_budget(clock_ms(10000, 10000), true, Fresh);
  EXPECT_EQ(AbsoluteTime, 2490000);
  EXPECT_EQ(DesiredTime, 400000);
  EXPECT_EQ(EasyTime, 60000);
  Ponder = 1;
  set_time_budget(clock_ms(10000, 10000), true, Fresh);
  // Easy time goes from 15 % to 33 % of the unchanged 400,000.
  EXPECT_EQ(EasyTime, 132000);
  EXPECT_EQ(BattleTime, 400000);
}

TEST_F(TimeBudget, BlackUsesItsOwnClockAndIncrement) {
  // Black's 10 s give 400,000, plus the increment of 2,000,000, which stays just under the hard
  // limit of 2,490,000. White's larger figures must leave no trace.
  set_time_budget(clock_ms(50000, 10000, 5000, 2000), false, Fresh);
  EXPECT_EQ(OwnIncrement, 2000000);
  EXPECT_EQ(AbsoluteTime, 2490000);
  EXPECT_EQ(DesiredTime, 2400000);
}

TEST_F(TimeBudget, IncrementIsAddedAndCappedByTheHardLimit) {
  set_time_budget(clock_ms(10000, 10000, 100), true, Fresh);
  EXPECT_EQ(DesiredTime, 500000);
  set_time_budget(clock_ms(10000, 10000, 5000), true, Fresh);
  // 400,000 plus 5,000,000 would exceed the hard limit of 2,490,000, so the limit is what remains.
  EXPECT_EQ(DesiredTime, AbsoluteTime);
}

TEST_F(TimeBudget, NoClockMeansAnalysis) {
  AbsoluteTime = 1000;  // as a movetime 0 leaves it
  set_time_budget(GoClock{{TimeUnlimited, TimeUnlimited}, {0, 0}, 0}, true, Fresh);
  EXPECT_TRUE(AnalysisMode);
  EXPECT_EQ(EasyTime, TimeUnlimited);
  EXPECT_EQ(BattleTime, TimeUnlimited);
  EXPECT_EQ(OrdinaryTime, TimeUnlimited);
  // The hard limit must survive a go without a clock, or a fixed move time set before this call
  // would be lost.
  EXPECT_EQ(AbsoluteTime, 1000);
  // Only the side to move's clock counts.
  set_time_budget(GoClock{{10000000, TimeUnlimited}, {0, 0}, 0}, false, Fresh);
  EXPECT_TRUE(AnalysisMode);
}

TEST_F(TimeBudget, BufferLargerThanTheClockLeavesTheMinimum) {
  BufferTime = 5000;
  set_time_budget(clock_ms(3000, 3000), true, Fresh);
  // Taking 5 s off a 3 s clock would go below zero, so both limits stop at one millisecond.
  EXPECT_EQ(AbsoluteTime, 1000);
  EXPECT_EQ(DesiredTime, 1000);
}

TEST_F(TimeBudget, ImitatingTheOpponentChangesAQuarterAtMost) {
  TimeImitateOpponent = 1;
  set_time_budget(clock_ms(10000, 1000), true, Fresh);  // ratio clamped to 2
  EXPECT_EQ(DesiredTime, 500000);
  set_time_budget(clock_ms(10000, 40000), true, Fresh);  // ratio clamped to 1/2
  EXPECT_EQ(DesiredTime, 300000);
  // Not with a moves-to-go control.
  set_time_budget(clock_ms(10000, 1000, 0, 0, 20), true, Fresh);
  // The plain share of 20 moves is 500,000; a quarter more for the opponent's short clock would
  // make it 625,000.
  EXPECT_EQ(DesiredTime, 10000000 / 20);
}

TEST_F(TimeBudget, LeavingTheBook) {
  TimeBookExitMoves = 4;
  set_time_budget(clock_ms(10000, 10000), true, BudgetContext{false, 1, 0, 0});
  // The first move out of the book gets three quarters extra, 700,000 in all, and the bonus has
  // run out by the fourth.
  EXPECT_EQ(DesiredTime, 400000 + 3 * 400000 / 4);
  set_time_budget(clock_ms(10000, 10000), true, BudgetContext{false, 4, 0, 0});
  EXPECT_EQ(DesiredTime, 400000);
}

TEST_F(TimeBudget, ScoreDependentTimeOnLongClocks) {
  TimeMoreWhenLosing = 1;
  TimeMoreWhenWinning = 1;
  BufferTime = 1;  // keep the long-clock rule out
  const GoClock clock = clock_ms(400000, 400000);
  const i64 r = 399999000;
  // This is 15,999,960, so an eighth more is 17,999,955 and a quarter more 19,999,950. The cases
  // sit around the edges of the score bands: -100 still earns an eighth, -101 nothing.
  const i64 base = 40 * r / 1000;
  struct Case {
    int score;
    i64 desired;
  } cases[] = {
      {0, base},    {-26, base + base / 8}, {-60, base + base / 4}, {-100, base + base / 8},
      {-101, base}, {30, base + base / 8},  {75, base + base / 4}};
  for (const Case& c : cases) {
    set_time_budget(clock, true, BudgetContext{false, 5, 20, c.score});
    EXPECT_EQ(DesiredTime, c.desired) << c.score;
  }
  // Not without a completed iteration, nor under five minutes.
  set_time_budget(clock, true, BudgetContext{false, 5, 0, -60});
  EXPECT_EQ(DesiredTime, base);
  set_time_budget(clock_ms(200000, 200000), true, BudgetContext{false, 5, 20, -60});
  // The LL suffix is needed because the product, 7,999,960,000, does not fit in 32 bits.
  EXPECT_EQ(DesiredTime, 40 * 199999000LL / 1000);
}

TEST_F(TimeBudget, NewPeriodOnFreshGameOrMoreMovesToGo) {
  LastMovesToGo = 10;
  // The 1 is a marker that no real period would produce, so finding it again shows that the values
  // were not rewritten.
  PeriodTime[0] = PeriodTime[1] = 1;
  set_time_budget(clock_ms(60000, 30000, 0, 0, 5), true, BudgetContext{false, 3, 0, 0});
  EXPECT_EQ(PeriodTime[0], 1);  // same period
  set_time_budget(clock_ms(60000, 30000, 0, 0, 40), true, BudgetContext{false, 3, 0, 0});
  EXPECT_EQ(PeriodMovesToGo, 40);
  EXPECT_EQ(PeriodTime[0], 59500000);  // max(95 %, clock - 0.5 s)
  EXPECT_EQ(PeriodTime[1], 29500000);
  set_time_budget(clock_ms(6000, 6000, 0, 0, 0), true, Fresh);
  // On a short clock the other side of the maximum wins: 95 % of 6 s is 5.7 s, against 5.5 s.
  EXPECT_EQ(PeriodTime[0], 5700000);
}

TEST_F(TimeBudget, AlternativeSuddenDeath) {
  AlternativeTimeUsage = 1;
  set_time_budget(clock_ms(60000, 60000), true, Fresh);
  EXPECT_FALSE(AnalysisMode);
  EXPECT_FALSE(LongClockMode);  // the standard method's rule only
  // 59,500,000 can be spent: a fifth is the hard limit and a fiftieth the desired time, with easy
  // and ordinary time at 25 % and 75 % of the latter. Pondering divides by 44 instead of 50.
  EXPECT_EQ(AbsoluteTime, 11900000);
  EXPECT_EQ(DesiredTime, 1190000);
  EXPECT_EQ(EasyTime, 297500);
  EXPECT_EQ(BattleTime, 1190000);
  EXPECT_EQ(OrdinaryTime, 892500);
  Ponder = 1;
  set_time_budget(clock_ms(60000, 60000), true, Fresh);
  EXPECT_EQ(DesiredTime, 59500000 / 44);
}

TEST_F(TimeBudget, AlternativeMovesToGo) {
  AlternativeTimeUsage = 1;
  set_time_budget(clock_ms(60000, 60000, 0, 0, 20), true, Fresh);
  EXPECT_FLOAT_EQ(time_factor, 1.0f);
  // The spendable 59,500,000 is shared evenly among the 20 moves.
  EXPECT_EQ(DesiredTime, 2975000);
  EXPECT_EQ(AbsoluteTime, 17850000);  // 6 x desired is below E x 22 / 23
  EXPECT_EQ(EasyTime, 743750);
  EXPECT_EQ(OrdinaryTime, 2231250);
  EXPECT_EQ(LastMovesToGo, 20);
}

TEST_F(TimeBudget, AlternativeShortClocks) {
  AlternativeTimeUsage = 1;
  // Under half a second to spend: fixed small limits.
  alternative_budget(1000000, 400000, 0, 0);
  EXPECT_EQ(AbsoluteTime, 10000);
  EXPECT_EQ(DesiredTime, 5000);
  // Under a second without a real increment.
  alternative_budget(900000, 900000, 0, 0);
  EXPECT_EQ(AbsoluteTime, 5 * 810000 / 100);
  // A quarter of the hard limit of 40,500.
  EXPECT_EQ(DesiredTime, 10125);
  // A clock far below the period's start halves the hard limit.
  alternative_budget(100000000, 10000000, 0, 0);
  // Half a second is held back from the 10 s, a fifth of the rest is 1,900,000, and the halving
  // leaves 950,000.
  EXPECT_EQ(AbsoluteTime, 9500000 / 5 / 2);
}

}  // namespace
}  // namespace vornath
