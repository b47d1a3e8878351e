// The move played straight from the hash in a game under a clock: it fires
// when the exclusion search confirms the expected move, it never follows
// another one, and a refuting exclusion search lets the normal search run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"

using vornath::testing::EngineProcess;

namespace {

// A clock far from running out: the depth limit ends every search.
constexpr const char* Go = "go wtime 600000 btime 600000 depth 10";

struct Search {
  std::vector<std::string> lines;
  std::string best, ponder, third;  // bestmove, ponder move, third move of the PV
  long long nodes = -1;
  int iterations = 0;  // "info depth" lines
};

std::string word_after(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + " ");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

Search search(EngineProcess& e, const std::string& position, const std::string& go = Go) {
  Search s;
  e.send(position);
  e.send(go);
  s.lines = e.read_until("bestmove", 30000);
  if (s.lines.size() < 2) return s;
  s.best = word_after(" " + s.lines.back(), "bestmove");
  s.ponder = word_after(s.lines.back(), "ponder");
  const std::string& info = s.lines[s.lines.size() - 2];
  s.nodes = std::stoll(word_after(info, "nodes"));
  const size_t pv = info.find(" pv ");
  if (pv != std::string::npos) {
    std::istringstream moves(info.substr(pv + 4));
    std::string m;
    for (int i = 0; i < 3 && moves >> m; ++i) s.third = m;
  }
  for (const std::string& l : s.lines) s.iterations += l.rfind("info depth", 0) == 0;
  return s;
}

std::string fen(const std::string& f, const std::string& moves = "") {
  return "position fen " + f + (moves.empty() ? "" : " moves " + moves);
}

}  // namespace

TEST(InstantMove, RecaptureComesFromTheHashAndTheNextSearchIsNormal) {
  // Two knights: Ng5 d5, and exd5 stands out from every other move.
  const std::string start = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  EngineProcess e;
  e.send("setoption name Threads value 1");  // the table's contents repeat on one thread only
  e.send("ucinewgame");
  const Search first = search(e, fen(start));
  ASSERT_GT(first.iterations, 0) << "the first search of a game is never an instant move";
  ASSERT_FALSE(first.third.empty());
  const std::string line = first.best + " " + first.ponder;
  const Search second = search(e, fen(start, line));
  EXPECT_EQ(second.iterations, 0) << "no iteration ran before the hash move";
  EXPECT_EQ(second.best, first.third);
  EXPECT_LT(second.nodes, first.nodes / 10);
  // two instant moves never follow each other
  const Search third = search(e, fen(start, line + " " + second.best + " " + second.ponder));
  EXPECT_GT(third.iterations, 0);
}

TEST(InstantMove, RefutedByTheExclusionSearchTheSearchRunsNormally) {
  // After exd4 Nxd4 more than one black move is good: the exclusion search
  // finds another within the margin, then the iterations run. The second
  // search goes to 4 plies only, so that the nodes of the exclusion search
  // before it are not lost among those of the iterations.
  const std::string start = "r1bqkbnr/pppp1ppp/2n5/4p3/3PP3/5N2/PPP2PPP/RNBQKB1R b KQkq - 0 3";
  Search with[2];
  for (int allow = 0; allow < 2; ++allow) {
    EngineProcess e;
    e.send("setoption name Threads value 1");
    e.send(std::string("setoption name AllowInstantMoveFromHash value ") +
           (allow ? "true" : "false"));
    const Search first = search(e, fen(start));
    with[allow] = search(e, fen(start, first.best + " " + first.ponder),
                         "go wtime 600000 btime 600000 depth 4");
  }
  EXPECT_GT(with[1].iterations, 0);
  EXPECT_EQ(with[1].best, with[0].best);
  // the exclusion search ran and its nodes come on top of the iterations'
  EXPECT_GT(with[1].nodes, with[0].nodes)
      << "with the exclusion search " << with[1].nodes << ", without " << with[0].nodes;
}
