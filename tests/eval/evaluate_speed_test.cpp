// Evaluation speed on a fixed set of positions. Runs only when VORNATH_BENCH
// is set (it is a measurement, not a check CI can rely on):
//   VORNATH_BENCH=1 ./vornath_tests --gtest_filter='EvaluateSpeed*'
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "board/make.h"
#include "board/movegen.h"
#include "eval/caches.h"
#include "eval/eval_fixture.h"
#include "eval/evaluate.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

struct Child {
  int parent;
  Move move;
};

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

TEST(EvaluateSpeed, FullCachedAndLazy) {
  if (!std::getenv("VORNATH_BENCH")) GTEST_SKIP() << "set VORNATH_BENCH to measure";
  PrivateCaches caches(1 << 16, 1 << 18);
  const auto fens = read_fens(std::string(VORNATH_TEST_DATA) + "/openings.epd");
  std::vector<TestPosition> positions(fens.size());
  for (size_t i = 0; i < fens.size(); i++) ASSERT_TRUE(positions[i].set(fens[i]));

  // Full evaluations: no evaluation cache, warm pawn hash (as in a search).
  u64* const table = EvalHashTable;
  EvalHashTable = nullptr;
  for (auto& tp : positions) evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
  const int rounds = 500;
  long long sum = 0;
  auto t = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; r++)
    for (auto& tp : positions) {
      evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
      sum += tp.pos.cur->eval;
    }
  const double full = rounds * positions.size() / seconds_since(t);

  // Full evaluations that also compute their pawn entry.
  void* const pawn_table = PawnHashTable;
  PawnHashTable = nullptr;
  t = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds / 5; r++)
    for (auto& tp : positions) {
      evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
      sum += tp.pos.cur->eval;
    }
  const double no_pawn_hash = rounds / 5 * positions.size() / seconds_since(t);
  PawnHashTable = pawn_table;

  // Cache hits.
  EvalHashTable = table;
  for (auto& tp : positions) evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
  t = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; r++)
    for (auto& tp : positions) {
      evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
      sum += tp.pos.cur->eval;
    }
  const double cached = rounds * positions.size() / seconds_since(t);

  // Lazy exits: every move of every position, evaluated with a window far
  // from the score, without cache.
  EvalHashTable = nullptr;
  long long lazy_calls = 0, lazy_exits = 0;
  double lazy_time = 0;
  for (auto& tp : positions) {
    Move list[MoveListSize];
    Move* end = gen_ordinary(tp.pos, gen_captures(tp.pos, list, ~0ULL));
    t = std::chrono::steady_clock::now();
    for (int r = 0; r < 20; r++)
      for (Move* m = list; m < end; m++) {
        make(tp.pos, *m);
        evaluate(tp.pos, 3000, 3010, u16(*m), 0);
        lazy_exits += tp.pos.cur->eval_stage != 0;
        lazy_calls++;
        unmake(tp.pos, *m);
      }
    lazy_time += seconds_since(t);
    evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
  }
  EvalHashTable = table;
  std::printf("full evaluations: %.0f per second\n", full);
  std::printf("full evaluations without pawn hash: %.0f per second\n", no_pawn_hash);
  std::printf("cache hits:       %.0f per second\n", cached);
  std::printf("lazy exits:       %.0f per second (make + evaluate + unmake, %lld of %lld lazy)\n",
              lazy_calls / lazy_time, lazy_exits, lazy_calls);
  std::printf("(checksum %lld)\n", sum);
}


