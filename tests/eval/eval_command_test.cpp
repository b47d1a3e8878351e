// The `eval` console command over pipes: it prints the static evaluation of
// the root position and leaves the caches a later search reads unchanged.
#include <gtest/gtest.h>

#include <string>

#include "eval/eval_fixture.h"
#include "eval/evaluate.h"
#include "support/engine_process.h"

using namespace vornath;
using namespace vornath::testing;

TEST(EvalCommand, PrintsTheStaticEvaluation) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 4 4",
      "8/8/8/4b3/7p/8/k7/7K w - - 0 1",
      "4k3/8/8/8/8/8/2QQ4/4K3 b - - 60 1",
  };
  EngineProcess engine;
  for (const char* fen : fens) {
    TestPosition tp;
    ASSERT_TRUE(tp.set(fen));
    const int expected = evaluate_uncached(tp.pos);
    engine.send(std::string("position fen ") + fen);
    // twice: the first call must not leave a cached value behind that changes the second
    for (int i = 0; i < 2; i++) {
      engine.send("eval");
      const auto lines = engine.read_until("eval ");
      ASSERT_FALSE(lines.empty()) << fen;
      EXPECT_EQ(lines.back(), "eval " + std::to_string(expected)) << fen;
    }
  }
  // after moves, from the side to move's view
  engine.send("position startpos moves e2e4");
  engine.send("eval");
  TestPosition tp;
  ASSERT_TRUE(tp.set("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
  const auto lines = engine.read_until("eval ");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "eval " + std::to_string(evaluate_uncached(tp.pos)));
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}


