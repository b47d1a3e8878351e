// The evaluation's bitbase probe through the bound library, and the cost of
// probes answered from the result cache (a speed check run by hand:
// vornath_tests --gtest_also_run_disabled_tests --gtest_filter='EvalProbeTest.*Speed').
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "eval/evaluate.h"
#include "memory/hash_tables.h"
#include "shell/options.h"
#include "tablebase/tablebase.h"
#include "tablebase/tb_support.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// Loads small bitbase tables into the fake library, evaluates a position and reads the verdict
// from the current ply's state. A nonzero eval_complete means the table answered, and scores near
// 20000 tell a table win or loss from an ordinary rook-up evaluation. The limits and switches that
// gate the probe are shared between tests, so each test sets MaxWdlPieces after loading, and
// teardown zeroes it before the base class cleans up.
class EvalProbeTest : public TablebaseTest {
 protected:
  void TearDown() override {
    MaxWdlPieces = 0;
    TablebaseTest::TearDown();
  }
  // The reference points into the position's own state, so callers read it before setting up
  // another position.
  PlyState& evaluated(const char* fen) {
    Position& pos = set(fen);
    evaluate(pos, EvalNoLow, EvalNoHigh, 0, 10);
    return *pos.cur;
  }
};

}  // namespace

TEST_F(EvalProbeTest, ABitbaseAnswerIsADefiniteEvaluation) {
  // The third board is really won for White but listed as a draw, so a score of 0 can only come
  // from the table.
  load_wdl("4k3/8/8/8/8/8/8/R3K3 w 1\n4k3/8/8/8/8/8/8/R3K3 b -1\n4k3/8/8/8/8/8/8/4K2R w 0\n");
  MaxWdlPieces = tb_max_wdl_pieces();
  const struct {
    const char* fen;
    int sign;
  } cases[] = {{"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1},
               {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", -1},
               {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", 0}};
  for (const auto& c : cases) {
    const PlyState& st = evaluated(c.fen);
    EXPECT_EQ(st.eval_complete, 1) << c.fen;
    EXPECT_EQ(st.eval_stage, 1) << c.fen;
    EXPECT_EQ(st.positional, 0) << c.fen;
    if (c.sign == 0) {
      EXPECT_EQ(st.eval, 0) << c.fen;
    } else {
      // Values and scores are from the mover's side: White has the rook in both boards, yet Black
      // to move gives -1. Multiplying by the sign lets one bound serve both.
      EXPECT_GT(c.sign * st.eval, 20000 - 1000) << c.fen;  // 21000 - 128 x 3 men, +- material
    }
  }
}

// The defaults would answer either side, so an incomplete evaluation here means a gate stopped the
// probe.
TEST_F(EvalProbeTest, NoProbeWithoutUseOrBeyondTheMaximumMen) {
  load_wdl("default w 1\ndefault b 1\n");
  MaxWdlPieces = tb_max_wdl_pieces();
  store_relaxed(TablebaseUse, u8(0));
  EXPECT_EQ(evaluated("4k3/8/8/8/8/8/8/R3K3 w - - 0 1").eval_complete, 0);
  store_relaxed(TablebaseUse, u8(1));
  // Two kings and a rook make three men, one over this limit.
  MaxWdlPieces = 2;
  EXPECT_EQ(evaluated("4k3/8/8/8/8/8/8/R3K3 w - - 0 1").eval_complete, 0);
  EXPECT_EQ(fake_probe_calls(), 0);
}

TEST_F(EvalProbeTest, TheEvaluationForgetsTablesThatAreGone) {
  // the evaluation cache keeps a bitbase verdict as a plain score
  for (const bool rebind : {false, true}) {
    load_wdl("default w 1\ndefault b -1\n");
    MaxWdlPieces = tb_max_wdl_pieces();
    // Makes sure the verdict was really stored before the tables go, otherwise the second
    // evaluation would prove nothing.
    ASSERT_EQ(evaluated("4k3/8/8/8/8/8/8/R3K3 w - - 0 1").eval_complete, 1);
    ::testing::internal::CaptureStdout();
    if (rebind)
      ASSERT_TRUE(bind_tablebase_library(VORNATH_FAKE_TABLEBASE));
    else
      tb_unload_all_wdl(1);
    ::testing::internal::GetCapturedStdout();
    MaxWdlPieces = tb_max_wdl_pieces();
    const PlyState& st = evaluated("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(st.eval_complete, 0) << rebind;
    EXPECT_LT(st.eval, 15000) << rebind;
  }
}

TEST_F(EvalProbeTest, WhatABitbaseAnswerMayDecide) {
  // A count of 100 is a draw unless it is mate, which the search decides;
  // with draws alone allowed, wins and losses are evaluated as without tables.
  load_wdl("default w 1\ndefault b 0\n");
  MaxWdlPieces = tb_max_wdl_pieces();
  const struct {
    const char* fen;
    bool draws_only, complete;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w - - 99 120", false, true},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 100 120", false, false},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", true, false},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", true, true},
  };
  for (const auto& c : cases) {
    // The first three cases share board and side to move, so a score left by one could answer the
    // next.
    ClearEvalHash();
    store_relaxed(WdlDrawsOnly, u8(c.draws_only));
    const PlyState& st = evaluated(c.fen);
    EXPECT_EQ(st.eval_complete, c.complete ? 1 : 0) << c.fen << " " << c.draws_only;
    if (!c.complete) {
      EXPECT_LT(st.eval, 15000) << c.fen;
    }
  }
  store_relaxed(WdlDrawsOnly, u8(0));
}

TEST_F(EvalProbeTest, DISABLED_CachedProbeSpeed) {
  load_wdl("default w 1\ndefault b -1\n");
  Position& pos = set("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  int r = 0;
  // Fills the result cache, so the loop below times hits only.
  ASSERT_TRUE(wdl_probe(pos, r, false, false));
  constexpr int N = 10'000'000;
  const auto t0 = std::chrono::steady_clock::now();
  long sum = 0;
  for (int i = 0; i < N; i++) {
    wdl_probe(pos, r, false, false);
    sum += r;
  }
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / N;
  std::printf("cached wdl probe: %.1f ns (%ld)\n", ns, sum);
  tb_unload_all_wdl(1);
  // Cached results would otherwise keep answering after the unload.
  ClearWdlHash();
  const auto t1 = std::chrono::steady_clock::now();
  // Adds the return value, not r: if every probe misses, the second printed total equals the
  // first.
  for (int i = 0; i < N; i++) sum += wdl_probe(pos, r, false, false);
  const double miss =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t1).count() / N;
  std::printf("probe with nothing loaded: %.1f ns (%ld)\n", miss, sum);
}
