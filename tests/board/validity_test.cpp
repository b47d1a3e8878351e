/*
 * Tests is_pseudo_legal, which judges a bare move value against a position, by holding it to what
 * the move generators produce. Special positions and positions reached in random play go through
 * the same exhaustive comparison in check_position. Hand-written rows then cover malformed moves
 * and Chess960 castling, where a named reason helps more than a number. In check the agreement is
 * asked in one direction only: generated moves must pass.
 */
#include "board/validity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <string>

#include "board/picker_support.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// Positions with castling both ways, en passant, promotions by push and by
// capture, pins and checks, plus the perft positions (standard and Chess960).
const char* const Special[] = {
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    "r3k2r/8/8/8/8/5b2/8/R3K2R w KQkq - 0 1",  // f1 attacked: no king-side castling
    "r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq - 0 1",  // both paths blocked
    "1r2k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1",    // b1 attacked: queen side still allowed
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
    "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1",
    "2n3k1/1P1P4/8/8/8/8/1p1p4/2N3K1 w - - 0 1",
    "2n3k1/1P1P4/8/8/8/8/1p1p4/2N3K1 b - - 0 1",
    "4k3/8/8/8/8/8/4p3/3QK3 b - - 0 1",
    "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
};

// A move's identity is its low 15 bits: twelve for the two squares and three for the kind. The
// mask drops whatever lies above them, so each index stays below 32768.
std::bitset<32768> generated_set(Position& pos) {
  std::bitset<32768> set;
  for (Move m : generated_moves(pos)) set.set(m & 0x7fff);
  return set;
}

// Every generated move passes; every other 15-bit value fails (outside check,
// where the generators cover everything the test accepts).
void check_position(Position& pos, const std::string& where) {
  // Both the set and the check state are taken once, before the loop, as they hold for all 32768
  // values tried on this position.
  const std::bitset<32768> set = generated_set(pos);
  const bool checked = in_check(pos);
  // Trying each value covers empty origins, enemy pieces and kinds that do not suit the piece,
  // which a list of plausible moves would leave out.
  for (u32 v = 0; v < 32768; ++v) {
    const bool ok = is_pseudo_legal(pos, v);
    if (set.test(v)) {
      ASSERT_TRUE(ok) << where << " move " << v;
      // A move may arrive with its check mark set, and the mark must not change the answer.
      ASSERT_TRUE(is_pseudo_legal(pos, v | CheckFlag)) << where << " move " << v;
    } else if (!checked) {
      ASSERT_FALSE(ok) << where << " value " << v;
    }
  }
}

}  // namespace

TEST(Validity, AgreesWithTheGeneratorsOnSpecialPositions) {
  for (const char* fen : Special) {
    // A fresh board for each FEN keeps one position's state out of the next.
    FenBoard b(fen);
    check_position(b.pos, fen);
  }
}

TEST(Validity, AgreesWithTheGeneratorsAlongRandomGames) {
  std::vector<std::pair<std::string, bool>> fens = data_fens("perft.txt");
  std::vector<std::pair<std::string, bool>> openings = data_fens("openings.epd");
  // One opening in 17 is enough for variety, since each visited position costs 32768 calls.
  for (size_t i = 0; i < openings.size(); i += 17) fens.push_back(openings[i]);
  int visited = 0;
  for (size_t i = 0; i < fens.size(); ++i) {
    // The second value of each pair says whether the FEN is to be read as Chess960, which changes
    // how castling is written.
    FenBoard b(fens[i].first, fens[i].second);
    random_walk(b, 12, 1000 + i, [&](Position& pos) {
      check_position(pos, fens[i].first + " after a random line");
      ++visited;
    });
  }
  // Without this floor the test would pass with nothing compared if the data lists were empty or
  // the walks ended at once.
  EXPECT_GT(visited, 300);
}

// Other values are not tried here, because in check the function may accept moves that leave the
// king attacked.
TEST(Validity, InCheckEveryEvasionPasses) {
  // The checks come from an adjacent queen the king can take, from a bishop while White still
  // holds castling rights, and from the pawn on d4, which Black can remove by taking en passant on
  // d3.
  const char* fens[] = {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "4k3/8/8/8/1b6/8/8/R3K2R w KQ - 0 1",
                        "8/8/8/2k5/3Pp3/8/8/4K2B b - d3 0 1"};
  for (const char* fen : fens) {
    FenBoard b(fen);
    // Guards the premise: if the king were not in check, the loop would test ordinary moves and
    // prove nothing about evasions.
    ASSERT_TRUE(in_check(b.pos)) << fen;
    for (Move m : generated_moves(b.pos)) EXPECT_TRUE(is_pseudo_legal(b.pos, m)) << fen << m;
  }
}

