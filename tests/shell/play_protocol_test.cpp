// Playing over pipes: go limits, holding bestmove, commands during a search,
// multi-PV, searchmoves, mates, Chess960 castling text.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "shell/bench.h"
#include "support/engine_process.h"
#include "support/protocol_lines.h"

using namespace vornath::testing;

namespace {

constexpr const char* KingsOnly = "position fen 8/8/8/4k3/8/8/8/4K3 w - - 0 1";

void sync(EngineProcess& e) {
  e.send("isready");
  ASSERT_FALSE(e.read_until("readyok", 10000).empty()) << "no readyok";
}

// Nothing that starts with `prefix` arrives within `ms`.
void expect_silence(EngineProcess& e, const std::string& prefix, int ms) {
  std::string line;
  long until = e.elapsed_ms() + ms;
  while (e.elapsed_ms() < until) {
    if (!e.read_line(line, int(std::max(1L, until - e.elapsed_ms())))) continue;
    EXPECT_FALSE(starts(line, prefix)) << "too early: " << line;
  }
}

const std::set<std::string> StartMoves = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3",
                                          "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4",
                                          "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};

TEST(PlayProtocol, MovetimeAnswersOnTime) {
  EngineProcess e;
  sync(e);
  e.send("position startpos moves e2e4 e7e5");
  long sent = e.elapsed_ms();
  e.send("go movetime 1000");
  auto lines = e.read_until("bestmove", 5000);
  long took = e.elapsed_ms() - sent;
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(bestmove_of(lines), "0000");
  // never early; late only by what a busy machine adds
  EXPECT_GE(took, 990);
  EXPECT_LE(took, 2500);
}

TEST(PlayProtocol, DepthLimitStopsAfterThatIteration) {
  EngineProcess e;
  sync(e);
  e.send("position startpos");
  e.send("go depth 5");
  auto lines = e.read_until("bestmove", 20000);
  ASSERT_FALSE(lines.empty());
  int deepest = 0;
  for (const auto& l : lines)
    if (starts(l, "info multipv")) deepest = std::max<int>(deepest, int(field(l, "depth")));
  EXPECT_EQ(deepest, 5);
  EXPECT_TRUE(StartMoves.count(bestmove_of(lines))) << lines.back();
  for (const auto& l : lines) EXPECT_NE(l, "info depth 6");
}

TEST(PlayProtocol, InfiniteHoldsBestmoveUntilStop) {
  EngineProcess e;
  sync(e);
  // Kings only: every iteration is over at once, then the engine must wait.
  e.send(KingsOnly);
  e.send("go infinite");
  expect_silence(e, "bestmove", 700);
  e.send("stop");
  auto lines = e.read_until("bestmove", 1000);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(bestmove_of(lines), "0000");
}

TEST(PlayProtocol, InfiniteSearchStopsOnRequest) {
  EngineProcess e;
  sync(e);
  e.send("position startpos");
  e.send("go infinite");
  expect_silence(e, "bestmove", 1000);
  long sent = e.elapsed_ms();
  e.send("stop");
  auto lines = e.read_until("bestmove", 5000);
  ASSERT_FALSE(lines.empty());
  EXPECT_LT(e.elapsed_ms() - sent, 2000);
  EXPECT_TRUE(StartMoves.count(bestmove_of(lines)));
}

TEST(PlayProtocol, PonderHoldsBestmoveUntilPonderhit) {
  EngineProcess e;
  sync(e);
  e.send(KingsOnly);
  e.send("go ponder wtime 10000 btime 10000");
  expect_silence(e, "bestmove", 700);
  e.send("ponderhit");
  auto lines = e.read_until("bestmove", 1000);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(bestmove_of(lines), "0000");
}

TEST(PlayProtocol, PonderhitTurnsPonderingIntoATimedSearch) {
  EngineProcess e;
  sync(e);
  e.send("position startpos moves e2e4");
  e.send("go ponder wtime 2000 btime 2000");
  expect_silence(e, "bestmove", 800);
  long sent = e.elapsed_ms();
  e.send("ponderhit");
  // Pondering does not count against the hard limit of 2000 / 4 ms; a
  // ponderhit that was not taken would leave the search pondering for ever.
  auto lines = e.read_until("bestmove", 5000);
  ASSERT_FALSE(lines.empty());
  EXPECT_LT(e.elapsed_ms() - sent, 2500);
  e.send("go ponder wtime 2000 btime 2000");
  expect_silence(e, "bestmove", 300);
  e.send("stop");
  EXPECT_FALSE(e.read_until("bestmove", 1000).empty());
}

TEST(PlayProtocol, IsreadyIsAnsweredDuringASearch) {
  EngineProcess e;
  sync(e);
  e.send("position startpos");
  e.send("go infinite");
  expect_silence(e, "bestmove", 300);
  long sent = e.elapsed_ms();
  e.send("isready");
  auto lines = e.read_until("readyok", 5000);
  ASSERT_FALSE(lines.empty());
  // at once means long before the search could end: it never ends by itself
  EXPECT_LT(e.elapsed_ms() - sent, 2000);
  for (const auto& l : lines) EXPECT_FALSE(starts(l, "bestmove"));
  e.send("stop");
  EXPECT_FALSE(e.read_until("bestmove", 1000).empty());
}

TEST(PlayProtocol, QuitDuringASearchExitsAfterBestmove) {
  EngineProcess e;
  sync(e);
  e.send("position startpos");
  e.send("go movetime 20000");
  expect_silence(e, "bestmove", 300);
  e.send("quit");
  auto lines = e.read_until("bestmove", 1000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(e.wait_exit(2000), 0);
}

TEST(PlayProtocol, UcinewgameDuringASearchResetsToTheStartPosition) {
  EngineProcess e;
  sync(e);
  e.send("position fen 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
  e.send("go infinite");
  expect_silence(e, "bestmove", 300);
  e.send("ucinewgame");
  auto lines = e.read_until("bestmove", 1000);
  ASSERT_FALSE(lines.empty());
  EXPECT_FALSE(StartMoves.count(bestmove_of(lines)));
  sync(e);
  e.send("go depth 2");
  lines = e.read_until("bestmove", 5000);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(StartMoves.count(bestmove_of(lines))) << lines.back();
}

TEST(PlayProtocol, MultiPvPrintsEveryLineAtEveryDepth) {
  EngineProcess e;
  sync(e);
  e.send("setoption name MultiPV value 3");
  e.send("position startpos");
  e.send("go depth 6");
  auto lines = e.read_until("bestmove", 30000);
  ASSERT_FALSE(lines.empty());
  for (int depth = 1; depth <= 6; ++depth) {
    std::set<std::string> moves;
    std::set<long long> numbers;
    for (const auto& l : lines)
      if (starts(l, "info multipv") && field(l, "depth") == depth) {
        numbers.insert(field(l, "multipv"));
        moves.insert(word_after(l, " pv"));
      }
    EXPECT_EQ(numbers, (std::set<long long>{1, 2, 3})) << "depth " << depth;
    EXPECT_GE(moves.size(), 3u) << "depth " << depth;
  }
}

TEST(PlayProtocol, SearchmovesRestrictsAnalysis) {
  EngineProcess e;
  sync(e);
  e.send("position startpos");
  e.send("go depth 6 searchmoves a2a3 h2h3");
  auto lines = e.read_until("bestmove", 20000);
  ASSERT_FALSE(lines.empty());
  std::string best = bestmove_of(lines);
  EXPECT_TRUE(best == "a2a3" || best == "h2h3") << best;
  for (const auto& l : lines)
    if (starts(l, "info multipv")) {
      std::string first = word_after(l, " pv");
      EXPECT_TRUE(first == "a2a3" || first == "h2h3") << l;
    }
}

TEST(PlayProtocol, NoMovesAnswersTheNullMoveAtOnce) {
  struct Case {
    const char* fen;
    const char* what;
    const char* score;  // the line just before the null move
  } cases[] = {
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "checkmated",
       "info depth 0 score mate 0"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "stalemated", "info depth 0 score cp 0"},
  };
  for (const Case& c : cases) {
    EngineProcess e;
    sync(e);
    e.send(std::string("position fen ") + c.fen);
    long sent = e.elapsed_ms();
    e.send("go wtime 10000 btime 10000");
    auto lines = e.read_until("bestmove", 2000);
    ASSERT_GE(lines.size(), 2u) << c.what;
    EXPECT_EQ(lines.back(), "bestmove 0000") << c.what;
    EXPECT_EQ(lines[lines.size() - 2], c.score) << c.what;
    EXPECT_EQ(count_starting(lines, "info depth 0 score"), 1) << c.what;
    EXPECT_LT(e.elapsed_ms() - sent, 1500) << c.what;
  }
  // a search-move list with no legal move is no mate and no stalemate
  EngineProcess e;
  sync(e);
  e.send("position startpos");
  e.send("go depth 3 searchmoves e2e5");
  auto lines = e.read_until("bestmove", 2000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove 0000");
  EXPECT_EQ(count_starting(lines, "info depth 0 score"), 0);
}

TEST(PlayProtocol, InvalidPositionAnswersTheNullMove) {
  EngineProcess e;
  sync(e);
  e.send("position fen 8/8/8/8/8/8/8/8 w - - 0 1");
  e.send("go depth 3");
  auto lines = e.read_until("bestmove", 2000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "bestmove 0000");
}

TEST(PlayProtocol, UnknownGoTokenIsReportedAndIgnored) {
  EngineProcess e;
  sync(e);
  e.send("position startpos");
  e.send("go depth 2 wobble");
  auto lines = e.read_until("bestmove", 5000);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(starts(lines.front(), "info string")) << lines.front();
  EXPECT_TRUE(StartMoves.count(bestmove_of(lines)));
}

TEST(PlayProtocol, MateScoresAreInMoves) {
  struct Case {
    const char* fen;
    const char* score;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "mate 1"},
      {"7k/8/6K1/8/8/8/8/R7 b - - 0 1", "mate -1"},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "mate 2"},
      {"k7/8/2K5/8/8/8/8/7R w - - 0 1", "mate 2"},
  };
  for (const Case& c : cases) {
    EngineProcess e;
    sync(e);
    e.send(std::string("position fen ") + c.fen);
    e.send("go depth 8");
    auto lines = e.read_until("bestmove", 20000);
    ASSERT_GE(lines.size(), 2u) << c.fen;
    const std::string& last = lines[lines.size() - 2];
    EXPECT_NE(last.find(std::string(" score ") + c.score + " "), std::string::npos) << last;
  }
}

// The search stops itself at the node limit: within a few nodes of it, and
// with one thread the same count and move in every run.
TEST(PlayProtocol, NodeLimitIsExactAndRepeatable) {
  struct Result {
    long long nodes;
    std::string move;
  };
  auto run = [](const char* fen, long long limit) {
    EngineProcess e;
    e.send("setoption name Threads value 1");  // the one repeatable count
    sync(e);
    e.send(std::string("position fen ") + fen);
    e.send("go nodes " + std::to_string(limit));
    auto lines = e.read_until("bestmove", 20000);
    if (lines.size() < 2) return Result{-1, ""};
    return Result{field(lines[lines.size() - 2], "nodes"), bestmove_of(lines)};
  };
  const long long limit = 20000;
  for (int i = 0; i < 10; ++i) {
    const char* fen = vornath::BenchmarkPositions[i];
    SCOPED_TRACE(fen);
    const Result first = run(fen, limit), second = run(fen, limit);
    EXPECT_GE(first.nodes, limit);
    EXPECT_LE(first.nodes, limit + limit / 100);
    EXPECT_EQ(second.nodes, first.nodes);
    EXPECT_EQ(second.move, first.move);
  }
}

// A limit spent before the first root move is searched still plays a move.
TEST(PlayProtocol, TinyNodeLimitStillPlaysAMove) {
  EngineProcess e;
  sync(e);
  for (const char* limit : {"1", "5"}) {
    e.send("position startpos");
    e.send(std::string("go nodes ") + limit);
    auto lines = e.read_until("bestmove", 10000);
    EXPECT_EQ(StartMoves.count(bestmove_of(lines)), 1u) << limit << ": " << bestmove_of(lines);
  }
}

TEST(PlayProtocol, OutputDelaySilencesEarlyLines) {
  EngineProcess e;
  sync(e);
  e.send("setoption name OutputDelay value 1000");
  sync(e);
  e.send("position startpos");
  long sent = e.elapsed_ms();
  e.send("go movetime 1500");
  std::string line;
  int infos = 0;
  while (e.read_line(line, 3000)) {
    if (starts(line, "info")) {
      ++infos;
      EXPECT_GE(e.elapsed_ms() - sent, 1000) << line;
    }
    if (starts(line, "bestmove")) break;
  }
  EXPECT_TRUE(starts(line, "bestmove"));
  EXPECT_GT(infos, 0);
}

TEST(PlayProtocol, Chess960CastlingIsKingTakesRook) {
  EngineProcess e;
  sync(e);
  e.send("setoption name UCI_Chess960 value true");
  e.send("position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w HAha - 0 1");
  e.send("go depth 4 searchmoves e1h1 e1a1");
  auto lines = e.read_until("bestmove", 10000);
  ASSERT_FALSE(lines.empty());
  std::string best = bestmove_of(lines);
  EXPECT_TRUE(best == "e1h1" || best == "e1a1") << best;
}

// GUIs send Chess960 positions in X-FEN: K, Q, k, q for the outermost rooks.
// Such a position searches exactly like its file-letter spelling.
TEST(PlayProtocol, Chess960XfenPlaysLikeFileLetters) {
  const struct {
    const char *letters, *xfen;
  } cases[] = {
      {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1",
       "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1"},
      {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
       "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9"},
  };
  // The last info line from "nodes" on, without the clock figures, and the bestmove.
  auto search = [](EngineProcess& e, const std::string& position) {
    e.send("ucinewgame");
    e.send(position);
    e.send("go depth 7");
    auto lines = e.read_until("bestmove", 30000);
    if (lines.size() < 2) return std::string("no answer");
    const std::string& info = lines[lines.size() - 2];
    std::string nodes = word_after(info, " nodes");
    return nodes + info.substr(info.find(" score ")) + " / " + lines.back();
  };
  EngineProcess e;
  e.send("setoption name Threads value 1");  // node counts repeat on one thread only
  sync(e);
  e.send("setoption name UCI_Chess960 value true");
  for (const auto& c : cases) {
    const std::string a = search(e, std::string("position fen ") + c.letters);
    EXPECT_EQ(search(e, std::string("position fen ") + c.xfen), a);
    EXPECT_EQ(a.find("NULL"), std::string::npos) << a;
  }
  // the standard array, castling with its corner rooks
  const std::string start = search(e, "position startpos");
  EXPECT_EQ(search(e, "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"),
            start);
  EXPECT_EQ(start.find("NULL"), std::string::npos) << start;
}

TEST(PlayProtocol, RepeatedSearchGivesTheSameNodeCount) {
  // One thread: a parallel search shares its work differently every time.
  EngineProcess e;
  e.send("setoption name Threads value 1");
  sync(e);
  long long counts[2];
  for (long long& n : counts) {
    e.send("ucinewgame");
    e.send("position startpos moves d2d4 g8f6");
    e.send("go depth 8");
    auto lines = e.read_until("bestmove", 30000);
    ASSERT_GE(lines.size(), 2u);
    n = field(lines[lines.size() - 2], "nodes");
  }
  EXPECT_GT(counts[0], 0);
  EXPECT_EQ(counts[0], counts[1]);
}

// The go word of the benchmark's go text may be left out.
TEST(PlayProtocol, BenchmarkReportsEveryPosition) {
  std::string totals[2];
  const char* spellings[2] = {"benchmark go depth 3", "benchmark depth 3"};
  for (int i = 0; i < 2; ++i) {
    EngineProcess e;
    e.send("setoption name Threads value 1");  // a count that repeats
    sync(e);
    e.send(spellings[i]);
    auto lines = e.read_until("Total NPS", 60000);
    ASSERT_FALSE(lines.empty()) << spellings[i];
    EXPECT_EQ(count_starting(lines, "Position "), 16) << spellings[i];
    EXPECT_EQ(count_starting(lines, "bestmove"), 16) << spellings[i];
    totals[i] = lines[lines.size() - 2];
    EXPECT_TRUE(starts(totals[i], "Total Nodes: ")) << totals[i];
  }
  EXPECT_EQ(word_after(totals[0], "Nodes:"), word_after(totals[1], "Nodes:"));
}

// The benchmark sets up positions of its own; the game's comes back after it.
TEST(PlayProtocol, BenchmarkLeavesThePositionThatWasSet) {
  const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
  EngineProcess e;
  sync(e);
  e.send("position startpos moves e2e4");
  e.send("benchmark depth 2");
  ASSERT_FALSE(e.read_until("Total NPS", 60000).empty());
  e.send("d");
  auto lines = e.read_until("Fen: ", 5000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Fen: " + fen);
  e.send("perft 2");
  lines = e.read_until("Nodes searched", 5000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Nodes searched: 600");
  // and after a new game, the start position
  e.send("ucinewgame");
  e.send("benchmark depth 1");
  ASSERT_FALSE(e.read_until("Total NPS", 60000).empty());
  e.send("perft 1");
  lines = e.read_until("Nodes searched", 5000);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Nodes searched: 20");
}

TEST(PlayProtocol, StatusLineOnceASecond) {
  EngineProcess e;
  sync(e);
  e.send("position startpos");
  e.send("go movetime 4000");
  auto lines = e.read_until("bestmove", 8000);
  ASSERT_FALSE(lines.empty());
  std::vector<std::string> status;
  for (const auto& l : lines)
    if (starts(l, "info time ")) status.push_back(l);
  // One a second while the search runs: at least two in 4 s, so the second may
  // come two seconds late on a loaded machine; never two within one second.
  ASSERT_GE(status.size(), 2u);
  for (size_t k = 0; k < status.size(); ++k) {
    EXPECT_GE(field(status[k], "time"), 1000 * (long long)(k + 1)) << status[k];
    if (k > 0) {
      EXPECT_GE(field(status[k], "time") - field(status[k - 1], "time"), 1000) << status[k];
    }
  }
  EXPECT_GT(field(status.back(), "hashfull"), 0) << status.back();
  for (const auto& l : status) {
    EXPECT_GT(field(l, "nodes"), 0) << l;
    EXPECT_GT(field(l, "nps"), 0) << l;
    // a slow first second may fill too little of the table to show (the field is left out at 0)
    EXPECT_LE(field(l, "hashfull"), 1000) << l;
    EXPECT_EQ(field(l, "tbhits"), -1) << l;  // no tablebases, no field
    long long load = field(l, "cpuload");
    EXPECT_GE(load, 0) << l;
    EXPECT_LE(load, 1000) << l;
  }
}

TEST(PlayProtocol, SendHashAndPonderMove) {
  EngineProcess e;
  sync(e);
  e.send("setoption name SendHash value true");
  e.send("setoption name Ponder value true");
  e.send("position startpos");
  e.send("go depth 4");
  auto lines = e.read_until("bestmove", 10000);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(starts(lines[lines.size() - 2], "hash ")) << lines[lines.size() - 2];
  std::string ponder = word_after(lines.back(), "ponder");
  EXPECT_EQ(ponder.size(), 4u) << lines.back();
  EXPECT_NE(ponder, "NULL");
}

// A mating move leaves the opponent nothing to play: no ponder token at all,
// with the Ponder option on (which searches for one) or off.
TEST(PlayProtocol, NoPonderMoveMeansNoPonderToken) {
  for (const char* ponder : {"false", "true"}) {
    EngineProcess e;
    sync(e);
    e.send(std::string("setoption name Ponder value ") + ponder);
    e.send("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    e.send("go depth 4");
    auto lines = e.read_until("bestmove", 10000);
    ASSERT_FALSE(lines.empty()) << ponder;
    EXPECT_EQ(lines.back(), "bestmove a1a8") << ponder;
    for (const auto& l : lines) EXPECT_EQ(l.find("NULL"), std::string::npos) << l;
  }
}

// The time checks read input on the timer thread, so the input poller must
// report a line only once its line feed has arrived.
TEST(PlayProtocol, PartialInputLineDoesNotStallTheClock) {
  EngineProcess e;
  sync(e);
  e.send("position startpos");
  long sent = e.elapsed_ms();
  e.send("go movetime 1000");
  expect_silence(e, "bestmove", 200);
  e.send_raw("isre");  // the rest of the line comes late
  auto lines = e.read_until("bestmove", 4000);
  ASSERT_FALSE(lines.empty());
  // a clock stalled on the half line would wait for the rest of it
  EXPECT_LE(e.elapsed_ms() - sent, 2500);
  e.send_raw("ady\n");
  EXPECT_FALSE(e.read_until("readyok", 2000).empty());
}

}  // namespace
