/*
 * Feeds "go" lines straight to parse_go, without an engine process, and checks the limits it
 * leaves in global variables. SetUp prepares a board, then a test calls go() and reads those
 * globals directly. Clock values go in as milliseconds and come out as microseconds. The globals
 * outlive a test, so a test that changes an option has to put it back, and within a test the state
 * left by one go can shape the next.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "board/board_support.h"
#include "board/fen.h"
#include "platform/clock.h"
#include "shell/flags.h"
#include "shell/go.h"
#include "shell/options.h"

namespace vornath {
namespace {

using testing::new_board;
using testing::set_position;

class GoParse : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = new_board();
    ASSERT_TRUE(set_position(*board_, ""));
    // Set again before every test, because the flag is global and the last test here leaves it
    // false.
    FreshGame = true;
  }
  void go(const char* line) { parse_go(board_->pos, line); }
  std::unique_ptr<testing::TestBoard> board_;
};

// With no clock the search counts as analysis and its times are unlimited, with or without a
// depth. A depth of 0 is raised to 1.
TEST_F(GoParse, LimitsWithoutAClockMeanAnalysis) {
  go("go infinite");
  EXPECT_TRUE(Infinite);
  EXPECT_TRUE(AnalysisMode);
  EXPECT_EQ(AbsoluteTime, TimeUnlimited);
  EXPECT_EQ(EasyTime, TimeUnlimited);
  EXPECT_EQ(MaxDepth, 255);
  go("go depth 12");
  EXPECT_FALSE(Infinite);
  EXPECT_TRUE(AnalysisMode);
  EXPECT_EQ(MaxDepth, 12);
  EXPECT_EQ(OrdinaryTime, TimeUnlimited);
  go("go depth 0");
  EXPECT_EQ(MaxDepth, 1);
}

// The buffer of 500 must not push a movetime of 0 below the floor of 1000 microseconds. It goes
// back to 0 before the second go, so 250 ms comes out as exactly 250000.
TEST_F(GoParse, MovetimeIsTheOnlyLimitWithoutAClock) {
  BufferTime = 500;
  go("go movetime 0");
  BufferTime = 0;
  EXPECT_EQ(AbsoluteTime, 1000);
  EXPECT_TRUE(AnalysisMode);
  go("go movetime 250");
  EXPECT_EQ(AbsoluteTime, 250000);
}

TEST_F(GoParse, ClockOfTheSideToMove) {
  go("go wtime 10000 btime 20000 winc 100 binc 300 movestogo 1");
  EXPECT_FALSE(AnalysisMode);
  // The increment has to be white's: 100 ms becomes 100000, where black's would give 300000.
  EXPECT_EQ(OwnIncrement, 100000);
  EXPECT_EQ(AbsoluteTime, 8100000);
  go("go ponder wtime 10000 btime 10000");
  EXPECT_TRUE(DO_PONDER);
  EXPECT_FALSE(AnalysisMode);
}

TEST_F(GoParse, EveryGoResetsTheLimits) {
  go("go infinite ponder depth 3 nodes 500 mate 2 searchmoves e2e4");
  EXPECT_EQ(NodeLimit, 500u);
  EXPECT_EQ(MateLimit, 2);
  // State that the first line does not set is dirtied by hand, so that the bare go below proves it
  // is cleared too.
  StopSearch = true;
  NEW_PONDERHIT = true;
  LastInfoTime = 12345;
  go("go");
  EXPECT_FALSE(Infinite);
  EXPECT_FALSE(DO_PONDER);
  EXPECT_FALSE(StopSearch);
  EXPECT_FALSE(NEW_PONDERHIT);
  EXPECT_FALSE(SearchMovesGiven);
  EXPECT_EQ(MaxDepth, 255);
  EXPECT_EQ(NodeLimit, 0u);
  EXPECT_EQ(MateLimit, 0);
  EXPECT_EQ(LastInfoTime, 0);
}

// The depth stands before searchmoves because what follows that keyword is read as moves. A zero
// entry marks the end of the list.
TEST_F(GoParse, SearchmovesTakesEveryLaterToken) {
  go("go depth 5 searchmoves e2e4 g1f3");
  ASSERT_TRUE(SearchMovesGiven);
  EXPECT_EQ(SearchMoves[0], make_move(E2, E4));
  EXPECT_EQ(SearchMoves[1], make_move(G1, F3));
  EXPECT_EQ(SearchMoves[2], 0u);
  EXPECT_EQ(MaxDepth, 5);
}

// An unknown word is skipped alone: "wobble" must not swallow the depth behind it. A keyword
// without its number leaves the default.
TEST_F(GoParse, UnknownTokensAndMissingValuesAreIgnored) {
  go("go wobble depth 7 frobnicate");
  EXPECT_EQ(MaxDepth, 7);
  go("go depth");
  EXPECT_EQ(MaxDepth, 255);
  EXPECT_TRUE(AnalysisMode);
}

TEST_F(GoParse, BlackToMoveUsesTheBlackClock) {
  ASSERT_TRUE(set_position(*board_, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
  go("go wtime 10000 binc 2000");
  EXPECT_TRUE(AnalysisMode);  // black has no clock
  // White's 1 ms comes last on the line and still must not count for black.
  go("go btime 10000 binc 2000 wtime 1");
  EXPECT_FALSE(AnalysisMode);
  EXPECT_EQ(OwnIncrement, 2000000);
}

// Numbers a GUI never sends but a fuzzer does: each once reached arithmetic
// that overflowed (the sanitizer build aborts on it).
TEST_F(GoParse, ExtremeNumbersGiveSaneLimits) {
  const u8 alternative = AlternativeTimeUsage, imitate = TimeImitateOpponent;
  const i32 buffer = BufferTime, ordinary = TimeOrdinaryFactor;
  struct Case {
    const char* line;
    bool alternative, imitate;
  };
  const Case cases[] = {
      {"go movetime 10000000000000000", false, false},
      {"go wtime 10000000000000000 btime 1000", false, false},
      {"go wtime 1000 btime 10000000000000000", false, true},
      {"go wtime 60000 winc 10000000000000000", false, false},
      {"go wtime -9223372036854775808 btime -9223372036854775808", false, false},
      {"go wtime 100000000000000 btime 1000", false, false},
      {"go wtime 60000 btime 60000 movestogo 2147483646", true, false},
      {"go wtime 60000 btime 60000 winc -10000000000000", false, true},
      {"go wtime 99999999999999999999 binc -99999999999999999999 movestogo -5", true, false},
      {"go depth 99999999999 mate -99999999999 nodes -1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    AlternativeTimeUsage = c.alternative;
    TimeImitateOpponent = c.imitate;
    // Reset for each case, so that no line is judged under a mode or buffer left by the one
    // before.
    LongClockMode = false;
    BufferTime = 0;
    go(c.line);
    EXPECT_GE(AbsoluteTime, 1000);
    EXPECT_LE(AbsoluteTime, TimeUnlimited);
    // An analysis line has no clock to share out, so it is held to the absolute bounds and the
    // depth alone.
    if (!AnalysisMode) {
      EXPECT_GE(DesiredTime, 1000);
      EXPECT_GE(OwnIncrement, 0);
    }
    EXPECT_GE(MaxDepth, 1);
  }
  // A negative clock is an empty one; a huge movetime is no limit in practice.
  AlternativeTimeUsage = false;
  go("go wtime -5 btime -5");
  EXPECT_EQ(AbsoluteTime, 1000);
  go("go movetime 10000000000000000");
  // The bound is 100 days in microseconds. Multiplied out, 10^16 ms would be 10^19 microseconds,
  // past the signed 64-bit maximum of about 9.2 * 10^18.
  EXPECT_GT(AbsoluteTime, i64(1000) * 1000 * 3600 * 24 * 100);
  go("go depth 99999999999 mate 99999999999 nodes 99999999999999999999");
  EXPECT_EQ(MaxDepth, 2147483647);
  EXPECT_EQ(MateLimit, 2147483647);
  EXPECT_EQ(NodeLimit, u64(INT64_MAX));

  // A period begun on a 1 ms clock, then a vast one in the same period: the
  // pace factor squared passes what 64 bits hold, and the target is the
  // whole clock that may be spent, not a value wrapped to the floor.
  AlternativeTimeUsage = true;
  LastMovesToGo = 0;
  go("go wtime 1 btime 1 movestogo 40");
  // Keeps the second go in the same game, so that it builds on the period the first one began.
  FreshGame = false;
  go("go wtime 100000000 btime 1 movestogo 40");
  // 100000000 ms is 100000000000 microseconds, of which half a second is held back.
  EXPECT_EQ(DesiredTime, 100000000000 - 500000);

  AlternativeTimeUsage = alternative;
  TimeImitateOpponent = imitate;
  BufferTime = buffer;
  TimeOrdinaryFactor = ordinary;
  LongClockMode = false;
  LastMovesToGo = 0;
}

}  // namespace
}  // namespace vornath
