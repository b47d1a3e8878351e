#include "board/fen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "board/board_support.h"
#include "board/make.h"
#include "board/tables.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// Output of one position command.
std::string run(TestBoard& b, const std::string& text, bool chess960 = false) {
  Chess960 = chess960;
  ::testing::internal::CaptureStdout();
  position_command(b.pos, text.c_str());
  std::string out = ::testing::internal::GetCapturedStdout();
  Chess960 = false;
  return out;
}

}  // namespace

TEST(Fen, ValidationMessagesInOrder) {
  struct Case {
    const char* fen;
    const char* message;
  };
  const Case cases[] = {
      {"8/8/8/8/8/8/8/8 w - - 0 1", "re bianco != 1"},
      {"8/8/8/8/8/8/8/KK5k w - - 0 1", "re bianco != 1"},
      {"8/8/8/8/8/8/8/K7 w - - 0 1", "re nero != 1"},
      {"QQQQQQQQ/QQ6/8/8/8/8/8/k6K w - - 0 1", "donna bianca > 9"},
      {"qqqqqqqq/qq6/8/8/8/8/8/k6K w - - 0 1", "donna nera > 9"},
      {"RRRRRRRR/RRR5/8/8/8/8/8/k6K w - - 0 1", "torre bianco > 10"},
      {"rrrrrrrr/rrr5/8/8/8/8/8/k6K w - - 0 1", "torre nero > 10"},
      {"B1B1B1B1/1B1B1B1B/B1B5/8/8/8/8/k6K w - - 0 1", "chiaro bianco > 9"},
      {"b1b1b1b1/1b1b1b1b/b1b5/8/8/8/8/k6K w - - 0 1", "chiaro nero > 9"},
      {"1B1B1B1B/B1B1B1B1/1B1B4/8/8/8/8/k6K w - - 0 1", "scuro bianco > 9"},
      {"1b1b1b1b/b1b1b1b1/1b1b4/8/8/8/8/k6K w - - 0 1", "scuro nero > 9"},
      {"BBBBBBBB/BBB5/8/8/8/8/8/k6K w - - 0 1", "alfiere bianco > 10"},
      {"bbbbbbbb/bbb5/8/8/8/8/8/k6K w - - 0 1", "alfiere nero > 10"},
      {"NNNNNNNN/NNN5/8/8/8/8/8/k6K w - - 0 1", "cavallo bianco > 10"},
      {"nnnnnnnn/nnn5/8/8/8/8/8/k6K w - - 0 1", "cavallo nero > 10"},
      {"8/PPPPPPPP/P7/8/8/8/8/k6K w - - 0 1", "pedone bianco > 8"},
      {"8/pppppppp/p7/8/8/8/8/k6K w - - 0 1", "pedone nero > 8"},
      {"k7/8/8/8/NNNNNNNN/PPPPPPPP/8/7K w - - 0 1", "pezzo bianco > 16"},
      {"K7/8/8/8/nnnnnnnn/pppppppp/8/7k w - - 0 1", "pezzo nero > 16"},
      {"4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "pedone traversa prima o ottava"},
      {"p3k3/8/8/8/8/8/8/4K3 w - - 0 1", "pedone traversa prima o ottava"},
      {"4k3/8/8/8/8/8/8/4K3 w K - 0 1", "arrocco illegale"},
      {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1", "arrocco illegale"},
      {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", "arrocco illegale"},
      {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "bianco cattura re"},
      {"4r1k1/8/8/8/8/8/8/4K3 b - - 0 1", "nero catture re"},
      {"k3r3/8/8/8/1b6/3n4/8/4K3 w - - 0 1", "InCheck from 3 pieces"},
  };
  auto b = new_board();
  for (const Case& c : cases) {
    const std::string out = run(*b, std::string("fen ") + c.fen + " moves e1e2");
    EXPECT_EQ(out, std::string("info string errore posizionale: ") + c.message + "\n") << c.fen;
    EXPECT_FALSE(PositionValid) << c.fen;
  }
  // a valid position clears the flag's earlier state
  EXPECT_EQ(run(*b, "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"), "");
  EXPECT_TRUE(PositionValid);
}

TEST(Fen, SyntaxErrorsAreReportedNotFatal) {
  struct Case {
    const char* command;
    const char* banner;
    const char* message;
  };
  const Case cases[] = {
      {"fen 8/8/8/8/8/8/8/K6k x - - 0 1", "*** FEN ERR ***", "FEN wb x"},
      {"fen 8/8/8/8/8/8/8/K6k", "*** FEN ERR ***", "FEN wb "},
      {"fen", "*** FEN ERR ***", "FEN wb "},
      {"fen 4k3/8/8/8/8/8/8/4K3 w KQkqK - 0 1", "*** FEN ERR ***", "FEN oo KQkqK"},
      {"fen 4k3/8/8/8/8/8/8/4K3 w QK - 0 1", "*** FEN ERR ***", "FEN oo QK"},
      {"fen 4k3/8/8/8/8/8/8/4K3 w - z9 0 1", "*** FEN ERR ***", "FEN ep z9"},
      {"fen 4k3/8/8/8/8/8/8/4K3 w - e 0 1", "*** FEN ERR ***", "FEN ep e"},
      {"fen rnbqkbnrr/8/8/8/8/8/8/4K3 w - - 0 1", "*** FEN ERR ***",
       "FEN rnbqkbnrr/8/8/8/8/8/8/4K3 col: 8 tra: 7 pez: 114"},
      {"fen 8/8/8/8/8/8/8// w - - 0 1", "*** FEN ERR ***", "FEN 8/8/8/8/8/8/8// col: 0 tra: -1"},
      {"fen 4x3/8/8/8/8/8/8/4K3 w - - 0 1", "*** FEN ERR ***",
       "FEN 4x3/8/8/8/8/8/8/4K3 col:4 tra:7 pez:120"},
      {"fen 4k3/8/8/8/8/8/9/4K3 w - - 0 1", "*** FEN ERR ***",
       "FEN 4k3/8/8/8/8/8/9/4K3 col:0 tra:1 pez:57"},
      {"fen 54/8/8/8/8/8/8/4K3 w - - 0 1", "*** FEN ERR ***",
       "FEN 54/8/8/8/8/8/8/4K3 col: 9 tra: 7"},
      {"fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e3", "*** ERRORE ***", "moves? e1e3"},
      {"fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves e7e8Q", "*** ERRORE ***", "moves? e7e8Q"},
      {"fen 8/4P3/8/8/8/8/k7/7K w - - 0 1 moves e7e8", "*** ERRORE ***", "moves? e7e8"},
      {"startpos moves e2e4 e9e5", "*** ERRORE ***", "moves? e9e5"},
      {"startpos moves e2e4 zz", "*** ERRORE ***", "moves? zz"},
  };
  auto b = new_board();
  for (const Case& c : cases) {
    ASSERT_EQ(run(*b, "startpos"), "");
    ASSERT_TRUE(PositionValid);
    const std::string out = run(*b, c.command);
    EXPECT_EQ(out, std::string("info string ") + c.banner + "\ninfo string " + c.message + "\n")
        << c.command;
    EXPECT_FALSE(PositionValid) << c.command;
  }
  // a syntax error leaves an empty board that agrees with its bitboards
  run(*b, "fen 8/8/8/8/8/8/8/K6k x - - 0 1");
  for (int sq = 0; sq < 64; sq++) EXPECT_EQ(b->pos.board[sq], Empty);
  EXPECT_EQ(b->pos.bitboards[Occupied], 0u);
  // the moves before the bad one are played
  run(*b, "startpos moves e2e4 e7e5 g1g3");
  EXPECT_EQ(b->pos.board[E5], BP);
  EXPECT_TRUE(b->pos.white_to_move);
}

TEST(Fen, PositionCommandEdgeCases) {
  auto b = new_board();
  Position& pos = b->pos;
  EXPECT_EQ(run(*b, "startpos moves e2e4 e7e5"), "");
  EXPECT_TRUE(PositionValid);
  EXPECT_EQ(pos.board[E5], BP);
  EXPECT_EQ(pos.board[E4], WP);
  EXPECT_TRUE(pos.white_to_move);
  EXPECT_EQ(pos.cur->castling, 15);
  EXPECT_EQ(pos.cur->ep_square, 0);
  EXPECT_EQ(pos.key_count, 0u);
  EXPECT_EQ(pos.height, 0);
  // a FEN without its counters, moves read as a counter
  EXPECT_EQ(run(*b, "fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4"),
            "info string The GUI with you owns not strict FEN compliantcy. Demand anew!\n");
  EXPECT_EQ(pos.board[E4], WP);
  EXPECT_FALSE(pos.white_to_move);
  // missing fields read as "-" and 0
  EXPECT_EQ(run(*b, "fen 4k3/8/8/8/8/8/8/4K3 w"), "");
  EXPECT_TRUE(PositionValid);
  EXPECT_EQ(pos.cur->castling, 0);
  EXPECT_EQ(pos.cur->reversible, 0);
  // the short forms end without reading past the text
  EXPECT_EQ(run(*b, "startpos"), "");
  EXPECT_TRUE(PositionValid);
  EXPECT_EQ(run(*b, "startpos moves"), "");
  EXPECT_TRUE(PositionValid);
  EXPECT_EQ(pos.cur->key, 0x9a06f9c2a6c86e21ULL);
  // another word starting with m is no move list
  EXPECT_EQ(run(*b, "startpos mover e2e4"), "");
  EXPECT_EQ(pos.board[E2], WP);
  // an unknown first word leaves the position
  run(*b, "startpos moves d2d4");
  EXPECT_EQ(run(*b, "nonsense"), "");
  EXPECT_EQ(pos.board[D4], WP);
  // anything after the last square of the board text is ignored
  EXPECT_EQ(run(*b, "fen 4k3/8/8/8/8/8/8/4K3xyz w - - 0 1"), "");
  EXPECT_TRUE(PositionValid);
  // counters: a sign, and a byte that saturates instead of wrapping round
  // to the other side of the fifty-move limit
  const std::pair<const char*, int> counters[] = {{"37", 37},         {"+37", 37},  {"-1", 0},
                                                  {"-5", 0},          {"255", 255}, {"300", 255},
                                                  {"2147483648", 255}};
  for (const auto& [text, want] : counters) {
    run(*b, std::string("fen 4k3/8/8/8/8/8/8/4K3 w - - ") + text + " 1");
    EXPECT_EQ(pos.cur->reversible, want) << text;
  }
  // a fifth character that is no promotion letter adds nothing, nor does a sixth
  EXPECT_EQ(run(*b, "startpos moves e2e4x e7e5qq"), "");
  EXPECT_EQ(pos.board[E5], BP);
  // the last row ends at its eighth square, so a ninth row is never read
  EXPECT_EQ(run(*b, "fen 4k3/8/8/8/8/8/8/4K3/8 w - - 0 1"), "");
  EXPECT_TRUE(PositionValid);
  // tabs between moves
  run(*b, "startpos moves e2e4\te7e5 \t g1f3");
  EXPECT_EQ(pos.board[F3], WN);
}

TEST(Fen, EnPassantFieldKeptOnlyWhenUsable) {
  struct Case {
    const char* fen;
    int ep;
  };
  const Case cases[] = {
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", E6},
      {"4k3/8/8/4pP2/8/8/8/4K3 w - e6 0 1", E6},
      {"4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1", 0},   // no white pawn beside
      {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", 0},   // no pawn that moved
      {"4k3/8/8/3Pp3/8/8/8/4K3 w - e3 0 1", 0},  // a rank no double step reaches
      {"4k3/8/8/3Pp3/8/8/8/4K3 b - e6 0 1", 0},
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", E3},
      {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", E3},
      {"4k3/8/8/8/P6p/8/8/4K3 b - a3 0 1", 0},  // no wrap from the h-file
      {"4k3/8/8/8/pP6/8/8/4K3 b - b3 0 1", B3},
      {"4k3/8/8/Pp6/8/8/8/4K3 w - b6 0 1", B6},
      {"4k3/8/8/pP6/8/8/8/4K3 w - a6 0 1", A6},
      {"4k3/8/8/7P/8/8/8/4K3 w - a6 0 1", 0},
  };
  auto b = new_board();
  for (const Case& c : cases) {
    EXPECT_EQ(run(*b, std::string("fen ") + c.fen), "") << c.fen;
    EXPECT_TRUE(PositionValid) << c.fen;
    EXPECT_EQ(b->pos.cur->ep_square, c.ep) << c.fen;
  }
  // the key carries the en-passant file only when the square is kept
  run(*b, "fen 4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1");
  const u64 with = b->pos.cur->key;
  run(*b, "fen 4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(with ^ b->pos.cur->key, ZobristEp[4]);
}

TEST(Fen, Chess960CastlingField) {
  auto b = new_board();
  EXPECT_EQ(run(*b, "fen r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", true), "");
  EXPECT_TRUE(PositionValid);
  EXPECT_EQ(b->pos.cur->castling, 15);
  EXPECT_EQ(KingFile, 4);
  EXPECT_EQ(ShortRookFile, 7);
  EXPECT_EQ(LongRookFile, 0);
  // "KQkq" (X-FEN) reads the files from the board, not from an earlier field
  run(*b, "fen 1r2k1r1/8/8/8/8/8/8/1R2K1R1 w Gg - 0 1", true);
  EXPECT_EQ(run(*b, "fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true), "");
  EXPECT_TRUE(PositionValid);
  EXPECT_EQ(KingFile, 4);
  EXPECT_EQ(ShortRookFile, 7);
  EXPECT_EQ(LongRookFile, 0);
  // the outermost rook, and a right without a rook on its side is refused
  run(*b, "fen 4k3/8/8/8/8/8/8/1R2K1RR w K - 0 1", true);
  EXPECT_TRUE(PositionValid);
  EXPECT_EQ(ShortRookFile, 7);
  EXPECT_NE(run(*b, "fen 4k3/8/8/8/8/8/8/4K1R1 w Q - 0 1", true), "");
  EXPECT_FALSE(PositionValid);
  // letters that name no rook add nothing; "-" resets the files
  run(*b, "fen 1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgbHA - 0 1", true);
  EXPECT_EQ(b->pos.cur->castling, 15);
  EXPECT_EQ(ShortRookFile, 6);
  EXPECT_EQ(LongRookFile, 1);
  run(*b, "fen 1r2k1r1/8/8/8/8/8/8/1R2K1R1 w - - 0 1", true);
  EXPECT_EQ(KingFile, 255);
  EXPECT_EQ(ShortRookFile, 255);
  EXPECT_EQ(LongRookFile, 255);
  // the mask follows the files
  run(*b, "fen 1r2k1r1/8/8/8/8/8/8/1R2K1R1 w Gg - 0 1", true);
  EXPECT_EQ(CastleMask[G1], 14);
  EXPECT_EQ(CastleMask[E1], 12);
  EXPECT_EQ(CastleMask[G8], 11);
  EXPECT_EQ(CastleMask[E8], 3);
  EXPECT_EQ(CastleMask[H1], 15);
  // standard chess uses the corner squares whatever the files
  run(*b, "startpos");
  EXPECT_EQ(CastleMask[A1], 13);
  EXPECT_EQ(CastleMask[E1], 12);
  EXPECT_EQ(CastleMask[H1], 14);
  EXPECT_EQ(CastleMask[A8], 7);
  EXPECT_EQ(CastleMask[E8], 3);
  EXPECT_EQ(CastleMask[H8], 11);
  EXPECT_EQ(CastleMask[G1], 15);
}

TEST(Fen, LongMoveListStaysInsideTheStack) {
  auto b = new_board();
  std::string command = "startpos moves";
  for (int i = 0; i < 1600; i++) command += " g1f3 g8f6 f3g1 f6g8";
  EXPECT_EQ(run(*b, command), "");
  EXPECT_TRUE(PositionValid);
  Position& pos = b->pos;
  EXPECT_LT(pos.cur - pos.stack, StackSize);
  EXPECT_EQ(pos.cur->key, 0x9a06f9c2a6c86e21ULL);
  EXPECT_EQ(pos.cur->reversible, u8(6400));
  // the records repetition detection reaches are still the line's positions
  const int back = pos.cur->reversible;
  ASSERT_GE(pos.cur - pos.stack - back, 1);
  for (int i = 4; i <= back; i += 4) EXPECT_EQ(pos.cur[-i].key, pos.cur->key) << i;
  EXPECT_NE(pos.cur[-2].key, pos.cur->key);
}

TEST(Fen, ResetGameAndFreshGame) {
  auto b = new_board();
  Position& pos = b->pos;
  run(*b, "startpos moves e2e4 e7e5");
  history_at(0, WN, F3) = 7;
  gain_at(1, WN, 100) = 9;
  reset_game(pos);
  EXPECT_TRUE(PositionValid);
  EXPECT_TRUE(FreshGame);
  EXPECT_EQ(pos.cur, pos.stack + 1);
  EXPECT_EQ(pos.cur->key, 0x9a06f9c2a6c86e21ULL);
  EXPECT_EQ(pos.cur->pawn_key, 0x148305db2ed790faULL);
  EXPECT_EQ(pos.cur->material, 0x6683f20u);
  EXPECT_EQ(pos.cur->castling, 15);
  EXPECT_EQ(pos.key_count, 0u);
  EXPECT_EQ(history_at(0, WN, F3), 2048);
  EXPECT_EQ(gain_at(1, WN, 100), 0);
  EXPECT_EQ(CastleMask[H1], 14);
  // while the new game is unsearched the position command clears the gains
  gain_at(1, WN, 100) = 9;
  run(*b, "startpos");
  EXPECT_EQ(gain_at(1, WN, 100), 0);
  FreshGame = false;
  gain_at(1, WN, 100) = 9;
  run(*b, "startpos");
  EXPECT_EQ(gain_at(1, WN, 100), 9);
  ClearGains();
}
