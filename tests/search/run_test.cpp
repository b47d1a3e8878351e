// Whole searches: repeatable node counts, the stop flag, and the benchmark
// positions searched to a moderate depth.
//
// VORNATH_SEARCH_BENCH_DEPTH=<half plies> additionally runs SearchSpeed.Benchmark,
// which searches the sixteen positions to that depth and prints nodes per
// second (meant for a Release build; skipped otherwise).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "search/search_fixture.h"
#include "shell/bench.h"
#include "support/engine_process.h"
#include "support/protocol_lines.h"

namespace vornath::test {
namespace {

// The best move of the last root search: the next record, or the table's move.
Move best_move(SearchBoard& b) {
  Move m = b.next_move() & 0x7fff;
  if (m == 0) m = hash_walk_move(b.pos.cur->key) & 0x7fff;
  return m;
}

// Stockfish (Debian's) as the judge of the moves the search picks.
constexpr const char* StockfishBinary = "/usr/games/stockfish";
// Stockfish's depth for its judgement, and how much worse than its best a
// picked move may be, in its centipawns.
constexpr int JudgeDepth = 14;
constexpr int BlunderMargin = 200;
// A Stockfish score this far from 0 is a clear advantage that our score must share.
constexpr int ClearEdge = 300;

struct Judge {
  testing::EngineProcess sf{StockfishBinary};
  Judge() {
    sf.send("uci");
    EXPECT_FALSE(sf.read_until("uciok", 20000).empty()) << StockfishBinary << " gave no uciok";
    sf.send("setoption name Threads value 1");
    sf.send("setoption name Hash value 16");
    EXPECT_TRUE(testing::ready(sf));
  }
  // Stockfish's score of the position, side to move's view, mates as
  // ±(30000 - moves); restricted to `move` when one is given.
  int score(const std::string& fen, const std::string& move = "") {
    sf.send("position fen " + fen);
    sf.send("go depth " + std::to_string(JudgeDepth) +
            (move.empty() ? "" : " searchmoves " + move));
    const std::vector<std::string> lines = sf.read_until("bestmove", 120000);
    int value = 0;
    bool seen = false;
    for (const std::string& l : lines) {
      if (l.find(" pv ") == std::string::npos || l.find("bound") != std::string::npos) continue;
      if (l.find(" score cp ") != std::string::npos) {
        value = int(testing::field(l, "cp"));
        seen = true;
      } else if (l.find(" score mate ") != std::string::npos) {
        const int n = int(testing::field(l, "mate"));
        value = n > 0 ? 30000 - n : -30000 - n;
        seen = true;
      }
    }
    EXPECT_TRUE(seen) << fen << " " << move;
    return value;
  }
};

bool stockfish_present() { return access(StockfishBinary, X_OK) == 0; }

TEST(SearchRun, SameValueAndNodesFromAClearedState) {
  const char* fens[] = {BenchmarkPositions[0], BenchmarkPositions[6], BenchmarkPositions[11]};
  for (const char* fen : fens) {
    int value[2];
    u64 nodes[2];
    for (int run = 0; run < 2; ++run) {
      clear_all_tables();
      HashAge = 0;
      SearchBoard b;
      b.set(fen);
      value[run] = b.deepen(8);
      nodes[run] = b.pos.nodes;
    }
    EXPECT_EQ(value[0], value[1]) << fen;
    EXPECT_EQ(nodes[0], nodes[1]) << fen;
    EXPECT_GT(nodes[0], 0u);
  }
}

TEST(SearchRun, StopFlagSetBeforehandStoresNothing) {
  clear_all_tables();
  SearchBoard b;
  b.set(BenchmarkPositions[4]);
  const auto before = table_snapshot();
  b.pos.stop = 1;
  EXPECT_EQ(b.pv(-ValueMate, ValueMate, 12), 0);
  EXPECT_EQ(b.cut(0, 12), 0);
  EXPECT_EQ(b.all(0, 12), 0);
  EXPECT_EQ(b.low(0, 6), 0);
  EXPECT_EQ(b.quiesce(0), 0);
  EXPECT_EQ(b.quiesce_pv(-100, 100), 0);
  EXPECT_EQ(b.exclude(0, 12, make_move(E4, E5)), 0);
  EXPECT_EQ(b.pos.nodes, 0u);
  EXPECT_TRUE(table_snapshot() == before);
}

TEST(SearchRun, StopDuringASearchUnwindsWithoutStoring) {
  clear_all_tables();
  SearchBoard b;
  b.set(BenchmarkPositions[6]);
  std::vector<unsigned char> at_stop;
  std::atomic<bool> stop_set{false};
  // Once the search is well under way, stop it and take the table as it is then.
  std::thread stopper([&] {
    while (load_relaxed(b.pos.nodes) < 20000) std::this_thread::yield();
    store_relaxed(b.pos.stop, u8(1));
    at_stop = table_snapshot();
    stop_set = true;
  });
  const int v = b.pv(-ValueMate, ValueMate, 40);
  stopper.join();
  ASSERT_TRUE(stop_set);
  EXPECT_EQ(v, 0);
  // The one node that was between its stop test and its store may finish that
  // store; nothing else is written after the flag.
  const auto after = table_snapshot();
  int changed = 0;
  for (std::size_t i = 0; i < after.size(); i += sizeof(HashEntry))
    if (std::memcmp(&after[i], &at_stop[i], sizeof(HashEntry)) != 0) changed++;
  EXPECT_LE(changed, 2);
}

// The move a 10-ply search picks, legal and no blunder by Stockfish's
// judgement; its score on the side Stockfish sees when the position is clearly
// won or lost.
void check_against_stockfish(Judge& judge, const std::string& fen) {
  clear_all_tables();
  SearchBoard b;
  b.set(fen);
  const int v = b.deepen(10);
  const Move m = best_move(b);
  const auto legal = b.legal_moves();
  ASSERT_TRUE(std::find(legal.begin(), legal.end(), m) != legal.end())
      << fen << " best " << move_text(m);
  const int best = judge.score(fen), chosen = judge.score(fen, move_text(m));
  EXPECT_LE(best - chosen, BlunderMargin)
      << fen << ": " << move_text(m) << " scores " << chosen << " by Stockfish, its best " << best;
  if (best >= ClearEdge) {
    EXPECT_GT(v, 0) << fen << ": Stockfish " << best << ", ours " << v;
  }
  if (best <= -ClearEdge) {
    EXPECT_LT(v, 0) << fen << ": Stockfish " << best << ", ours " << v;
  }
}

TEST(SearchRun, BenchmarkPositionsGiveSoundMoves) {
  ASSERT_TRUE(stockfish_present()) << StockfishBinary << " missing: apt-get install stockfish";
  Judge judge;
  for (const char* fen : BenchmarkPositions) check_against_stockfish(judge, fen);
}

TEST(SearchRun, OpeningPositionsGiveSoundMoves) {
  ASSERT_TRUE(stockfish_present()) << StockfishBinary << " missing: apt-get install stockfish";
  Judge judge;
  std::ifstream in(VORNATH_TEST_DATA "/openings.epd");
  std::string fen;
  int searched = 0;
  while (searched < 100 && std::getline(in, fen)) {
    if (fen.empty()) continue;
    check_against_stockfish(judge, fen);
    searched++;
  }
  EXPECT_EQ(searched, 100);
}

TEST(SearchSpeed, Benchmark) {
  const char* env = std::getenv("VORNATH_SEARCH_BENCH_DEPTH");
  if (!env) GTEST_SKIP() << "set VORNATH_SEARCH_BENCH_DEPTH to run";
  const int depth = std::atoi(env);
  u64 total_nodes = 0;
  double total_seconds = 0;
  for (int i = 0; i < 16; ++i) {
    clear_all_tables();
    SearchBoard b;
    b.set(BenchmarkPositions[i]);
    const auto t0 = std::chrono::steady_clock::now();
    const int v = b.deepen(depth);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    total_nodes += b.pos.nodes;
    total_seconds += s;
    std::printf("Position %2d: value %6d best %s nodes %10llu time %7.3fs\n", i + 1, v,
                move_text(best_move(b)).c_str(), (unsigned long long)b.pos.nodes, s);
  }
  std::printf("Total nodes %llu time %.3fs nps %.0f\n", (unsigned long long)total_nodes,
              total_seconds, total_nodes / (total_seconds > 0 ? total_seconds : 1e-9));
}

}  // namespace
}  // namespace vornath::test
