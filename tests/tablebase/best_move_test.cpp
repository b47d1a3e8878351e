// The tablebase best move, the root answered before a search, and the main
// line, on small hand-made distance tables.
#include <gtest/gtest.h>

#include "board/movetext.h"
#include "tablebase/tablebase.h"
#include "tablebase/tb_support.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// White mates with Qb8; every other move leaves black lost in 5.
constexpr const char* MateInOne = "7k/8/6K1/8/8/8/8/1Q6 w - - 0 1";
constexpr const char* MateInOneTable =
    "7k/8/6K1/8/8/8/8/1Q6 w 1\n1Q5k/8/6K1/8/8/8/8/8 b 3\ndefault b 5\n";

// Black in check from the g7 pawn: Kxg7 draws; after Kh7 white promotes at
// once (a special reply); after Kg8 white's best reply is a quiet king move.
constexpr const char* PawnCheck = "7k/6P1/8/8/8/8/8/K7 b - - 0 1";
std::string pawn_check_table(int root_code) {
  return "7k/6P1/8/8/8/8/8/K7 b " + std::to_string(root_code) +
         "\n6Q1/7k/8/8/8/8/8/K7 b 12\ndefault w 1\ndefault b 9\n";
}

std::string text_of(Move m) {
  char buffer[8];
  return move_to_text(m, buffer);
}

struct Best {
  Move move;
  int code, flag;
};
bool best_move(Position& pos, Best& b) { return tb_best_move(pos, b.move, b.code, b.flag); }

class BestMoveTest : public TablebaseTest {};

}  // namespace

TEST_F(BestMoveTest, AWinMatesQuickest) {
  register_omni(MateInOneTable);
  Position& pos = set(MateInOne);
  Best best;
  ASSERT_TRUE(best_move(pos, best));
  EXPECT_EQ(text_of(best.move), "b1b8");
  EXPECT_EQ(best.code, 3);
  EXPECT_EQ(best.flag, 0);
}

TEST_F(BestMoveTest, AWinningCaptureConvertsAtOnceButNotIntoADraw) {
  const struct {
    int capture_code;
    const char* move;
    int code, flag;
  } cases[] = {{7, "b1h1", 7, 1}, {2, "b1b8", 3, 0}};
  for (const auto& c : cases) {
    register_omni("7k/8/6K1/8/8/8/8/1Q5n w 1\n1Q5k/8/6K1/8/8/8/8/7n b 3\n7k/8/6K1/8/8/8/8/7Q b " +
                  std::to_string(c.capture_code) + "\ndefault b 5\n");
    Position& pos = set("7k/8/6K1/8/8/8/8/1Q5n w - - 0 1");
    Best best;
    ASSERT_TRUE(best_move(pos, best));
    EXPECT_EQ(text_of(best.move), c.move);
    EXPECT_EQ(best.code, c.code);
    EXPECT_EQ(best.flag, c.flag);
  }
}

TEST_F(BestMoveTest, ADrawKeepsTheDraw) {
  register_omni("4k3/8/8/8/8/8/8/R3K3 w 2\nR3k3/8/8/8/8/8/8/4K3 b 2\ndefault b 1\n");
  Best best;
  ASSERT_TRUE(best_move(set("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"), best));
  EXPECT_EQ(text_of(best.move), "a1a8");
  EXPECT_EQ(best.code, 2);
  EXPECT_EQ(best.flag, 0);
}

TEST_F(BestMoveTest, ALossResistsLongestQuietlyUnlessNearMate) {
  // lost in 6 or more: only quiet moves met by quiet replies count
  register_omni(pawn_check_table(6));
  Best best;
  ASSERT_TRUE(best_move(set(PawnCheck), best));
  EXPECT_EQ(text_of(best.move), "h8g8");
  EXPECT_EQ(best.code, 9);
  EXPECT_EQ(best.flag, 0);
  // closer to mate every move counts: the longest reply wins
  register_omni(pawn_check_table(4));
  ASSERT_TRUE(best_move(set(PawnCheck), best));
  EXPECT_EQ(text_of(best.move), "h8h7");
  EXPECT_EQ(best.code, 12);
  EXPECT_EQ(best.flag, 0);
}

TEST_F(BestMoveTest, FailsWhenMatedWhenAChildIsUnknownOrWithCastling) {
  Best best;
  register_omni("Q6k/8/6K1/8/8/8/8/8 b 3\n");
  EXPECT_FALSE(best_move(set("Q6k/8/6K1/8/8/8/8/8 b - - 0 1"), best));
  register_omni("7k/8/6K1/8/8/8/8/1Q6 w 1\n");  // children unknown
  EXPECT_FALSE(best_move(set(MateInOne), best));
  register_omni("default w 1\ndefault b 3\n");
  EXPECT_FALSE(best_move(set("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"), best));
}

