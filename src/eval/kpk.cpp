// Retrograde analysis of king and pawn against king. Positions are grouped by
// (attacker king, pawn); the defender king squares of a group form one
// bitboard, so each round handles 64 positions with a few word operations.
#include "eval/kpk.h"

#include <cstring>

namespace vornath {

u8 KpkTable[2][KpkBytes];

namespace {

constexpr Bitboard NotFileA = ~FileA, NotFileH = ~FileH;

constexpr Bitboard king_step(int sq) {
  const Bitboard b = 1ULL << sq;
  const Bitboard sides = ((b & NotFileA) >> 1) | ((b & NotFileH) << 1);
  const Bitboard row = b | sides;
  return sides | (row << 8) | (row >> 8);
}

constexpr Bitboard pawn_attacks(int sq) {
  const Bitboard b = 1ULL << sq;
  return ((b & NotFileA) << 7) | ((b & NotFileH) << 9);
}

// The eight king directions and, for each, the squares from which a step in
// that direction leaves the board.
struct Step {
  int delta;
  Bitboard edge;
};
constexpr Step Steps[8] = {{1, FileH},          {-1, FileA},        {8, Rank8},
                           {-8, Rank1},         {9, FileH | Rank8}, {7, FileA | Rank8},
                           {-7, FileH | Rank1}, {-9, FileA | Rank1}};

// The squares s with s + delta in x (wrapped bits are covered by the edges).
constexpr Bitboard from_targets(Bitboard x, int delta) {
  return delta > 0 ? x >> delta : x << -delta;
}

// Squares a rook (queen when diagonal) on q attacks with the white king on wk
// as the only blocker; the defender king does not block its own flight.
Bitboard slider_attacks(int q, int wk, bool diagonal) {
  static constexpr int Dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                     {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  Bitboard att = 0;
  for (int d = 0; d < (diagonal ? 8 : 4); ++d) {
    int f = file_of(q) + Dirs[d][0], r = rank_of(q) + Dirs[d][1];
    while (f >= 0 && f < 8 && r >= 0 && r < 8) {
      const int s = f + 8 * r;
      att |= 1ULL << s;
      if (s == wk) break;
      f += Dirs[d][0];
      r += Dirs[d][1];
    }
  }
  return att;
}

// Defender king squares (defender to move) that lose after the pawn promoted
// on q to a queen or a rook: the new piece cannot be taken and the defender
// is not stalemated. King and queen or rook against king always wins with the
// stronger side to move.
Bitboard promotion_wins(int wk, int q) {
  Bitboard wins = 0;
  for (int bk = 0; bk < 64; ++bk) {
    if (bk == wk || bk == q || (king_step(wk) >> bk & 1)) continue;
    for (bool diagonal : {true, false}) {
      const Bitboard att = slider_attacks(q, wk, diagonal);
      const Bitboard flights = king_step(bk) & ~king_step(wk) & ~att;
      if (flights >> q & 1) continue;  // takes the new piece
      const bool in_check = att >> bk & 1;
      if (flights || in_check) {
        wins |= 1ULL << bk;
        break;
      }
    }
  }
  return wins;
}

struct Work {
  Bitboard win_w[64][64];  // [attacker king][pawn]: defender king squares, attacker to move
  Bitboard win_b[64][64];  // the same, defender to move
  Bitboard promo[64][8];   // [attacker king][file]
};

void mark_round(KpkRounds* rounds, int side, int wk, int pawn, Bitboard fresh, int round) {
  if (!rounds) return;
  while (fresh) rounds->round[side][wk][pop_lsb(fresh)][pawn] = u8(round);
}

}  // namespace

int generate_kpk(u8 (*table)[KpkBytes], KpkRounds* rounds) {
  static Work w;
  std::memset(&w, 0, sizeof w);
  if (rounds) std::memset(rounds, 0, sizeof *rounds);
  for (int wk = 0; wk < 64; ++wk)
    for (int f = 0; f < 8; ++f) w.promo[wk][f] = wk == 56 + f ? 0 : promotion_wins(wk, 56 + f);

  int round = 0;
  for (bool changed = true; changed;) {
    changed = false;
    ++round;
    // 1. attacker to move: wins with one move into a lost defender position
    for (int wk = 0; wk < 64; ++wk)
      for (int p = 8; p < 56; ++p) {
        if (p == wk) continue;
        const Bitboard legal = ~(1ULL << wk | 1ULL << p | king_step(wk) | pawn_attacks(p));
        Bitboard win = 0;
        for (Bitboard t = king_step(wk) & ~(1ULL << p); t;) {
          const int to = pop_lsb(t);
          win |= w.win_b[to][p];
        }
        const int push = p + 8;
        if (push != wk) {
          const Bitboard blocked = 1ULL << push;
          if (push >= 56) {
            win |= w.promo[wk][file_of(push)] & ~blocked;
          } else {
            win |= w.win_b[wk][push] & ~blocked;
            if (p < 16 && p + 16 != wk) win |= w.win_b[wk][p + 16] & ~blocked;
          }
        }
        win &= legal;
        if (win != w.win_w[wk][p]) {
          mark_round(rounds, KpkAttackerToMove, wk, p, win & ~w.win_w[wk][p], round);
          w.win_w[wk][p] = win;
          changed = true;
        }
      }
    // 2. defender to move: lost when it has a move and every move loses
    for (int wk = 0; wk < 64; ++wk)
      for (int p = 8; p < 56; ++p) {
        if (p == wk) continue;
        const Bitboard barred = king_step(wk) | pawn_attacks(p) | 1ULL << wk;
        const Bitboard good = barred | w.win_w[wk][p];
        Bitboard all_good = ~0ULL, can_move = 0;
        for (const Step& s : Steps) {
          all_good &= from_targets(good, s.delta) | s.edge;
          can_move |= from_targets(~barred, s.delta) & ~s.edge;
        }
        const Bitboard legal = ~(1ULL << wk | 1ULL << p | king_step(wk));
        const Bitboard win = legal & ((all_good & can_move) | (~can_move & pawn_attacks(p)));
        if (win != w.win_b[wk][p]) {
          mark_round(rounds, KpkDefenderToMove, wk, p, win & ~w.win_b[wk][p], round);
          w.win_b[wk][p] = win;
          changed = true;
        }
      }
  }

  std::memset(table, 0, 2 * KpkBytes);
  for (int wk = 0; wk < 64; ++wk)
    for (int p = 8; p < 56; ++p)
      for (int bk = 0; bk < 64; ++bk) {
        const u8 bit = u8(1 << file_of(p));
        if (w.win_w[wk][p] >> bk & 1) table[KpkAttackerToMove][kpk_index(wk, bk, p)] |= bit;
        if (w.win_b[wk][p] >> bk & 1) table[KpkDefenderToMove][kpk_index(wk, bk, p)] |= bit;
      }
  return round;
}

void init_kpk() { generate_kpk(KpkTable); }

}  // namespace vornath
