// The real engine on eight threads over pipes: many short searches with the
// commands a GUI sends during and between them, and quit in mid-search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"

using vornath::testing::EngineProcess;

namespace {

// Drives one engine process per test through text commands and judges it only by the lines it
// prints, its exit code and the time it takes. Each test sets eight threads first; where it then
// sends isready, it reads up to readyok before going on. A search counts as finished once its
// bestmove has been read, and reading on to a later readyok shows whether a surplus bestmove
// followed.
bool starts(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

int count_bestmoves(const std::vector<std::string>& lines) {
  int n = 0;
  for (const auto& l : lines) n += starts(l, "bestmove");
  return n;
}

TEST(SmpProtocol, ThousandShortSearchesWithInterleavedCommands) {
  EngineProcess e;
  e.send("setoption name Threads value 8");
  e.send("isready");
  ASSERT_FALSE(e.read_until("readyok", 20000).empty());
  const char* positions[] = {
      "position startpos",
      "position startpos moves e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6",
      "position fen r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
      "position fen 8/5pk1/6p1/8/3R4/6P1/5PK1/1r6 b - - 0 1",
  };
  const int thread_counts[] = {8, 4, 2, 8, 7, 1, 8};
  int bestmoves = 0;
  for (int i = 0; i < 1000; ++i) {
    e.send(positions[i % 4]);
    // The cycles of four positions and five command patterns share no factor, so 20 searches pair
    // every position with every pattern.
    switch (i % 5) {
      case 0:
        e.send("go movetime 20");
        e.send("isready");
        break;
      case 1:
        e.send("go infinite");
        e.send("stop");
        break;
      case 2:
        e.send("go ponder movetime 20");
        e.send("ponderhit");
        break;
      case 3:
        e.send("go movetime 20");
        // True for i = 3, 43, 83 and so on, one in eight of this case's turns; the command goes
        // out before the bestmove is read.
        if (i % 40 == 3) e.send("ucinewgame");
        break;
      default:
        e.send("go wtime 2000 btime 2000 winc 20 binc 20 movestogo 40");
        e.send("stop");
        break;
    }
    auto lines = e.read_until("bestmove", 10000);
    ASSERT_FALSE(lines.empty()) << "no bestmove for search " << i;
    bestmoves++;
    // Here i % 5 is 4, so the search just read sent no isready of its own. A surplus bestmove from
    // an earlier search would end a later read too soon and surface in this one.
    if (i % 50 == 49) {
      e.send("setoption name Threads value " + std::to_string(thread_counts[(i / 50) % 7]));
      e.send("isready");
      lines = e.read_until("readyok", 20000);
      ASSERT_FALSE(lines.empty()) << "no readyok after search " << i;
      EXPECT_EQ(count_bestmoves(lines), 0) << "a second bestmove after search " << i;
    }
  }
  e.send("isready");
  auto tail = e.read_until("readyok", 20000);
  ASSERT_FALSE(tail.empty());
  EXPECT_EQ(count_bestmoves(tail), 0);
  EXPECT_EQ(bestmoves, 1000);
  e.send("quit");
  EXPECT_EQ(e.wait_exit(10000), 0);
}

TEST(SmpProtocol, NodeLimitHoldsOnEightThreads) {
  // Each thread counts on its own records; the budget is their sum.
  EngineProcess e;
  e.send("setoption name Threads value 8");
  for (long long limit : {300000LL, 3000000LL}) {
    e.send("position startpos");
    e.send("go nodes " + std::to_string(limit));
    auto lines = e.read_until("bestmove", 60000);
    // The size is unsigned, so with fewer than two lines the index below would wrap.
    ASSERT_GE(lines.size(), 2u);
    const std::string& last = lines[lines.size() - 2];
    const size_t at = last.find(" nodes ");
    ASSERT_NE(at, std::string::npos) << last;
    const long long nodes = std::stoll(last.substr(at + 7));
    EXPECT_GE(nodes, limit);
    // Five percent over is allowed: 315000 nodes for the limit of 300000.
    EXPECT_LE(nodes, limit + limit / 20) << "threads ran on past the budget";
  }
}

TEST(SmpProtocol, QuitDuringAnEightThreadSearchExitsAtOnce) {
  EngineProcess e;
  e.send("setoption name Threads value 8");
  e.send("isready");
  ASSERT_FALSE(e.read_until("readyok", 20000).empty());
  e.send("position startpos");
  e.send("go infinite");
  // Waiting for this depth ensures that quit arrives while the search is running.
  ASSERT_FALSE(e.read_until("info depth 10", 20000).empty());
  const long sent = e.elapsed_ms();
  e.send("quit");
  // The wait is longer than the half second allowed, so a slow exit still yields its code and
  // fails only the time check.
  EXPECT_EQ(e.wait_exit(5000), 0);
  // half a second, as a GUI allows; the sanitizer build's exit scan of the
  // heap takes part of it on a busy machine
  EXPECT_LE(e.elapsed_ms() - sent, 500);
}

}  // namespace
