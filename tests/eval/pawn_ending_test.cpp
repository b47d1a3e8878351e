#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/tables.h"
#include "eval/eval_tables.h"
#include "eval/eval_fixture.h"
#include "eval/material.h"
#include "eval/pawn_endings.h"
#include "memory/slab.h"

using namespace vornath;

namespace {

int endgame_half(i32 pair) { return i16(u16(u32(pair))); }

// A kings-and-pawns position from FEN, with the material flags the evaluation
// copies from the material entry and the passed files of the pawn entry.
struct Ending {
  Position pos{};
  std::vector<PlyState> states;
  MaterialEntry entry{};
  u8 white_passed = 0, black_passed = 0;

  explicit Ending(const std::string& fen) : states(StackSize) {
    vornath::testing::eval_tables_init();
    pos.stack = states.data();
    pos.cur = states.data() + 1;
    EXPECT_NE(parse_fen(pos, fen.c_str()), nullptr) << fen;
    EXPECT_TRUE(PositionValid) << fen;
    entry = material_entry(pos.cur->material);
    pos.cur->material_flags = entry.flags;
    // Passed files: no enemy pawn ahead on the pawn's file or beside it.
    const Bitboard wp = pos.bitboards[WP], bp = pos.bitboards[BP];
    for (int s = 8; s < 56; ++s) {
      const int f = file_of(s);
      Bitboard files = FileA << f;
      if (f > 0) files |= FileA << (f - 1);
      if (f < 7) files |= FileA << (f + 1);
      if ((wp >> s & 1) && !(bp & files & (~0ULL << (s + 8)))) white_passed |= u8(1 << f);
      if ((bp >> s & 1) && !(wp & files & ((1ULL << s) - 1))) black_passed |= u8(1 << f);
    }
  }

  int eval() {
    return pawn_ending_value(pos, entry.value, entry.scale, white_passed, black_passed, 0);
  }
  // The score before races and draw rules, side to move's view.
  int base() const {
    const int v = entry.scale * (entry.value + endgame_half(pos.cur->psq)) / 128;
    return pos.white_to_move ? v : -v;
  }
  int psq_endgame() const { return endgame_half(pos.cur->psq); }
};

// Colours exchanged and the board turned over, the other side to move.
std::string mirror(const std::string& fen) {
  const size_t space = fen.find(' ');
  std::vector<std::string> rows;
  std::string row;
  for (size_t i = 0; i < space; ++i) {
    if (fen[i] == '/') {
      rows.push_back(row);
      row.clear();
    } else {
      const char c = fen[i];
      row += std::isupper(c) ? char(std::tolower(c)) : char(std::toupper(c));
    }
  }
  rows.push_back(row);
  std::string out;
  for (size_t r = rows.size(); r-- > 0;) out += rows[r] + (r ? "/" : "");
  return out + (fen[space + 1] == 'w' ? " b" : " w");
}

}  // namespace

TEST(PawnEnding, KingAndPawnAgainstKing) {
  vornath::testing::eval_tables_init();
  struct Case {
    const char* fen;
    bool won;
  };
  const Case cases[] = {
      {"4k3/8/4K3/4P3/8/8/8/8 w", true},  // king in front on the sixth
      {"4k3/8/4K3/4P3/8/8/8/8 b", true},  //
      {"4k3/8/3KP3/8/8/8/8/8 w", true},   // opposition
      {"4k3/8/3KP3/8/8/8/8/8 b", false},  //
      {"k7/8/1K6/P7/8/8/8/8 w", false},   // rook pawn, corner held
      {"7k/8/8/8/8/8/P7/K7 b", true},     // the king is outside the square
      {"4k3/8/3K4/8/8/8/4P3/8 b", true},
  };
  for (const Case& c : cases) {
    Ending s(c.fen);
    ASSERT_EQ(s.entry.flags & MaterialClassMask, 0x1c);
    const int pawn = lsb(s.pos.bitboards[WP]);
    const int white_view = c.won ? 250 + 75 * rank_of(pawn) + s.psq_endgame() : 0;
    EXPECT_EQ(s.eval(), s.pos.white_to_move ? white_view : -white_view) << c.fen;
  }
}

