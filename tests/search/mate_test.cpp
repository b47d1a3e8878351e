// Mates and stalemates found by the PV search at a fixed depth, scored
// exactly: a side mated at height h scores -30000 + 64 * h.
#include "search/search_fixture.h"

namespace vornath::test {
namespace {

struct MateCase {
  const char* name;
  const char* fen;
  int depth;         // half plies
  int expected;      // from the root side's view
  const char* best;  // expected best move, or nullptr when several are right
};
// What a failure or the test listing shows of a case.
void PrintTo(const MateCase& c, std::ostream* os) { *os << c.name << ": " << c.fen; }

constexpr int mate_in(int moves) { return -mated_score(2 * moves - 1); }
constexpr int mated_in(int moves) { return mated_score(2 * moves); }

const MateCase Cases[] = {
    {"white back rank", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", 4, mate_in(1), "a1a8"},
    {"black back rank", "r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 4, mate_in(1), "a8a1"},
    {"white knight promotion", "rb6/kpP5/pp6/8/8/8/8/7K w - - 0 1", 4, mate_in(1), "c7c8n"},
    {"black knight promotion", "7k/8/8/8/8/PP6/KPp5/RB6 b - - 0 1", 4, mate_in(1), "c2c1n"},
    {"white queen mate in 2", "k7/8/3K4/8/8/8/7Q/8 w - - 0 1", 8, mate_in(2), "d6c7"},
    {"black queen mate in 2", "8/7q/8/8/8/3k4/8/K7 b - - 0 1", 8, mate_in(2), "d3c2"},
    {"white rook mate in 3", "6k1/8/8/5K2/8/8/8/R7 w - - 0 1", 12, mate_in(3), nullptr},
    {"black rook mate in 3", "r7/8/8/8/5k2/8/8/6K1 b - - 0 1", 12, mate_in(3), nullptr},
    {"black mated in 1", "7k/8/6K1/8/8/8/8/R7 b - - 0 1", 6, mated_in(1), "h8g8"},
    {"white mated in 2", "r7/8/8/8/8/5k2/8/6K1 w - - 0 1", 10, mated_in(2), nullptr},
    // Most quiet moves stalemate; the queen mates on g7, h7 or f8.
    {"stalemate trap", "7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", 6, mate_in(1), nullptr},
    {"stalemate at the root", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 6, 0, nullptr},
    {"mated at the root", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 6, mated_score(0), nullptr},
};

class MateTable : public ::testing::TestWithParam<MateCase> {};

TEST_P(MateTable, ExactScoreAtFixedDepth) {
  const MateCase& c = GetParam();
  clear_all_tables();
  SearchBoard b;
  b.set(c.fen);
  int v = b.pv(-ValueMate, ValueMate, c.depth);
  EXPECT_EQ(v, c.expected) << c.fen;
  if (c.best) {
    EXPECT_EQ(move_text(b.next_move()), c.best) << c.fen;
  }
}

TEST_P(MateTable, SameScoreUnderIterativeDeepening) {
  const MateCase& c = GetParam();
  clear_all_tables();
  SearchBoard b;
  b.set(c.fen);
  EXPECT_EQ(b.deepen(c.depth), c.expected) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(Search, MateTable, ::testing::ValuesIn(Cases), case_name<MateCase>);

struct TacticCase {
  const char* name;
  const char* fen;
  const char* best;
  int at_least;  // the gain the search must see, from the root side's view
};
// What a failure or the test listing shows of a case.
void PrintTo(const TacticCase& c, std::ostream* os) { *os << c.name << ": " << c.fen; }

const TacticCase Tactics[] = {
    {"rook takes a loose queen", "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "d2d5", 500},
    {"white knight fork", "q3k3/8/8/1N6/8/8/PPP5/4K3 w - - 0 1", "b5c7", 500},
    {"black knight fork", "4k3/ppp5/8/8/1n6/8/8/Q3K3 b - - 0 1", "b4c2", 500},
    {"exchange into a won pawn ending", "3qk3/8/8/8/8/8/PPP5/3RK3 w - - 0 1", "d1d8", 300},
};

class TacticTable : public ::testing::TestWithParam<TacticCase> {};

TEST_P(TacticTable, FindsTheWinningMove) {
  const TacticCase& c = GetParam();
  clear_all_tables();
  SearchBoard b;
  b.set(c.fen);
  const int v = b.deepen(8);
  EXPECT_EQ(move_text(b.next_move()), c.best) << c.fen;
  EXPECT_GE(v, c.at_least) << c.fen;
}

INSTANTIATE_TEST_SUITE_P(Search, TacticTable, ::testing::ValuesIn(Tactics), case_name<TacticCase>);

}  // namespace
}  // namespace vornath::test
