// Perft counts of tests/data/perft.txt. CI runs every depth whose count stays
// within a small budget; VORNATH_PERFT_DEEP=1 runs every listed depth
// (`make perft-deep` builds Release and does that).
#include "board/perft.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "board/board_support.h"
#include "board/fen.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

struct PerftCase {
  std::string fen;
  bool chess960;
  std::vector<u64> counts;
};

std::vector<PerftCase> perft_cases() {
  std::vector<PerftCase> cases;
  for (const std::string& line : data_lines("perft.txt")) {
    std::stringstream in(line);
    PerftCase c;
    std::string flag, counts;
    std::getline(in, c.fen, ';');
    std::getline(in, flag, ';');
    std::getline(in, counts);
    c.chess960 = flag == "1";
    std::stringstream list(counts);
    for (std::string n; std::getline(list, n, ',');) c.counts.push_back(std::stoull(n));
    cases.push_back(c);
  }
  return cases;
}

bool deep_run() {
  const char* v = std::getenv("VORNATH_PERFT_DEEP");
  return v && *v && *v != '0';
}

void run_perft(bool chess960) {
  const u64 budget = deep_run() ? ~0ULL : 12000000;
  auto b = new_board();
  int positions = 0;
  for (const PerftCase& c : perft_cases()) {
    if (c.chess960 != chess960) continue;
    positions++;
    ASSERT_TRUE(set_position(*b, c.fen, c.chess960)) << c.fen;
    for (std::size_t d = 0; d < c.counts.size() && c.counts[d] <= budget; d++)
      ASSERT_EQ(perft(b->pos, int(d + 1)), c.counts[d]) << c.fen << " depth " << d + 1;
  }
  EXPECT_GE(positions, 6);
}

}  // namespace

TEST(Perft, StandardPositions) { run_perft(false); }

TEST(Perft, Chess960Positions) {
  run_perft(true);
  Chess960 = false;
}
