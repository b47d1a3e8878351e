#include "eval/kpk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/tables.h"
#include "eval/eval_tables.h"
#include "eval/material.h"
#include "eval/pawn_endings.h"
#include "eval/eval_fixture.h"
#include "memory/slab.h"
#include "support/gaviota_tables.h"

using namespace vornath;

namespace {

// Plain square arithmetic, independent of the generator's bitboards.
int file(int s) { return s % 8; }
int rank(int s) { return s / 8; }
int distance(int a, int b) {
  return std::max(std::abs(file(a) - file(b)), std::abs(rank(a) - rank(b)));
}
bool pawn_hits(int pawn, int s) {
  return rank(s) == rank(pawn) + 1 && std::abs(file(s) - file(pawn)) == 1;
}

constexpr int KingDelta[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                 {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

template <typename F>
void king_moves(int from, F f) {
  for (const auto& d : KingDelta) {
    const int nf = file(from) + d[0], nr = rank(from) + d[1];
    if (nf >= 0 && nf < 8 && nr >= 0 && nr < 8) f(nf + 8 * nr);
  }
}

bool legal(int stm, int wk, int bk, int p) {
  if (wk == bk || wk == p || bk == p || distance(wk, bk) < 2) return false;
  return !(stm == KpkAttackerToMove && pawn_hits(p, bk));
}

// A queen (diagonal) or rook on q with the white king as the only blocker.
bool slider_hits(int q, int wk, int target, bool diagonal) {
  const int df = file(target) - file(q), dr = rank(target) - rank(q);
  if (target == q) return false;
  const bool straight = df == 0 || dr == 0, diag = std::abs(df) == std::abs(dr);
  if (!straight && !(diagonal && diag)) return false;
  const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
  for (int s = q + sf + 8 * sr; s != target; s += sf + 8 * sr)
    if (s == wk) return false;
  return true;
}

// The defender to move after a promotion on q: lost unless he takes the new
// piece or is stalemated.
bool promotion_wins(int wk, int bk, int q) {
  for (bool diagonal : {true, false}) {
    bool takes = false, moves = false;
    king_moves(bk, [&](int t) {
      if (distance(t, wk) < 2 || slider_hits(q, wk, t, diagonal)) return;
      if (t == q) takes = true;
      moves = true;
    });
    if (!takes && (moves || slider_hits(q, wk, bk, diagonal))) return true;
  }
  return false;
}

bool win(int stm, int wk, int bk, int p) { return kpk_win(stm, wk, bk, p); }

// Debian's Gaviota 3-man tables, asked about king and pawn against king.
struct Gaviota {
  vornath::testing::GaviotaTables tables{"kpk.gtb.cp4", 64};

  // Gaviota's result for king and pawn against king: the pawn's side wins
  // (1), draws (0), or the position is illegal or unknown (-1).
  int kpk(bool white_pawn, bool white_to_move, int wk, int bk, int p) const {
    unsigned ws[3] = {unsigned(wk), tb_NOSQUARE, tb_NOSQUARE};
    unsigned bs[3] = {unsigned(bk), tb_NOSQUARE, tb_NOSQUARE};
    unsigned char wp[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
    unsigned char bp[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
    (white_pawn ? ws : bs)[1] = unsigned(p);
    (white_pawn ? wp : bp)[1] = tb_PAWN;
    unsigned info = 0;
    if (!tb_probe_WDL_hard(white_to_move ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, tb_NOSQUARE,
                           tb_NOCASTLE, ws, bs, wp, bp, &info))
      return -1;
    if (info == tb_DRAW) return 0;
    if (info == (white_pawn ? tb_WMATE : tb_BMATE)) return 1;
    return -1;
  }
};

// One ply over the table itself: a won position with the attacker to move has
// a move into a won position; with the defender to move every move loses.
// `round` supplies a well-founded order: every win leads to earlier wins.
struct Check {
  int stm, wk, bk, p;
  bool expected = false;
  bool ordered = true;
};

void look_ahead(Check& c, const KpkRounds& r) {
  const int here = r.round[c.stm][c.wk][c.bk][c.p];
  if (c.stm == KpkAttackerToMove) {
    bool any = false, earlier = false;
    auto consider = [&](bool w, int round) {
      any |= w;
      earlier |= w && round < here;
    };
    king_moves(c.wk, [&](int t) {
      if (t != c.p && distance(t, c.bk) >= 2)
        consider(win(KpkDefenderToMove, t, c.bk, c.p), r.round[1][t][c.bk][c.p]);
    });
    const int push = c.p + 8;
    if (push != c.wk && push != c.bk) {
      if (rank(push) == 7) {
        consider(promotion_wins(c.wk, c.bk, push), -1);
      } else {
        consider(win(KpkDefenderToMove, c.wk, c.bk, push), r.round[1][c.wk][c.bk][push]);
        const int two = c.p + 16;
        if (rank(c.p) == 1 && two != c.wk && two != c.bk)
          consider(win(KpkDefenderToMove, c.wk, c.bk, two), r.round[1][c.wk][c.bk][two]);
      }
    }
    c.expected = any;
    c.ordered = !any || earlier;
  } else {
    bool moves = false, all = true, ordered = true;
    king_moves(c.bk, [&](int t) {
      if (distance(t, c.wk) < 2 || pawn_hits(c.p, t)) return;
      moves = true;
      if (t == c.p) {  // takes the pawn
        all = false;
        return;
      }
      const bool w = win(KpkAttackerToMove, c.wk, t, c.p);
      all &= w;
      ordered &= !w || r.round[0][c.wk][t][c.p] <= here;
    });
    c.expected = moves ? all : pawn_hits(c.p, c.bk);  // no move: mate or stalemate
    c.ordered = ordered;
  }
}

}  // namespace

// The table as start-up builds it, checked entry by entry; the rounds come
// from a second analysis into a scratch table.
TEST(Kpk, EveryEntryAgreesWithOnePlyLookAhead) {
  init_kpk();
  auto rounds = std::make_unique<KpkRounds>();
  static u8 scratch[2][KpkBytes];
  generate_kpk(scratch, rounds.get());
  for (int stm = 0; stm < 2; ++stm)
    for (int wk = 0; wk < 64; ++wk)
      for (int bk = 0; bk < 64; ++bk)
        for (int p = 8; p < 56; ++p) {
          const bool w = win(stm, wk, bk, p);
          if (!legal(stm, wk, bk, p)) {
            ASSERT_FALSE(w) << "illegal position marked won";
            continue;
          }
          Check c{stm, wk, bk, p};
          look_ahead(c, *rounds);
          ASSERT_EQ(w, c.expected) << "stm " << stm << " wk " << wk << " bk " << bk << " p " << p;
          if (w) {
            ASSERT_GT(rounds->round[stm][wk][bk][p], 0);
            ASSERT_TRUE(c.ordered) << "stm " << stm << " wk " << wk << " bk " << bk << " p " << p;
          }
        }
}

// Every legal entry against Debian's Gaviota tables, an analysis of its own.
TEST(Kpk, EveryEntryEqualsGaviota) {
  init_kpk();
  Gaviota gaviota;
  ASSERT_TRUE(gaviota.tables.ready) << "Gaviota 3-man tables not found under " << GAVIOTA_TABLES;
  for (int stm = 0; stm < 2; ++stm)
    for (int wk = 0; wk < 64; ++wk)
      for (int bk = 0; bk < 64; ++bk)
        for (int p = 8; p < 56; ++p) {
          if (!legal(stm, wk, bk, p)) continue;
          const int expected = gaviota.kpk(true, stm == KpkAttackerToMove, wk, bk, p);
          ASSERT_GE(expected, 0) << "Gaviota has no result: stm " << stm << " wk " << wk << " bk "
                                 << bk << " p " << p;
          ASSERT_EQ(win(stm, wk, bk, p), expected == 1)
              << "stm " << stm << " wk " << wk << " bk " << bk << " p " << p;
        }
}

TEST(Kpk, Examples) {
  init_kpk();
  struct Case {
    int wk, p, bk;
    bool attacker_to_move, defender_to_move;
  };
  const Case cases[] = {
      {E6, E5, E8, true, true},    // king in front on the sixth: won either way
      {D6, E6, E8, true, false},   // opposition decides
      {B6, A5, A8, false, false},  // rook pawn, defender in the corner
      {G6, H6, H8, false, false}, {A1, E7, D7, false, false},  // the pawn falls
      {A1, E7, A8, true, true},                                // promotes
      {E6, E7, E8, true, false},                               // defender to move is stalemated
      {A1, A2, H8, true, true},  // out of the square with either side to move
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kpk_win(KpkAttackerToMove, c.wk, c.bk, c.p), c.attacker_to_move)
        << c.wk << " " << c.p;
    EXPECT_EQ(kpk_win(KpkDefenderToMove, c.wk, c.bk, c.p), c.defender_to_move)
        << c.wk << " " << c.p;
  }
}

TEST(Kpk, FileMirrorSymmetry) {
  init_kpk();
  for (int stm = 0; stm < 2; ++stm)
    for (int wk = 0; wk < 64; ++wk)
      for (int bk = 0; bk < 64; ++bk)
        for (int p = 8; p < 56; ++p)
          ASSERT_EQ(kpk_win(stm, wk, bk, p), kpk_win(stm, wk ^ 7, bk ^ 7, p ^ 7));
}

// A timing, not a check: runs only when VORNATH_BENCH is set.
TEST(Kpk, BuildTime) {
  if (!std::getenv("VORNATH_BENCH")) GTEST_SKIP() << "set VORNATH_BENCH to measure";
  static u8 table[2][KpkBytes];
  const auto start = std::chrono::steady_clock::now();
  generate_kpk(table);
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  std::printf("KPK tables: %lld us\n", (long long)us);
}

namespace {

// The pawn-ending evaluation of king and pawn against king, side to move's view.
int pawn_ending_eval(bool white_pawn, bool white_to_move, int wk, int bk, int p) {
  char board[64];
  std::fill(board, board + 64, '.');
  board[wk] = 'K';
  board[bk] = 'k';
  board[p] = white_pawn ? 'P' : 'p';
  std::string fen;
  for (int r = 7; r >= 0; --r) {
    for (int f = 0; f < 8;) {
      int empty = 0;
      while (f < 8 && board[8 * r + f] == '.') ++empty, ++f;
      if (empty) fen += char('0' + empty);
      if (f < 8) fen += board[8 * r + f++];
    }
    if (r) fen += '/';
  }
  fen += white_to_move ? " w - - 0 1" : " b - - 0 1";
  static std::vector<PlyState> states(
      StackSize);  // one stack for all: a fresh one costs more than the check
  Position pos{};
  pos.stack = states.data();
  pos.cur = states.data() + 1;
  EXPECT_NE(parse_fen(pos, fen.c_str()), nullptr) << fen;
  EXPECT_TRUE(PositionValid) << fen;
  const MaterialEntry entry = material_entry(pos.cur->material);
  pos.cur->material_flags = entry.flags;
  const u8 passed = u8(1 << file_of(p));  // a lone pawn is passed
  return pawn_ending_value(pos, entry.value, entry.scale, white_pawn ? passed : 0,
                           white_pawn ? 0 : passed, 0);
}

}  // namespace

// What the pawn-ending evaluation calls a draw (0) or a win for the pawn's
// side, for every king-and-pawn position of either colour and either side to
// move, against Gaviota: this covers the rook-pawn corner rule, the stalemate
// rule and the lookup with the board turned for a black pawn.
TEST(Kpk, PawnEndingLabelsEqualGaviota) {
  vornath::testing::eval_tables_init();
  Gaviota gaviota;
  ASSERT_TRUE(gaviota.tables.ready) << "Gaviota 3-man tables not found under " << GAVIOTA_TABLES;
  for (bool white_pawn : {true, false})
    for (bool white_to_move : {true, false}) {
      const bool attacker_to_move = white_pawn == white_to_move;
      for (int wk = 0; wk < 64; ++wk)
        for (int bk = 0; bk < 64; ++bk)
          for (int p = 8; p < 56; ++p) {
            // the same position seen from the pawn's side, for the legality test
            const int ak = white_pawn ? wk : 63 - bk, dk = white_pawn ? bk : 63 - wk;
            const int ap = white_pawn ? p : 63 - p;
            if (!legal(attacker_to_move ? KpkAttackerToMove : KpkDefenderToMove, ak, dk, ap))
              continue;
            const int expected = gaviota.kpk(white_pawn, white_to_move, wk, bk, p);
            ASSERT_GE(expected, 0);
            const int v = pawn_ending_eval(white_pawn, white_to_move, wk, bk, p);
            const int for_pawn = attacker_to_move ? v : -v;
            const char* label = for_pawn > 0 ? "win" : for_pawn == 0 ? "draw" : "loss";
            ASSERT_STREQ(label, expected ? "win" : "draw")
                << (white_pawn ? "white" : "black") << " pawn " << p << ", wk " << wk << " bk "
                << bk << (white_to_move ? ", white" : ", black") << " to move: value " << v;
          }
    }
}
