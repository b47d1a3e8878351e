/*
 * Pins down what the move generators write: which moves, in which order, with which check mark and
 * score. list_of runs one generator on a position prepared by set_position, and described turns
 * the moves into text that is compared with expected lists. Since order counts in those
 * comparisons, rearranging a generator fails tests even when the set of moves is unchanged. The
 * mate test is checked here as well, including its dependence on height.
 */
#include "board/movegen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "board/board_support.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/tables.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

enum ListKind { Evasions, Captures, Ordinary };

// The generators write into the caller's array and return a pointer to the closing zero move,
// which the vector leaves out. A mask of ~0ULL allows all target squares; gen_ordinary takes no
// mask.
std::vector<Move> list_of(Position& pos, ListKind kind) {
  Move list[MoveListSize];
  Move* end = kind == Evasions   ? gen_evasions(pos, list, ~0ULL)
              : kind == Captures ? gen_captures(pos, list, ~0ULL)
                                 : gen_ordinary(pos, list);
  EXPECT_EQ(*end, 0u);
  return std::vector<Move>(list, end);
}

// "e2e4" or "e2e4+" (check or evasion mark), then the score in hex.
std::vector<std::string> described(const std::vector<Move>& moves) {
  std::vector<std::string> out;
  char score[16];
  for (Move m : moves) {
    // The score sits in the upper 16 bits of a move, with the squares, kind and check flag below
    // it.
    std::snprintf(score, sizeof score, " %04x", m >> 16);
    out.push_back(text(m) + ((m & CheckFlag) ? "+" : "") + score);
  }
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(MoveGen, StartPositionOrdinaryMoves) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, ""));
  // Pawns come first, file by file with the double step before the single one, then the knights.
  // With an empty history each move scores 0800.
  const Lines expected = {"a2a4 0800", "a2a3 0800", "b2b4 0800", "b2b3 0800", "c2c4 0800",
                          "c2c3 0800", "d2d4 0800", "d2d3 0800", "e2e4 0800", "e2e3 0800",
                          "f2f4 0800", "f2f3 0800", "g2g4 0800", "g2g3 0800", "h2h4 0800",
                          "h2h3 0800", "b1a3 0800", "b1c3 0800", "g1f3 0800", "g1h3 0800"};
  EXPECT_EQ(described(list_of(b->pos, Ordinary)), expected);
  EXPECT_TRUE(list_of(b->pos, Captures).empty());
  // the history of the moving piece is the score
  history_at(0, WN, F3) = 0x1234;
  // The move keeps its place at index 18, after sixteen pawn moves and two of the b1 knight,
  // although its score is now the highest: the generator does not sort.
  EXPECT_EQ(described(list_of(b->pos, Ordinary))[18], "g1f3 1234");
  // The history table is shared, and other tests expect the 0800 of an empty one.
  ClearHistory();
}

TEST(MoveGen, PromotionSplitBetweenCapturesAndOrdinary) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, "8/4P3/8/8/8/8/k7/7K w - - 0 1"));
  // The queen promotion belongs to the capture list although it takes nothing; the three lesser
  // ones are left to the ordinary list.
  EXPECT_EQ(described(list_of(b->pos, Captures)), Lines({"e7e8q d800"}));
  const Lines ordinary = described(list_of(b->pos, Ordinary));
  ASSERT_GE(ordinary.size(), 3u);
  EXPECT_EQ(Lines(ordinary.end() - 3, ordinary.end()),
            Lines({"e7e8n 0800", "e7e8r 0800", "e7e8b 0800"}));
  // a knight promotion that gives check moves to the capture list
  ASSERT_TRUE(set_position(*b, "8/4P3/3k4/8/8/8/8/7K w - - 0 1"));
  // From e8 a knight attacks d6, where the king stands. The move must then be missing from the
  // ordinary list, or it would be generated twice.
  EXPECT_EQ(described(list_of(b->pos, Captures)), Lines({"e7e8q d800", "e7e8n c200"}));
  const Lines rest = described(list_of(b->pos, Ordinary));
  EXPECT_EQ(Lines(rest.end() - 2, rest.end()), Lines({"e7e8r 0800", "e7e8b 0800"}));
}