TEST(PawnEnding, FortressDraws) {
  vornath::testing::eval_tables_init();
  const char* draws[] = {
      "7k/8/8/7P/6KP/8/8/8 w",       // h-pawns, defender on h8
      "8/6k1/8/7P/6KP/8/8/8 b",      // ... or next to it
      "k7/8/8/P7/PK6/8/8/8 w",       // a-pawns
      "k7/1p6/1P6/1P6/8/8/2K5/8 w",  // b6 against b7, defender beside a8
      "7k/6p1/6P1/6P1/8/8/5K2/8 b",  // g6 against g7
      "8/8/8/8/6kp/7p/8/7K b",       // black's h-pawns, white king on h1
      "8/8/2k5/8/1p6/1p6/1P6/K7 w",  // b3 against b2, white king on a1
  };
  for (const char* fen : draws) {
    Ending s(fen);
    EXPECT_EQ(s.eval(), 0) << fen;
  }
  // Without the corner held the same material is a plain advantage.
  Ending far("8/8/8/7P/6KP/8/8/k7 w");
  EXPECT_GT(far.eval(), 0);
  Ending far_black("8/8/8/8/6kp/7p/8/K7 b");
  EXPECT_GT(far_black.eval(), 0);
}

TEST(PawnEnding, StalemateRule) {
  vornath::testing::eval_tables_init();
  // Black to move has no move: the blocked a-pawn and a king boxed in on h8.
  Ending stalemate("7k/5K2/6P1/p7/P7/8/8/8 b");
  EXPECT_EQ(stalemate.eval(), 0);
  Ending white_to_move("7k/5K2/6P1/p7/P7/8/8/8 w");
  EXPECT_GT(white_to_move.eval(), 0);
  // An en-passant square means the pawns may still move.
  Ending ep("7k/5K2/6P1/p7/P7/8/8/8 b");
  ep.pos.cur->ep_square = A3;
  EXPECT_LT(ep.eval(), 0);
}

TEST(PawnEnding, RaceOfUnstoppablePassers) {
  vornath::testing::eval_tables_init();
  struct Case {
    const char* fen;
    int bonus;  // side to move's view
  };
  const Case cases[] = {
      // e4 outside the black king's reach: g = 3, 150 + 50 * 3
      {"8/7p/8/8/4P3/8/7P/k5K1 b", -300},
      {"8/7p/8/8/4P3/8/7P/k5K1 w", 300},
      // the black king inside the square
      {"8/7p/8/3k4/4P3/8/7P/6K1 b", 0},
      // blocked by its own king, which cannot escort a pawn on the fourth
      {"8/7p/4K3/8/4P3/8/7P/k7 b", 0},
      // an escorting king counts even in front of its pawn: g = 4
      {"8/4K2p/2k5/4P3/8/8/7P/8 b", -350},
      // black's a-pawn is faster: R = 6, 150 + 50 * 6 for black
      {"8/8/8/8/4P3/8/p6P/4k1K1 b", 450},
      // a black pawn on the third rank, stoppable or not, spoils white's count
      {"8/8/8/8/4P3/p7/1P6/k5K1 b", 0},
  };
  for (const Case& c : cases) {
    Ending s(c.fen);
    EXPECT_EQ(s.eval() - s.base(), c.bonus) << c.fen;
  }
}

TEST(PawnEnding, AttackFields) {
  vornath::testing::eval_tables_init();
  Ending s("8/8/3k4/8/3p4/4K3/2P5/8 w");
  s.pos.cur->white_xray = ~0ULL;
  s.eval();
  const PlyState& st = *s.pos.cur;
  EXPECT_EQ(st.white_checkers, 1ULL << D4);
  EXPECT_EQ(st.black_checkers, 0u);
  EXPECT_EQ(st.white_xray, 0u);
  EXPECT_TRUE(st.white_attacks >> B3 & 1);  // pawn c2
  EXPECT_TRUE(st.white_attacks >> D4 & 1);  // king e3
  EXPECT_FALSE(st.white_attacks >> C2 & 1);
  EXPECT_TRUE(st.black_attacks >> E3 & 1);  // pawn d4
  EXPECT_TRUE(st.black_attacks >> C5 & 1);  // king d6
}

