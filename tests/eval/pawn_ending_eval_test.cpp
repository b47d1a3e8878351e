// The pawn-ending rules as the evaluation applies them: real positions from
// FEN through `evaluate`.
#include <gtest/gtest.h>

#include "eval/eval_fixture.h"
#include "eval/evaluate.h"

using namespace vornath;
using vornath::testing::PrivateCaches;
using vornath::testing::TestPosition;

namespace {

int eval_of(const char* fen) {
  PrivateCaches caches;
  TestPosition t;
  EXPECT_TRUE(t.set(fen)) << fen;
  evaluate(t.pos, -0x7FFF0000, 0x7FFF0000, 0, 0);
  EXPECT_EQ(t.pos.cur->eval_stage, 1) << fen;
  EXPECT_EQ(t.pos.cur->positional, 0) << fen;
  return t.pos.cur->eval;
}

}  // namespace

// Side to move's view; a draw is stored as 1 for the side to move.
TEST(PawnEndingEval, Examples) {
  struct Case {
    const char* fen;
    int eval;
  };
  const Case cases[] = {
      // king and pawn against king: 250 + 75 * rank + the endgame psq sum
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 585},
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -585},
      {"4k3/8/3KP3/8/8/8/8/8 w - - 0 1", 661},
      {"4k3/8/3KP3/8/8/8/8/8 b - - 0 1", 1},
      {"8/8/8/8/4p3/4k3/8/4K3 b - - 0 1", 585},
      {"8/8/8/8/8/3kp3/8/4K3 w - - 0 1", 1},
      // rook pawn with the defender in the corner
      {"k7/8/1K6/P7/8/8/8/8 w - - 0 1", 1},
      {"8/8/8/8/p7/1k6/8/K7 b - - 0 1", 1},
      // bare kings
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1},
      // b6 against b7 with two white pawns
      {"k7/1p6/1P6/1P6/8/8/2K5/8 w - - 0 1", 1},
      // stalemate of the side to move
      {"7k/5K2/6P1/p7/P7/8/8/8 b - - 0 1", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(eval_of(c.fen), c.eval) << c.fen;
}

TEST(PawnEndingEval, ColourMirror) {
  const char* fens[] = {
      "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1",      "4k3/8/3KP3/8/8/8/8/8 b - - 0 1",
      "8/pp3k2/8/2P5/5K2/8/6PP/8 w - - 0 1",  "8/pp3k2/8/2P5/5K2/8/6PP/8 b - - 0 1",
      "8/7p/8/8/4P3/8/7P/k5K1 b - - 0 1",     "8/8/8/8/4P3/8/p6P/4k1K1 w - - 0 1",
      "8/5pk1/6p1/3P4/2P5/1K6/8/8 w - - 0 1", "2k5/8/1p6/pP6/P7/8/5K2/8 b - - 0 1",
  };
  for (const char* fen : fens)
    EXPECT_EQ(eval_of(fen), eval_of(vornath::testing::flip_fen(fen).c_str())) << fen;
}
