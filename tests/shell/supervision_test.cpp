// Commands while a search runs, over pipes: what acts at once, what waits for
// the bestmove and in which order, quit during a search or a benchmark, and
// the end of input.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_process.h"
#include "support/protocol_lines.h"

using namespace vornath::testing;

namespace {

const std::set<std::string> StartMoves = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                          "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                          "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};

// White king a1 in check from the rook on h1: only a1a2 and a1b2 are legal.
constexpr const char* KingInCheck = "position fen 7k/8/8/8/8/8/8/K6r w - - 0 1";
const std::set<std::string> KingMoves = {"a1a2", "a1b2"};

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The bestmoves of the next `n` searches, in order ("" for one that never came).
std::vector<std::string> bestmoves(EngineProcess& e, int n, int timeout_ms = 20000) {
  std::vector<std::string> moves;
  for (int i = 0; i < n; ++i) moves.push_back(bestmove_of(e.read_until("bestmove", timeout_ms)));
  return moves;
}

TEST(Supervision, PositionSentDuringASearchIsPlayedByTheNextGo) {
  EngineProcess e;
  ASSERT_TRUE(ready(e));
  e.send("go infinite");
  pause_ms(200);
  e.send(KingInCheck);
  e.send("stop");
  e.send("go depth 5");
  std::vector<std::string> moves = bestmoves(e, 2);
  EXPECT_TRUE(StartMoves.count(moves[0])) << moves[0];
  EXPECT_TRUE(KingMoves.count(moves[1])) << moves[1];
}

TEST(Supervision, SetoptionSentDuringASearchTakesEffectBeforeTheNextGo) {
  EngineProcess e;
  ASSERT_TRUE(ready(e));
  e.send("go infinite");
  pause_ms(200);
  e.send("setoption name MultiPV value 3");
  e.send("stop");
  e.read_until("bestmove", 5000);
  e.send("go depth 4");
  std::vector<std::string> lines = e.read_until("bestmove", 20000);
  ASSERT_FALSE(lines.empty());
  std::set<long long> numbers;
  for (const std::string& l : lines)
    if (starts(l, "info multipv") && field(l, "depth") == 4) numbers.insert(field(l, "multipv"));
  EXPECT_EQ(numbers, (std::set<long long>{1, 2, 3}));
}

// ucinewgame stops the search at once, but its reset keeps its place among
// the lines that wait: after a position sent before it, before one sent after.
TEST(Supervision, UcinewgameDuringASearchKeepsItsPlaceInTheQueue) {
  struct Case {
    std::vector<std::string> during;
    const std::set<std::string>& answers;
  } cases[] = {
      {{KingInCheck, "ucinewgame", "go depth 3"}, StartMoves},
      {{"ucinewgame", KingInCheck, "go depth 3"}, KingMoves},
  };
  for (const Case& c : cases) {
    EngineProcess e;
    ASSERT_TRUE(ready(e));
    e.send("go infinite");
    pause_ms(200);
    for (const std::string& line : c.during) e.send(line);
    std::vector<std::string> moves = bestmoves(e, 2);
    EXPECT_TRUE(StartMoves.count(moves[0])) << moves[0];
    EXPECT_TRUE(c.answers.count(moves[1])) << c.during[0] << ": " << moves[1];
  }
}

// A go that arrives while another search ends starts its own search later:
// every go gets one bestmove, and the engine keeps answering.
TEST(Supervision, EveryGoGetsOneBestmove) {
  EngineProcess e;
  ASSERT_TRUE(ready(e));
  std::mt19937 rng(14);
  constexpr int Rounds = 60;
  int answered = 0;
  for (int i = 0; i < Rounds; ++i) {
    e.send("go depth 2");
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    e.send("go depth 2");
    if (i % 30 == 29) {
      e.send("isready");
      std::vector<std::string> lines = e.read_until("readyok", 10000);
      ASSERT_FALSE(lines.empty()) << "no readyok in round " << i;
      answered += count_starting(lines, "bestmove");
    }
  }
  for (; answered < 2 * Rounds; ++answered)
    if (e.read_until("bestmove", 20000).empty()) break;
  EXPECT_EQ(answered, 2 * Rounds);
  ASSERT_TRUE(ready(e));
  std::string extra;
  EXPECT_FALSE(e.read_line(extra, 300)) << extra;
}

