// Entry checks shared by every node: repetition, the fifty-move rule with its
// mate test, no-legal-move entries; history and killer arithmetic.
#include "search/node.h"
#include "search/search_fixture.h"

namespace vornath::test {
namespace {

// A lower bound that would cut any node if the table were consulted.
void store_decisive_lower(SearchBoard& b) {
  HashStoreLower(b.pos.cur->key, 0, 200, 500, LowerFromPV, 0, b.pos.cur->tt_age);
}

struct EntryCase {
  const char* name;
  const char* fen;
  const char* moves;
};
// What a failure or the test listing shows of a case.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name << ": " << c.fen; }

// Positions whose current key met at an even distance returns 0 before the probe.
const EntryCase Repetitions[] = {
    {"knights out and back", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "g1f3 g8f6 f3g1 f6g8"},
    {"black to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "e2e4 g8f6 g1f3 f6g8 f3g1"},
    {"six-ply triangle", "4k3/p7/8/8/8/8/P7/4K3 w - - 0 1", "e1d1 e8d8 d1d2 d8d7 d2e1 d7e8"},
};

class RepetitionTable : public ::testing::TestWithParam<EntryCase> {};

TEST_P(RepetitionTable, EveryNodeReturnsZeroBeforeTheProbe) {
  const EntryCase& c = GetParam();
  clear_all_tables();
  SearchBoard b;
  b.set(c.fen, c.moves);
  store_decisive_lower(b);
  EXPECT_EQ(b.quiesce(100), 0);
  EXPECT_EQ(b.low(100, 6), 0);
  EXPECT_EQ(b.cut(100, 12), 0);
  EXPECT_EQ(b.all(100, 12), 0);
  EXPECT_EQ(b.pv(-100, 100, 12), 0);
  EXPECT_EQ(b.quiesce_pv(-100, 100), 0);
  EXPECT_EQ(b.pos.nodes, 0u);
}

TEST_P(RepetitionTable, NotBeyondTheReversibleCount) {
  const EntryCase& c = GetParam();
  clear_all_tables();
  SearchBoard b;
  b.set(c.fen, c.moves);
  store_decisive_lower(b);
  // The earlier occurrence lies just beyond the fifty-move counter.
  b.pos.cur->reversible = 3;
  EXPECT_EQ(b.low(100, 6), 500);
}

INSTANTIATE_TEST_SUITE_P(Search, RepetitionTable, ::testing::ValuesIn(Repetitions),
                         case_name<EntryCase>);

struct FiftyCase {
  const char* name;
  const char* fen;
  int expected;
};
// What a failure or the test listing shows of a case.
void PrintTo(const FiftyCase& c, std::ostream* os) { *os << c.name << ": " << c.fen; }

const FiftyCase Fifty[] = {
    {"quiet at 100 draws", "4k3/8/8/8/8/8/4P3/R3K3 w - - 100 80", 0},
    {"quiet above 100 draws", "4k3/8/8/8/8/8/4P3/R3K3 w - - 110 80", 0},
    {"mated at exactly 100", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80", mated_score(0)},
    {"check with an evasion at 100", "R5k1/6pp/8/8/8/8/8/6K1 b - - 100 80", 0},
    {"mated above 100 draws", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 101 80", 0},
    {"white mated at exactly 100", "6k1/8/8/8/8/8/5PPP/r5K1 w - - 100 80", mated_score(0)},
};

class FiftyMoveTable : public ::testing::TestWithParam<FiftyCase> {};

TEST_P(FiftyMoveTable, EveryNodeAgrees) {
  const FiftyCase& c = GetParam();
  clear_all_tables();
  SearchBoard b;
  b.set(c.fen);
  store_decisive_lower(b);
  EXPECT_EQ(b.quiesce(100), c.expected);
  EXPECT_EQ(b.low(100, 6), c.expected);
  EXPECT_EQ(b.cut(100, 12), c.expected);
  EXPECT_EQ(b.all(100, 12), c.expected);
  EXPECT_EQ(b.pv(-100, 100, 12), c.expected);
  EXPECT_EQ(b.quiesce_pv(-100, 100), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Search, FiftyMoveTable, ::testing::ValuesIn(Fifty), case_name<FiftyCase>);

struct NoMovesCase {
  const char* name;
  const char* fen;
  int expected;  // what a probe meeting the mark returns
};
// What a failure or the test listing shows of a case.
void PrintTo(const NoMovesCase& c, std::ostream* os) { *os << c.name << ": " << c.fen; }

const NoMovesCase NoMoves[] = {
    {"not in check draws", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
    {"in check is mated", "4k3/8/8/8/8/8/3PPP2/r3K3 w - - 0 1", mated_score(0)},
};

class NoLegalMovesTable : public ::testing::TestWithParam<NoMovesCase> {};

TEST_P(NoLegalMovesTable, ProbeAnswersFromTheMark) {
  const NoMovesCase& c = GetParam();
  clear_all_tables();
  SearchBoard b;
  b.set(c.fen);
  // The stored value is a mate score even for the quiet position: the mark decides.
  HashStoreExact(b.pos.cur->key, 0, 20, mated_score(0), ExactPV | NoLegalMoves, 0,
                 b.pos.cur->tt_age);
  EXPECT_EQ(b.quiesce(100), c.expected);
  EXPECT_EQ(b.low(100, 6), c.expected);
  EXPECT_EQ(b.cut(100, 12), c.expected);
  EXPECT_EQ(b.all(100, 12), c.expected);
  EXPECT_EQ(b.pv(-100, 100, 12), c.expected);
  EXPECT_EQ(b.quiesce_pv(-100, 100), c.expected);
  EXPECT_EQ(b.pos.nodes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Search, NoLegalMovesTable, ::testing::ValuesIn(NoMoves),
                         case_name<NoMovesCase>);

TEST(SearchEntry, ZeroWindowBoundsAreClamped) {
  clear_all_tables();
  SearchBoard b;
  b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(b.low(-29937, 6), -ZeroWindowBound);
  EXPECT_EQ(b.cut(29937, 12), ZeroWindowBound);
  EXPECT_EQ(b.quiesce(30000), ZeroWindowBound);
  EXPECT_EQ(b.pv(-31000, -30001, 12), -ValueMate);
  EXPECT_EQ(b.pv(30001, 31000, 12), ValueMate);
  EXPECT_EQ(b.pos.nodes, 0u);
}

TEST(SearchEntry, HeightLimitReturnsTheStaticEvaluation) {
  clear_all_tables();
  SearchBoard b;
  b.set("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  const int e = b.pos.cur->eval;
  b.pos.height = MaxSearchHeight;
  EXPECT_EQ(b.quiesce(e + 500), e);
  EXPECT_EQ(b.low(e + 500, 6), e);
  EXPECT_EQ(b.cut(e - 500, 12), e);
  EXPECT_EQ(b.all(e + 500, 12), e);
  EXPECT_EQ(b.pv(-ValueMate, ValueMate, 12), e);
  EXPECT_EQ(b.quiesce_pv(-ValueMate, ValueMate), e);
  EXPECT_EQ(b.exclude(e + 500, 12, make_move(F1, B5)), e);
  EXPECT_EQ(b.pos.nodes, 0u);
}

TEST(SearchHistory, BonusDecreaseAndKillers) {
  SearchBoard b;
  b.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  ClearHistory();
  auto entry = [&](int piece, int to) { return reinterpret_cast<u16&>(history_at(0, piece, to)); };
  const Move nf3 = make_move(G1, F3);
  const Move nc3 = make_move(B1, C3);
  // a quiet move that failed high: bonus and killers of the current record
  auto record_cutoff = [](Position& pos, Move m, int depth) {
    history_increase(pos, m, depth);
    killers_update(pos, m);
  };
  record_cutoff(b.pos, nf3, 10);
  EXPECT_EQ(entry(WN, F3), 2048 + (65280 - 2048) * 10 / 256);  // 4518
  EXPECT_EQ(b.pos.cur->killer1, nf3);
  record_cutoff(b.pos, nf3, 2);
  EXPECT_EQ(b.pos.cur->killer2, 0);  // the same killer does not shift
  record_cutoff(b.pos, nc3, 2);
  EXPECT_EQ(b.pos.cur->killer1, nc3);
  EXPECT_EQ(b.pos.cur->killer2, nf3);
  const int before = entry(WN, C3);
  history_decrease(b.pos, nc3, 16);
  EXPECT_EQ(entry(WN, C3), before - before * 16 / 256);
  // Repeated deep bonuses approach 0xFF00 without overflowing.
  for (int i = 0; i < 200; ++i) history_increase(b.pos, nf3, 250);
  EXPECT_LE(entry(WN, F3), 0xFF00);
  EXPECT_GT(entry(WN, F3), 0xF000);
  ClearHistory();
}

}  // namespace
}  // namespace vornath::test

namespace vornath::test {
namespace {

// The slot of `key` whose lower or upper bound has `depth`, or an empty slot.
HashSlot slot_at_depth(u64 key, int depth) {
  HashEntry* b = hash_bucket(key);
  for (int i = 0; i < BucketSize; ++i) {
    HashSlot s = hash_read(b[i]);
    if (s.check == hash_check(key) && (s.lower_depth == depth || s.upper_depth == depth)) return s;
  }
  return HashSlot{};
}

// Nodes of a zero-window search with the null-move verification on or off.
u64 nodes_with_verification(SearchBoard& b, const char* fen, bool all, int margin, int depth,
                            bool verify) {
  clear_all_tables();
  b.set(fen);
  const u8 saved = VerifyNullMove;
  VerifyNullMove = verify;
  const int beta = b.pos.cur->eval - margin;
  if (all)
    b.all(beta, depth);
  else
    b.cut(beta, depth);
  VerifyNullMove = saved;
  return b.pos.nodes;
}

TEST(SearchNullMove, VerificationSearchesTheNodeAgain) {
  // 100 above the bound: R = 11, so depth 22 gives a CUT/ALL null child at 11
  // and a low-depth verification at 9.
  const char* fen = "4k3/8/8/8/8/8/8/QQ2K3 w - - 0 1";
  for (bool all : {true, false}) {
    SearchBoard b;
    const u64 off = nodes_with_verification(b, fen, all, 100, 22, false);
    const u64 on = nodes_with_verification(b, fen, all, 100, 22, true);
    EXPECT_GT(on, off) << (all ? "ALL" : "CUT");
    // The fail high is stored without a move, the ALL node's with its origin mark.
    const HashSlot s = slot_at_depth(b.pos.cur->key, 22);
    EXPECT_EQ(s.lower_depth, 22);
    EXPECT_EQ(s.move, 0);
    EXPECT_EQ((s.flags & LowerFromALL) != 0, all);
  }
}

TEST(SearchNullMove, NeverWithKingAndPawnsOnly) {
  // Far ahead, but with only pawns the side has no null move: the option changes nothing.
  const char* fen = "4k3/pp6/8/8/8/8/PPPPP3/4K3 w - - 0 1";
  for (bool all : {true, false}) {
    SearchBoard b;
    const u64 off = nodes_with_verification(b, fen, all, 100, 14, false);
    const u64 on = nodes_with_verification(b, fen, all, 100, 14, true);
    EXPECT_EQ(on, off) << (all ? "ALL" : "CUT");
    EXPECT_GT(on, 0u);
  }
}

TEST(SearchReverseMove, SkippedOnlyAboveZero) {
  // After Kg1-h1 (made before the root, so the root record keeps it) and
  // Ka8-b8, white's only legal move is Kh1-g1 back.
  const char* fen = "k7/8/8/p3b3/P7/4n3/8/6K1 w - - 0 1";
  SearchBoard b;
  auto reach = [&] {
    clear_all_tables();
    b.set(fen, "g1h1");
    const Move m = b.parse("a8b8") & 0x7fff;
    make(b.pos, m);
    evaluate(b.pos, EvalNoLow, EvalNoHigh, u16(m), 4);
    b.pos.nodes = 0;
  };
  reach();
  ASSERT_EQ(b.legal_moves().size(), 1u);
  // A positive bound: the move is not searched and counts as a value of 0.
  EXPECT_EQ(b.pv(1, 100, 4), 0);
  EXPECT_EQ(b.pos.nodes, 0u);
  const HashSlot s = slot_at_depth(b.pos.cur->key, 4);
  EXPECT_EQ(s.upper_value, 0);
  EXPECT_TRUE(s.flags & UpperFromPV);
  // At or below zero it is searched like any other move.
  reach();
  EXPECT_LT(b.pv(0, 100, 4), 0);
  EXPECT_GT(b.pos.nodes, 0u);
}

}  // namespace
}  // namespace vornath::test