TEST(PawnEnding, ColourMirrorKeepsTheScore) {
  vornath::testing::eval_tables_init();
  const char* fens[] = {
      "4k3/8/4K3/4P3/8/8/8/8 w",     "4k3/8/4K3/4P3/8/8/8/8 b",    "4k3/8/3KP3/8/8/8/8/8 b",
      "k7/8/1K6/P7/8/8/8/8 w",       "7k/8/8/8/8/8/P7/K7 b",       "7k/8/8/7P/6KP/8/8/8 w",
      "k7/1p6/1P6/1P6/8/8/2K5/8 w",  "7k/6p1/6P1/6P1/8/8/5K2/8 b", "7k/5K2/6P1/p7/P7/8/8/8 b",
      "7k/5K2/6P1/p7/P7/8/8/8 w",    "8/7p/8/8/4P3/8/7P/k5K1 b",   "8/7p/8/8/4P3/8/7P/k5K1 w",
      "8/4K2p/2k5/4P3/8/8/7P/8 b",   "8/8/3k4/8/3p4/4K3/2P5/8 w",  "8/pp3k2/8/2P5/5K2/8/6PP/8 w",
      "8/pp3k2/8/2P5/5K2/8/6PP/8 b", "2k5/8/8/8/8/8/8/4K3 w",      "8/8/8/8/8/1k6/p7/K7 b",
  };
  for (const char* fen : fens) {
    Ending a(fen), b(mirror(fen));
    EXPECT_EQ(a.eval(), b.eval()) << fen << " / " << mirror(fen);
  }
}

TEST(PawnEnding, SquareTables) {
  vornath::testing::eval_tables_init();
  struct Case {
    int colour, pawn, king;
    bool outside_defender_to_move, outside_attacker_to_move;
  };
  const Case cases[] = {
      {0, E4, A1, true, true},    // four moves to go, seven king moves
      {0, E4, B4, false, false},  // four king moves: just in
      {0, E4, A3, false, true},   // five: out only when the pawn side moves first
      {0, A2, F3, false, false},  // the double step counts: five moves to go
      {0, A2, G3, false, true},  {0, A2, H1, true, true},  {1, E5, A8, true, true},
      {1, E5, B5, false, false}, {1, E5, A6, false, true}, {1, H7, C6, false, false},
      {1, H7, B6, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bool(SquareOutsideDefenderToMove[c.colour][c.pawn] >> c.king & 1),
              c.outside_defender_to_move)
        << c.colour << " " << c.pawn << " " << c.king;
    EXPECT_EQ(bool(SquareOutsideAttackerToMove[c.colour][c.pawn] >> c.king & 1),
              c.outside_attacker_to_move)
        << c.colour << " " << c.pawn << " " << c.king;
  }
  // Escorts: the last two ranks for a pawn on the sixth, the seventh for one on
  // the fifth, none further back; a rook pawn only from the next file.
  auto squares = [](std::initializer_list<int> list) {
    Bitboard b = 0;
    for (int s : list) b |= 1ULL << s;
    return b;
  };
  EXPECT_EQ(KingEscort[0][E6], squares({D7, E7, F7, D8, E8, F8}));
  EXPECT_EQ(KingEscort[0][E5], squares({D7, E7, F7}));
  EXPECT_EQ(KingEscort[0][E4], 0u);
  EXPECT_EQ(KingEscort[0][A7], squares({B7, B8}));
  EXPECT_EQ(KingEscort[1][H3], squares({G2, G1}));
  EXPECT_EQ(KingEscort[1][D4], squares({C2, D2, E2}));
}
