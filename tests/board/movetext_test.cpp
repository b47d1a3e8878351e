/*
 * Checks the conversion between packed moves and coordinate text in both directions. Printing is
 * tested on moves built directly. Reading is tested against positions, because the text holds just
 * two squares and perhaps a promotion letter, so castling and en passant have to be inferred from
 * the board. Chess960 is a global that changes this inference, so its value matters before text is
 * read.
 */
#include "board/movetext.h"

#include <gtest/gtest.h>

#include "board/board_support.h"
#include "board/fen.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// Packs two squares the way text_to_move takes them: start square times 64 plus target square,
// with squares numbered file + 8 * rank. "e2e4" gives 12 * 64 + 28 = 796. Four characters must be
// present; a fifth is ignored.
int value_of(const char* t) {
  return (t[0] - 'a') * 64 + (t[1] - '1') * 512 + (t[2] - 'a') + (t[3] - '1') * 8;
}

}  // namespace

TEST(MoveText, MoveToText) {
  char buffer[8];
  EXPECT_STREQ(move_to_text(make_move(E7, E8, KindPromoQ), buffer), "e7e8q");
  // Bits above the low 16 must not change the text.
  EXPECT_STREQ(move_to_text(make_move(A2, A1, KindPromoN) | 0xd8000000u, buffer), "a2a1n");
  EXPECT_STREQ(move_to_text(make_move(B7, C8, KindPromoB), buffer), "b7c8b");
  EXPECT_STREQ(move_to_text(make_move(H7, H8, KindPromoR), buffer), "h7h8r");
  EXPECT_STREQ(move_to_text(make_move(E1, G1, KindCastle), buffer), "e1g1");
  EXPECT_STREQ(move_to_text(make_move(E1, H1, KindCastle), buffer), "e1h1");
  EXPECT_STREQ(move_to_text(make_move(D5, E6, KindEnPassant) | CheckFlag, buffer), "d5e6");
  EXPECT_STREQ(move_to_text(0, buffer), "NULL");
}

TEST(MoveText, TextToMoveAddsSpecialKinds) {
  struct Case {
    const char* fen;  // empty: start position
    bool chess960;
    const char* text;
    int kind;
  };
  // In standard mode a king step of two files becomes castling even when the right is absent. In
  // Chess960 the king has to move onto its own rook's square, so b1h1 castles while b1d1 stays
  // normal.
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", KindCastle},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1c1", KindCastle},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, "e8g8", KindCastle},
      {"r3k2r/8/8/8/8/8/8/R4K1R w kq - 0 1", false, "e1g1", KindNormal},  // king on f1
      {"r3k2r/8/8/8/8/8/8/R4K1R w kq - 0 1", false, "f1h1",
       KindCastle},  // any two-square king step
      {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "b1a1", KindCastle},
      {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "b1h1", KindCastle},
      {"1k6/8/8/8/8/8/8/RK5R w HA - 0 1", true, "b1d1", KindNormal},
      {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", true, "e1g1", KindNormal},
      {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", true, "e1h1", KindCastle},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false, "e5f6",
       KindEnPassant},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false, "e5e6", KindNormal},
  };
  auto b = new_board();
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position(*b, c.fen, c.chess960)) << c.fen;
    const Move m = text_to_move(b->pos, value_of(c.text));
    EXPECT_EQ(move_kind(m), c.kind) << c.fen << " " << c.text;
    EXPECT_EQ(text(m), c.text);
    EXPECT_EQ(parse_move(b->pos, c.text), m);
  }
  Chess960 = false;
  // Zero would spell a1a1, and has to come back as no move.
  EXPECT_EQ(text_to_move(b->pos, 0), 0u);
}

TEST(MoveText, EnPassantAfterRealMoves) {
  auto b = new_board();
  Chess960 = false;
  position_command(b->pos, "startpos moves e2e4 d7d5 e4e5 f7f5");
  ASSERT_TRUE(PositionValid);
  // The square passed over by the last double step, f7f5; the earlier d7d5 no longer counts.
  EXPECT_EQ(b->pos.cur->ep_square, F6);
  EXPECT_EQ(move_kind(parse_move(b->pos, "e5f6")), KindEnPassant);
}

TEST(MoveText, ParseMovePromotionsAndBadText) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(parse_move(b->pos, "b7b8q"), make_move(B7, B8, KindPromoQ));
  EXPECT_EQ(parse_move(b->pos, "b7b8n"), make_move(B7, B8, KindPromoN));
  EXPECT_EQ(parse_move(b->pos, "b7b8b"), make_move(B7, B8, KindPromoB));
  EXPECT_EQ(parse_move(b->pos, "b7b8r"), make_move(B7, B8, KindPromoR));
  EXPECT_EQ(parse_move(b->pos, "b7b8Q"), make_move(B7, B8));  // upper case adds nothing
  EXPECT_EQ(parse_move(b->pos, "b7b8"), make_move(B7, B8));
  // characters off the board are no move at all
  for (const char* bad : {"", "b", "b7", "b7b", "i7i8", "b9b8", "b7b0", "B7B8", "b7 b8"})
    EXPECT_EQ(parse_move(b->pos, bad), 0u) << bad;
}
