#include <gtest/gtest.h>

#include "board/board_support.h"
#include "board/fen.h"
#include "platform/clock.h"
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
    FreshGame = true;
  }
  void go(const char* line) { parse_go(board_->pos, line); }
  std::unique_ptr<testing::TestBoard> board_;
};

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

TEST_F(GoParse, SearchmovesTakesEveryLaterToken) {
  go("go depth 5 searchmoves e2e4 g1f3");
  ASSERT_TRUE(SearchMovesGiven);
  EXPECT_EQ(SearchMoves[0], make_move(E2, E4));
  EXPECT_EQ(SearchMoves[1], make_move(G1, F3));
  EXPECT_EQ(SearchMoves[2], 0u);
  EXPECT_EQ(MaxDepth, 5);
}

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
  go("go btime 10000 binc 2000 wtime 1");
  EXPECT_FALSE(AnalysisMode);
  EXPECT_EQ(OwnIncrement, 2000000);
}

}  // namespace
}  // namespace vornath