// Most rows take a nearly valid move and spoil one thing, such as the kind, the right or a blocked
// path. H3 to a5 and a3 to h3 are steps that look like pawn captures by square number but wrap
// round the board's edge.
TEST(Validity, RejectsMalformedMoves) {
  struct Row {
    const char* fen;
    Move move;
    const char* why;
  } rows[] = {
      {"4k3/8/8/8/8/4p3/4P3/4K3 w - - 0 1", make_move(E2, E4), "double push through a piece"},
      {"4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1", make_move(E2, E4), "double push onto a piece"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", make_move(E2, E3) | (2 << 12), "pawn with kind 2"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", make_move(E2, E3, KindCastle), "pawn with kind 1"},
      {"4k3/8/8/p7/8/7P/8/4K3 w - - 0 1", make_move(H3, A5), "pawn capture from h to a"},
      {"4k3/8/8/8/8/P6p/8/4K3 w - - 0 1", make_move(A3, H3), "pawn capture from a to h"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", make_move(E2, E3, KindPromoQ),
       "promotion short of the last rank"},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", make_move(E7, E8), "last rank without a promotion"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", make_move(H1, F1, KindCastle),
       "castling kind on a rook"},
      {"4k3/8/8/8/8/8/8/R4K1R w - - 0 1", make_move(F1, H1, KindCastle),
       "castling king off its square"},
      {"4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", make_move(E1, G1, KindCastle),
       "castling without the right"},
      {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", make_move(B1, C3, KindEnPassant),
       "en passant kind on a knight"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", make_move(E5, D6, KindEnPassant),
       "en passant without the square"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", make_move(D4, D5), "empty origin"},
      {"4k3/8/8/8/8/8/8/4K2q w - - 0 1", make_move(H1, H2), "enemy piece"},
      {"4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", make_move(E1, E2), "king onto an attacked square"},
      {"4k3/8/8/8/8/8/8/R3KB1R w KQ - 0 1", make_move(E1, G1, KindCastle),
       "castling through a piece"},
  };
  for (const Row& r : rows) {
    FenBoard b(r.fen);
    // An expectation rather than an assertion, so one accepted move does not hide the results of
    // later rows.
    EXPECT_FALSE(is_pseudo_legal(b.pos, r.move)) << r.why;
  }
  // Black's own en-passant value 0 on a1 never counts as a target square.
  FenBoard b("4k3/8/8/8/8/8/1p6/4K3 b - - 0 1");
  // The step from b2 to a1 has the shape of a black pawn capture. If the value 0 were read as a
  // real en-passant square, it would match a1, so geometry alone cannot refuse this move.
  EXPECT_FALSE(is_pseudo_legal(b.pos, make_move(B2, A1, KindEnPassant)));
}

// The move names the rook's square, while the king ends on c1 or g1. From b1 with the rook on a1
// he goes to c1 and the rook to d1. A black rook on c8 therefore forbids it, but one on d8 does
// not, because only the rook lands there.
TEST(Validity, Chess960Castling) {
  struct Row {
    const char* fen;
    Move move;
    bool ok;
  } rows[] = {
      {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", make_move(B1, A1, KindCastle), true},
      {"4k3/8/8/8/8/8/8/RK6 w - - 0 1", make_move(B1, A1, KindCastle), false},
      {"4k3/8/8/8/8/8/8/RKN5 w A - 0 1", make_move(B1, A1, KindCastle), false},  // c1 blocked
      {"3rk3/8/8/8/8/8/8/RK6 w A - 0 1", make_move(B1, A1, KindCastle),
       true},  // only the rook meets d1
      {"2r1k3/8/8/8/8/8/8/RK6 w A - 0 1", make_move(B1, A1, KindCastle), false},  // c1 attacked
      {"4k3/8/8/8/8/8/8/5RK1 w F - 0 1", make_move(G1, F1, KindCastle), true},  // long: king to c1
      {"4k3/8/8/8/8/8/8/6KR w H - 0 1", make_move(G1, H1, KindCastle), true},   // king stays on g1
      {"4k2r/8/8/8/8/8/8/6KR w H - 0 1", make_move(G1, H1, KindCastle), true},  // h1 not crossed
      {"6kr/8/8/8/8/8/8/6KR b h - 0 1", make_move(G8, H8, KindCastle), true},
  };
  for (const Row& r : rows) {
    // The second argument turns on Chess960 reading, so that a right given as a file letter such
    // as A or F finds its rook.
    FenBoard b(r.fen, true);
    EXPECT_EQ(is_pseudo_legal(b.pos, r.move), r.ok) << r.fen;
    // The same position is also compared in full, which shows that no other spelling of the
    // castling move is accepted.
    check_position(b.pos, r.fen);
  }
}