TEST_F(BestMoveTest, ResolveRootPrintsTheTablebaseLine) {
  const struct {
    const char* fen;
    std::string table;
    const char* move;
    int score;
  } cases[] = {{MateInOne, MateInOneTable, "b1b8", 28000 - 3000 - 3},
               {PawnCheck, pawn_check_table(4), "h8h7", 12 + 3000 - 28000},
               {"8/8/8/8/8/8/8/K6k w - - 0 1", "", nullptr, 0}};
  for (const auto& c : cases) {
    register_omni(c.table);
    Position& pos = set(c.fen);
    pos.tb_hits = 0;
    Move m = 0;
    ::testing::internal::CaptureStdout();
    const bool resolved = resolve_root(pos, m);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(resolved) << c.fen;
    const std::string hits = std::to_string(pos.tb_hits);
    const std::string pv = text_of(m);
    if (c.move) {
      EXPECT_EQ(pv, c.move);
    }
    const std::string expected =
        c.score ? "info multipv 1 depth 0 score cp " + std::to_string(c.score) + " tbhits " + hits +
                      " pv " + pv + "\n"
                : "info multipv 1 depth 0 score cp 0 tbhits " + hits + " pv " + pv + "\n";
    EXPECT_EQ(out, expected) << c.fen;
  }
}

TEST_F(BestMoveTest, ResolveRootLeavesKeysAndRepetitionHistory) {
  register_omni(MateInOneTable);
  Position& pos = set(MateInOne);
  const u64 key = pos.cur->key;
  pos.key_count = 3;
  pos.key_history[1] = 0x1234;
  Move m = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(resolve_root(pos, m));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(pos.cur->key, key);
  EXPECT_EQ(pos.key_count, 3u);
  EXPECT_EQ(pos.key_history[1], 0x1234u);
  EXPECT_EQ(pos.height, 0);
}

TEST_F(BestMoveTest, ResolveRootTrustsADistanceOnlyWhereTheFiftyMoveRuleAllowsIt) {
  // The mate must come by the hundredth ply of the counter (a mate on it
  // counts); the counter after the root move decides for a win.
  const std::string MateInTwo = "7k/8/6K1/8/8/8/8/1Q6 w 1\ndefault b 4\n";
  const std::string PawnResets =
      "7k/8/6K1/8/8/8/P7/1Q6 w 1\n7k/8/6K1/8/8/P7/8/1Q6 b 4\ndefault b 6\n";
  const std::string LostInTwo = "7k/8/6K1/8/8/8/8/1Q6 b 5\ndefault w 1\ndefault b 4\n";
  const struct {
    const char* fen;
    std::string table;
    bool answered;
  } cases[] = {
      {"7k/8/6K1/8/8/8/8/1Q6 w - - 99 150", MateInOneTable, true},
      {"7k/8/6K1/8/8/8/8/1Q6 w - - 97 150", MateInTwo, true},
      {"7k/8/6K1/8/8/8/8/1Q6 w - - 98 150", MateInTwo, false},
      {"7k/8/6K1/8/8/8/P7/1Q6 w - - 99 150", PawnResets, true},
      {"7k/8/6K1/8/8/8/8/1Q6 b - - 96 150", LostInTwo, true},
      {"7k/8/6K1/8/8/8/8/1Q6 b - - 97 150", LostInTwo, false},
      // a draw stays a draw whatever the counter
      {"8/8/8/8/8/8/8/K6k w - - 99 150", "", true},
  };
  for (const auto& c : cases) {
    register_omni(c.table);
    Position& pos = set(c.fen);
    Move m = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(resolve_root(pos, m), c.answered) << c.fen;
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.empty(), !c.answered) << c.fen << ": " << out;
  }
}