TEST(MoveGen, CaptureOrderAndScores) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, "r3k3/1P6/8/3pP2q/2n5/1P6/8/R3K3 w - d6 0 1"));
  // The order is en passant, pawn captures, piece captures, then promotions by push and by
  // capture. The mirrored position below must give the same scores, so they do not depend on
  // colour.
  EXPECT_EQ(described(list_of(b->pos, Captures)),
            Lines({"e5d6 b010", "b3c4 b820", "a1a8 c510", "b7b8q d800", "b7a8q f020"}));
  // the same position mirrored, black to move
  ASSERT_TRUE(set_position(*b, "r3k3/8/1p6/2N5/3Pp2Q/8/1p6/R3K3 b - d3 0 1"));
  EXPECT_EQ(described(list_of(b->pos, Captures)),
            Lines({"e4d3 b010", "b6c5 b820", "a8a1 c510", "b2b1q d800", "b2a1q f020"}));
  // restricted targets keep en passant and pushes, drop the rest
  Move list[MoveListSize];
  Move* end = gen_captures(b->pos, list, square_bb(C5));
  EXPECT_EQ(described(std::vector<Move>(list, end)),
            Lines({"e4d3 b010", "b6c5 b820", "b2b1q d800"}));
  // The table is indexed by the moving piece, then the piece taken, and holds scores already
  // shifted into the upper half. The Empty column serves moves without a capture: a pawn entry
  // carries the check flag and a king entry does not, which matches c2c3+ 0600 and e1e2 0700 in
  // the evasion lists.
  EXPECT_EQ(CaptureOrder[BN][WR], 0xc720u << 16);
  EXPECT_EQ(CaptureOrder[WBD][BQ], 0xce20u << 16);
  EXPECT_EQ(CaptureOrder[BP][Empty], (0x0600u << 16) | CheckFlag);
  EXPECT_EQ(CaptureOrder[WK][Empty], 0x0700u << 16);
  EXPECT_EQ(CaptureOrder[WK][BQ], 0xcb30u << 16);
}

TEST(MoveGen, EvasionOrderAndScores) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, "4k3/8/8/8/8/2NQ4/8/r3K3 w - - 0 1"));
  // King moves come first. d1 and f1 are missing because both lie on the a1 rook's line, f1 behind
  // the king's own square; knight and queen then block on b1 and d1.
  EXPECT_EQ(described(list_of(b->pos, Evasions)),
            Lines({"e1d2 0700", "e1e2 0700", "e1f2 0700", "c3b1+ 0500", "c3d1+ 0500", "d3b1+ 0200",
                   "d3d1+ 0200"}));
  // pawn pushes and captures of the checker, promotions on the way
  ASSERT_TRUE(set_position(*b, "1r2k3/P1P5/8/8/8/8/8/1K6 w - - 0 1"));
  // Both pawns can take the checking rook on b8. The queen promotions score e820 here, against
  // f020 for the same kind of capture in the capture list, and the lesser ones score 0000.
  EXPECT_EQ(
      described(list_of(b->pos, Evasions)),
      Lines({"b1a1 0700", "b1c1 0700", "b1a2 0700", "b1c2 0700", "a7b8q e820", "a7b8n 0000",
             "a7b8r 0000", "a7b8b 0000", "c7b8q e820", "c7b8n 0000", "c7b8r 0000", "c7b8b 0000"}));
  ASSERT_TRUE(set_position(*b, "4k3/8/8/8/8/8/3P4/r3K3 w - - 0 1"));
  EXPECT_EQ(described(list_of(b->pos, Evasions)), Lines({"e1e2 0700", "e1f2 0700"}));
  ASSERT_TRUE(set_position(*b, "4k3/8/8/q7/8/8/1PP5/4K3 w - - 0 1"));
  // The queen checks along a5-e1, so d2 is no escape, while c2c3 and the double step b2b4 both
  // land on that line.
  EXPECT_EQ(described(list_of(b->pos, Evasions)), Lines({"e1d1 0700", "e1f1 0700", "e1e2 0700",
                                                         "e1f2 0700", "c2c3+ 0600", "b2b4+ 0600"}));
  // a mask limits the king as well
  Move list[MoveListSize];
  Move* end = gen_evasions(b->pos, list, square_bb(F1) | square_bb(C3));
  EXPECT_EQ(described(std::vector<Move>(list, end)), Lines({"e1f1 0700", "c2c3+ 0600"}));
}

TEST(MoveGen, DoubleCheckGivesOnlyKingMoves) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, "4k3/8/8/8/3N4/5n2/8/4K2r w - - 0 1"));
  ASSERT_EQ(popcount(b->pos.cur->white_checkers), 2);
  const std::vector<Move> moves = list_of(b->pos, Evasions);
  ASSERT_FALSE(moves.empty());
  // The d4 knight could take the one on f3, but the rook on h1 would still give check.
  for (Move m : moves) EXPECT_EQ(move_from(m), E1) << text(m);
  EXPECT_EQ(described(moves), Lines({"e1e2 0700", "e1f2 0700"}));  // d2 is the knight's
}

TEST(MoveGen, EnPassantRemovesCheckingPawn) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1"));
  ASSERT_EQ(b->pos.cur->ep_square, D3);
  const std::vector<Move> moves = list_of(b->pos, Evasions);
  // The capture lands on d3 while the checking pawn stands on d4, so looking only for moves onto
  // the checker's square or between it and the king would miss the one that removes it.
  const Move ep = find_move(b->pos, "e4d3");
  ASSERT_NE(ep, 0u);
  EXPECT_EQ(move_kind(ep), KindEnPassant);
  EXPECT_EQ(ep >> 16, 0xb010u);
  EXPECT_EQ(is_mated(b->pos), 0);
}