TEST(Supervision, FloodDuringASearchDropsTheOldestLinesAndSaysSo) {
  EngineProcess e;
  ASSERT_TRUE(ready(e));
  e.send("go infinite");
  pause_ms(100);
  std::string flood;
  for (int i = 0; i < 4100; ++i) flood += "xyzzy " + std::to_string(i) + "\n";
  e.send_raw(flood + "isready\n");
  // isready still goes before all that waits
  std::vector<std::string> lines = e.read_until("readyok", 20000);
  ASSERT_FALSE(lines.empty());
  e.send("stop");
  std::vector<std::string> rest = e.read_until("bestmove", 20000);
  ASSERT_FALSE(rest.empty());
  lines.insert(lines.end(), rest.begin(), rest.end());
  std::vector<std::string> dropped;
  for (const std::string& l : lines)
    if (starts(l, "info string command queue full")) dropped.push_back(l);
  ASSERT_EQ(dropped.size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(dropped[i],
              "info string command queue full, oldest line dropped: xyzzy " + std::to_string(i));
  EXPECT_TRUE(ready(e));
}

// quit stops whatever runs, lets it finish its output, and exits with 0.
TEST(Supervision, QuitStopsWhatRunsAndExitsWithZero) {
  struct Case {
    const char* command;
    int wait_ms;
  } cases[] = {
      {"go infinite", 300},
      {"go movetime 30000", 300},
      {"go ponder wtime 60000 btime 60000", 300},
      {"benchmark", 200},
      {"benchmark", 700},
      {"benchmark", 1300},
      {"benchmark go depth 30", 300},
  };
  for (const Case& c : cases) {
    EngineProcess e;
    ASSERT_TRUE(ready(e));
    e.send(c.command);
    pause_ms(c.wait_ms);
    long sent = e.elapsed_ms();
    e.send("quit");
    std::vector<std::string> lines = read_to_end(e, 10000);
    EXPECT_EQ(e.wait_exit(10000), 0) << c.command;
    EXPECT_LT(e.elapsed_ms() - sent, 3000) << c.command;
    // one bestmove per search begun; a benchmark cut short prints no totals
    int searches = starts(c.command, "benchmark") ? count_starting(lines, "Position ") : 1;
    EXPECT_EQ(count_starting(lines, "bestmove"), searches) << c.command;
    EXPECT_EQ(count_starting(lines, "Total"), 0) << c.command;
  }
}

// A job with a limit still ends at its limit after the end of input, prints
// its result, and the engine exits.
TEST(Supervision, EndOfInputLetsLimitedWorkFinish) {
  struct Case {
    std::vector<std::string> lines;
    int bestmoves;
    const char* result;  // a line that must come once, by its start, or null
    int depth;           // deepest PV line, when not 0
    int min_ms;          // not answered before
  } cases[] = {
      {{"position startpos", "go depth 9"}, 1, nullptr, 9, 0},
      {{"go movetime 700"}, 1, nullptr, 0, 690},
      {{"go nodes 30000"}, 1, nullptr, 0, 0},
      {{"go depth 3", "go depth 4"}, 2, nullptr, 4, 0},
      {{"benchmark depth 2"}, 16, "Total NPS: ", 2, 0},
  };
  for (const Case& c : cases) {
    EngineProcess e;
    ASSERT_TRUE(ready(e));
    long sent = e.elapsed_ms();
    for (const std::string& line : c.lines) e.send(line);
    e.close_input();
    std::vector<std::string> lines = read_to_end(e, 60000);
    const std::string& what = c.lines.back();
    EXPECT_EQ(e.wait_exit(10000), 0) << what;
    EXPECT_GE(e.elapsed_ms() - sent, c.min_ms) << what;
    EXPECT_EQ(count_starting(lines, "bestmove"), c.bestmoves) << what;
    if (c.result) {
      EXPECT_EQ(count_starting(lines, c.result), 1) << what;
    }
    long long deepest = 0;
    for (const std::string& l : lines)
      if (starts(l, "info multipv")) deepest = std::max(deepest, field(l, "depth"));
    if (c.depth) {
      EXPECT_EQ(deepest, c.depth) << what;
    }
  }
}

// A search that only a stop or a ponderhit ends is stopped at once when the
// input ends: nobody is left to send either.
TEST(Supervision, EndOfInputStopsAnOpenEndedSearch) {
  struct Case {
    std::vector<std::string> lines;
    int searches;
  } cases[] = {
      {{"go infinite"}, 1},
      {{"go ponder wtime 60000 btime 60000"}, 1},
      // kings only: the search ends by itself and holds its bestmove
      {{"position fen 8/8/8/4k3/8/8/8/4K3 w - - 0 1", "go infinite"}, 1},
      // the second go waits in the queue and starts after the input has ended
      {{"go movetime 1000", "go infinite"}, 2},
  };
  for (const Case& c : cases) {
    EngineProcess e;
    ASSERT_TRUE(ready(e));
    for (const std::string& line : c.lines) e.send(line);
    pause_ms(300);
    long closed = e.elapsed_ms();
    e.close_input();
    std::vector<std::string> lines = read_to_end(e, 10000);
    EXPECT_EQ(e.wait_exit(10000), 0) << c.lines.back();
    EXPECT_LT(e.elapsed_ms() - closed, 3000) << c.lines.back();
    EXPECT_EQ(count_starting(lines, "bestmove"), c.searches) << c.lines.back();
  }
}

}  // namespace