TEST_F(BestMoveTest, ARootLeftToTheSearchKeepsItsProbes) {
  // Only an answered root turns the probes off. A root the bitbases call won
  // or lost is searched with their draws alone: their wins would tie every move.
  const struct {
    const char* wdl;
    const char* omni;  // nullptr: nothing registered
    bool answered, use, draws_only;
  } cases[] = {
      {"default w 1\ndefault b -1\n", nullptr, false, true, true},
      {"default w 1\ndefault b -1\n", "7k/8/6K1/8/8/8/8/1Q6 w 1\n", false, true, true},
      {"default w 1\ndefault b -1\n", MateInOneTable, true, false, false},
      {"default w 0\ndefault b 0\n", nullptr, false, true, false},
      {"", nullptr, false, true, false},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.wdl) + " / " + (c.omni ? c.omni : "none");
    load_wdl(c.wdl);
    MaxWdlPieces = tb_max_wdl_pieces();
    if (c.omni)
      register_omni(c.omni);
    else
      tb_deregister_all_omni(1);
    Position& pos = set(MateInOne);
    Move m = 0;
    store_relaxed(TablebaseUse, u8(0));
    store_relaxed(WdlDrawsOnly, u8(1));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(resolve_root(pos, m), c.answered) << what;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(TablebaseUse, c.use ? 1 : 0) << what;
    if (!c.answered) {
      EXPECT_EQ(WdlDrawsOnly, c.draws_only ? 1 : 0) << what;
    }
  }
  MaxWdlPieces = 0;
  store_relaxed(WdlDrawsOnly, u8(0));
}

TEST_F(BestMoveTest, MainLineOfAWin) {
  register_omni(MateInOneTable);
  set(MateInOne);
  ::testing::internal::CaptureStdout();
  mainline_command(tp.pos);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "mainline (W): b1b8 \n");
}

TEST_F(BestMoveTest, MainLineOfALossRunsToMate) {
  register_omni("7k/6P1/8/8/8/8/8/K7 b 4\n6Q1/7k/8/8/8/8/8/K7 b 4\ndefault w 1\ndefault b 3\n");
  set(PawnCheck);
  ::testing::internal::CaptureStdout();
  mainline_command(tp.pos);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string prefix = "mainline (L1): h8h7 g7g8q h7h6 ";
  ASSERT_EQ(out.substr(0, prefix.size()), prefix) << out;
  // one more white move, then the line ends at the mate
  EXPECT_EQ(out.size(), prefix.size() + 5 + 1) << out;
  EXPECT_EQ(out.back(), '\n');
}

// Tables that contradict themselves: the walk stops and says why, instead of
// following them to the end of the stack.
TEST_F(BestMoveTest, MainLineStopsWhereTheTablesContradictThemselves) {
  const struct {
    const char *name, *table, *fen, *out;
  } cases[] = {
      {"every loss is mate in 2, for ever", "default w 1\ndefault b 5\n", MateInOne,
       "mainline (W): b1a1 h8g8 \n"
       "info string main line stopped after 2 moves: the distance does not fall by one\n"},
      // The white king steps to f8 and back, the black king to h7 and back,
      // with distances that fall as they should until the start comes again.
      {"the kings shuffle",
       "5K1k/8/8/8/8/8/P7/8 b 5\n8/5K1k/8/8/8/8/P7/8 b 4\n8/5K2/7k/8/8/P7/8/8 b 3\n"
       "default w 1\ndefault b 20\n",
       "7k/5K2/8/8/8/8/P7/8 w - - 0 1",
       "mainline (W): f7f8 h8h7 f8f7 h7h8 \n"
       "info string main line stopped after 4 moves: the position repeats\n"},
      // Black's only move leads to a draw with the queen still on the board.
      {"a lost line runs into a draw",
       "default w 1\ndefault b 5\n6k1/8/6K1/8/8/8/8/Q7 w 2\n6k1/8/6K1/8/8/8/Q7/8 b 2\n", MateInOne,
       "mainline (W): b1a1 h8g8 \n"
       "info string main line stopped after 2 moves: the result changes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    register_omni(c.table);
    set(c.fen);
    ::testing::internal::CaptureStdout();
    mainline_command(tp.pos);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
  }
}

TEST_F(BestMoveTest, MainLineOfADrawIsOneMoveWhateverTheStackHeld) {
  register_omni("");
  set("8/8/8/8/8/8/8/K6k w - - 0 1");
  // stale moves above the root, as a finished search leaves them
  for (int i = 1; i < 6; i++) tp.pos.cur[i].move = u16(make_move(A2, A3));
  ::testing::internal::CaptureStdout();
  mainline_command(tp.pos);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, 14), "mainline (D): ");
  EXPECT_EQ(out.size(), 14u + 5 + 1) << out;
}

TEST_F(BestMoveTest, MainLineFailsTwiceWithoutATable) {
  set("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  ::testing::internal::CaptureStdout();
  mainline_command(tp.pos);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "info string Failure in main_line\ninfo string Failure in main_line\n");
}