TEST(MoveGen, MateTest) {
  struct Case {
    const char* fen;
    bool mated;
  };
  const Case cases[] = {
      {"6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1", true},      // smothered by a knight
      {"6rk/5Np1/8/8/8/8/8/6K1 b - - 0 1", false},     // h7 is free
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", true},     // back rank
      {"R5k1/5ppp/8/8/8/8/1r6/6K1 b - - 0 1", false},  // the rook can interpose
      {"k7/8/1QK5/8/8/8/8/8 b - - 0 1", false},        // not in check: stalemate is no mate here
  };
  auto b = new_board();
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position(*b, c.fen)) << c.fen;
    // is_mated is asked only about positions in check. The stalemate case has no checkers on
    // either side and is passed over.
    if (!b->pos.cur->black_checkers && !b->pos.cur->white_checkers) continue;
    EXPECT_EQ(is_mated(b->pos), c.mated ? -30000 : 0) << c.fen;
  }
  ASSERT_TRUE(set_position(*b, cases[0].fen));
  b->pos.height = 3;
  // 64 * 3 - 30000 = -29808: a mate deeper in the tree is less bad for the mated side, so longer
  // resistance scores better.
  EXPECT_EQ(is_mated(b->pos), 64 * 3 - 30000);
}

TEST(MoveGen, OrdinaryCheckBitsAndCastling) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, "4k3/8/8/8/8/8/8/R3K1N1 w Q - 0 1"));
  const Lines moves = described(list_of(b->pos, Ordinary));
  ASSERT_FALSE(moves.empty());
  // Castling heads the ordinary list when it is available; without it, as in the next position, a
  // pawn push comes first.
  EXPECT_EQ(moves[0], "e1c1 0800");
  auto has = [&](const std::string& s) {
    return std::find(moves.begin(), moves.end(), s) != moves.end();
  };
  EXPECT_TRUE(has("a1a8+ 0800"));
  EXPECT_TRUE(has("a1a2 0800"));
  EXPECT_TRUE(has("e1e2 0800"));
  EXPECT_TRUE(has("g1f3 0800"));
  // pawn pushes that check, rook moves onto the king's lines, knight checks
  ASSERT_TRUE(set_position(*b, "8/8/3k4/8/4P3/8/3N4/4K3 w - - 0 1"));
  const Lines m2 = described(list_of(b->pos, Ordinary));
  EXPECT_EQ(m2[0], "e4e5+ 0800");
  EXPECT_NE(std::find(m2.begin(), m2.end(), "d2c4+ 0800"), m2.end());
  EXPECT_NE(std::find(m2.begin(), m2.end(), "d2b3 0800"), m2.end());
  // castling through an attacked square is not generated
  ASSERT_TRUE(set_position(*b, "4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1"));
  const Lines m3 = described(list_of(b->pos, Ordinary));
  EXPECT_EQ(m3[0], "e1c1 0800");
  // The f8 rook attacks f1, which the king would cross on its way to g1. The long side does not
  // touch that file and stays.
  EXPECT_EQ(std::count(m3.begin(), m3.end(), "e1g1 0800"), 0);
}

TEST(MoveGen, Chess960CastlingPaths) {
  auto b = new_board();
  // king b1 and rook a1 (long), rook h1 (short): the short path needs c1..g1 empty and safe
  ASSERT_TRUE(set_position(*b, "1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true));
  Lines m = described(list_of(b->pos, Ordinary));
  // The short side is generated before the long one, and both name the rook's square as the
  // target.
  EXPECT_EQ(m[0], "b1h1 0800");
  EXPECT_EQ(m[1], "b1a1 0800");
  // a piece on the rook's destination blocks; an attacked king path blocks
  ASSERT_TRUE(set_position(*b, "1k6/8/8/8/8/8/8/RK1N3R w HA - 0 1", true));
  m = described(list_of(b->pos, Ordinary));
  // The knight on d1 stops both sides: it occupies the long rook's destination and stands on the
  // king's way from b1 to g1.
  EXPECT_EQ(std::count(m.begin(), m.end(), "b1a1 0800"), 0);
  EXPECT_EQ(std::count(m.begin(), m.end(), "b1h1 0800"), 0);
  ASSERT_TRUE(set_position(*b, "1k3r2/8/8/8/8/8/8/RK5R w HA - 0 1", true));
  m = described(list_of(b->pos, Ordinary));
  // The f8 rook covers f1, a square on the short path only, so the long castling now comes first.
  EXPECT_EQ(m[0], "b1a1 0800");
  EXPECT_EQ(std::count(m.begin(), m.end(), "b1h1 0800"), 0);
  Chess960 = false;
}
