// Kings and pawns only: a race count of unstoppable passers on top of the
// material and structure score, then the fortress, KPK and stalemate rules.
#include "eval/pawn_endings.h"

#include <cstdlib>

#include "board/tables.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"

namespace vornath {

// These tables are all zero until init_pawn_ending_tables has run, and until then no passer counts
// as unstoppable.
Bitboard SquareOutsideDefenderToMove[2][64];
Bitboard SquareOutsideAttackerToMove[2][64];
Bitboard KingEscort[2][64];

namespace {

constexpr Bitboard FileB = FileA << 1;
constexpr Bitboard FileG = FileA << 6;
constexpr Bitboard NotFileA = ~FileA, NotFileH = ~FileH;

constexpr Bitboard bit(int sq) { return 1ULL << sq; }
// The file masks stop captures from wrapping round the board edge: without NotFileA, a pawn on a2
// would attack h2.
constexpr Bitboard white_pawn_attacks(Bitboard b) {
  return ((b & NotFileA) << 7) | ((b & NotFileH) << 9);
}
constexpr Bitboard black_pawn_attacks(Bitboard b) {
  return ((b & NotFileA) >> 9) | ((b & NotFileH) >> 7);
}
// Squares on ranks 0..k-1.
constexpr Bitboard ranks_below(int k) { return k >= 8 ? ~0ULL : k <= 0 ? 0 : (1ULL << 8 * k) - 1; }

// The endgame score is the low 16 bits of a pair; the cast through i16 restores its sign, so
// 0xFFFB reads as -5.
constexpr int endgame_half(i32 pair) { return i16(u16(u32(pair))); }

bool at_or_next_to(int king, int sq) { return king == sq || (KingAttacks[king] & bit(sq)); }

void build_square_tables() {
  for (int s = 0; s < 64; ++s) {
    const int f = file_of(s), r = rank_of(s);
    // The outside-the-square sets: p moves to promote, k king moves to the
    // promotion square.
    for (int colour = 0; colour < 2; ++colour) {
      Bitboard defender = 0, attacker = 0;
      // Squares on the first and last rank keep empty sets, since no pawn stands there.
      if (r >= 1 && r <= 6) {
        int p;
        if (colour == 0)
          p = 7 - (r == 1 ? 2 : r);
        else
          p = r == 6 ? 5 : r;
        // p counts the double step as one move, so a pawn on its start rank needs 5. The king
        // distance kd is the larger of the file and rank distances. A white pawn on e5 has p = 3:
        // with the defender to move its king catches the pawn from kd = 4 but not from 5, and with
        // the attacker to move from 3 but not from 4.
        for (int c = 0; c < 64; ++c) {
          const int fd = std::abs(file_of(c) - f);
          const int rd = colour == 0 ? 7 - rank_of(c) : rank_of(c);
          const int kd = fd > rd ? fd : rd;
          if (kd >= p + 2) defender |= bit(c);
          if (kd > p) attacker |= bit(c);
        }
      }
      SquareOutsideDefenderToMove[colour][s] = defender;
      SquareOutsideAttackerToMove[colour][s] = attacker;
    }
    // The escort squares: the pawn's file and its neighbours, or only the
    // neighbour for a rook pawn, on the last two ranks.
    Bitboard files = 0;
    if (f > 0) files |= FileA << (f - 1);
    if (f < 7) files |= FileA << (f + 1);
    if (f > 0 && f < 7) files |= FileA << f;
    Bitboard white = 0, black = 0;
    // Last-rank squares count once the pawn has reached its sixth rank, seventh-rank squares
    // already from its fifth. A less advanced pawn has no escort squares.
    if (r >= 5) white |= files & Rank8;
    if (r >= 4) white |= files & (Rank8 >> 8);
    if (r <= 2) black |= files & Rank1;
    if (r <= 3) black |= files & (Rank1 << 8);
    KingEscort[0][s] = r >= 1 && r <= 6 ? white : 0;
    KingEscort[1][s] = r >= 1 && r <= 6 ? black : 0;
  }
}

template <bool White>
int pawn_ending(Position& pos, int material_value, int scale, u8 white_passed, u8 black_passed,
                i32 structure) {
  PlyState* st = pos.cur;
  st->white_xray = 0;
  st->black_xray = 0;
  const Bitboard wp = pos.bitboards[WP], bp = pos.bitboards[BP];
  const Bitboard white = pos.bitboards[WhiteAll], black = pos.bitboards[BlackAll];
  const Bitboard occ = pos.bitboards[Occupied];
  const int wk = pos.white_king, bk = pos.black_king;

  // 2. unstoppable passers: g for white, m for black, in ranks from home
  const Bitboard* white_outside =
      White ? SquareOutsideAttackerToMove[0] : SquareOutsideDefenderToMove[0];
  // With White to move, White is the attacker for its own passers and the defender against
  // Black's, so the two pointers take opposite tables.
  const Bitboard* black_outside =
      White ? SquareOutsideDefenderToMove[1] : SquareOutsideAttackerToMove[1];
  int g = 0, m = 0;
  for (unsigned files = white_passed; files; files &= files - 1) {
    const Bitboard on_file = wp & (FileA << __builtin_ctz(files));
    // The file sets come from the caller, and msb and lsb need a non-empty board, so a file
    // without a pawn is skipped.
    if (!on_file) continue;
    const int s = msb(on_file), r = rank_of(s);
    const Bitboard front = (FileA << file_of(s)) & (~0ULL << (s + 8));
    // An escorting king suffices by itself. Otherwise the enemy king must be outside the square
    // and no own man may stand ahead, since the tables assume a pawn that advances on each move.
    if ((KingEscort[0][s] & bit(wk)) || (!(front & white) && (white_outside[s] & bit(bk))))
      if (r > g) g = r;
  }
  for (unsigned files = black_passed; files; files &= files - 1) {
    const Bitboard on_file = bp & (FileA << __builtin_ctz(files));
    if (!on_file) continue;
    const int s = lsb(on_file), r = 7 - rank_of(s);
    const Bitboard front = (FileA << file_of(s)) & (bit(s) - 1);
    if ((KingEscort[1][s] & bit(bk)) || (!(front & black) && (black_outside[s] & bit(wk))))
      if (r > m) m = r;
  }

  // 3. base score and the race
  const int e = endgame_half(i32(u32(structure) + u32(st->psq)));
  // The sum is in White's view, and a scale of 128 leaves it unchanged. From the next line on eval
  // is in the view of the side to move.
  int eval = scale * (material_value + e) / 128;
  if (!White) eval = -eval;
  // The winner's passer must also be ahead of all enemy pawns, passed or not. With White to move
  // and g = 5, a black pawn on its own sixth rank or further cancels the bonus of 150 + 250 = 400.
  // The side not to move must lead by two ranks instead of one, because its rival moves first.
  if (White) {
    if (m < g && !(bp & ranks_below(8 - g))) eval += 150 + 50 * g;
    if (g + 1 < m && !(wp & ~ranks_below(m - 1))) eval -= 150 + 50 * m;
  } else {
    if (m + 1 < g && !(bp & ranks_below(9 - g))) eval -= 150 + 50 * g;
    if (g < m && !(wp & ~ranks_below(m))) eval += 150 + 50 * m;
  }

  // 4. attack fields
  st->white_attacks = white_pawn_attacks(wp) | KingAttacks[wk];
  st->black_attacks = black_pawn_attacks(bp) | KingAttacks[bk];
  // A white pawn on the king's square would attack just those squares from which a black pawn
  // gives check.
  st->white_checkers = bp & white_pawn_attacks(bit(wk));
  st->black_checkers = wp & black_pawn_attacks(bit(bk));
  if (KingAttacks[wk] & bit(bk)) {
    st->white_checkers |= bit(bk);
    st->black_checkers |= bit(wk);
  }

  // 5.-6. fortress draws and the exact lookup, in white's view
  int v = White ? eval : -eval;
  const bool one_pawn = (st->material_flags & MaterialClassMask) == class_flags(ClassOnePawn);
  // A side without pawns cannot be better, so its lead becomes zero. The other draws need all the
  // leader's pawns on one file and the defending king in or next to the right corner.
  if (v > 0) {
    if (!wp || (!(wp & ~FileH) && at_or_next_to(bk, H8)) ||
        (!(wp & ~FileA) && at_or_next_to(bk, A8)) ||
        ((wp & bit(B6)) && (bp & bit(B7)) && !(wp & ~FileB) && at_or_next_to(bk, A8)) ||
        ((wp & bit(G6)) && (bp & bit(G7)) && !(wp & ~FileG) && at_or_next_to(bk, H8))) {
      v = 0;
    } else if (one_pawn) {
      // The leader has a pawn at this point, so it is the only one on the board. The lookup
      // replaces the whole estimate, race bonus included: a win with the pawn on the sixth rank
      // scores 250 + 375 = 625 plus the square value.
      const int s = lsb(wp);
      const int to_move = White ? KpkAttackerToMove : KpkDefenderToMove;
      v = kpk_win(to_move, wk, bk, s) ? 250 + 75 * rank_of(s) + endgame_half(st->psq) : 0;
    }
  } else if (v < 0) {
    if (!bp || (!(bp & ~FileH) && at_or_next_to(wk, H1)) ||
        (!(bp & ~FileA) && at_or_next_to(wk, A1)) ||
        ((bp & bit(B3)) && (wp & bit(B2)) && !(bp & ~FileB) && at_or_next_to(wk, A1)) ||
        ((bp & bit(G3)) && (wp & bit(G2)) && !(bp & ~FileG) && at_or_next_to(wk, H1))) {
      v = 0;
    } else if (one_pawn) {
      // turned half a turn, the black pawn is a white one and the kings swap roles
      const int s = lsb(bp);
      const int to_move = White ? KpkDefenderToMove : KpkAttackerToMove;
      // Subtracting from 63 turns the board: a black pawn on e3 (20) becomes a white one on d6
      // (43). The square value is already in White's view, so it is added without a change of
      // sign.
      v = kpk_win(to_move, 63 - bk, 63 - wk, 63 - s)
              ? -(250 + 75 * (7 - rank_of(s))) + endgame_half(st->psq)
              : 0;
    }
  }

  // 7. stalemate of the side to move when the other side is better
  if (White) {
    // Must come after the attack fields are set, since it reads black_attacks. A double step needs
    // no test of its own because it requires the single step to be free, and the last condition
    // keeps checkmate from being scored as a draw.
    if (v < 0 && !((wp << 8) & ~occ) && !(white_pawn_attacks(wp) & black) && !st->ep_square &&
        !(KingAttacks[wk] & ~st->black_attacks) && !(st->black_attacks & bit(wk)))
      v = 0;
  } else {
    if (v > 0 && !((bp >> 8) & ~occ) && !(black_pawn_attacks(bp) & white) && !st->ep_square &&
        !(KingAttacks[bk] & ~st->white_attacks) && !(st->white_attacks & bit(bk)))
      v = 0;
  }
  return White ? v : -v;
}

}  // namespace

int pawn_ending_value(Position& pos, int material_value, int scale, u8 white_passed,
                      u8 black_passed, i32 structure) {
  return pos.white_to_move
             ? pawn_ending<true>(pos, material_value, scale, white_passed, black_passed, structure)
             : pawn_ending<false>(pos, material_value, scale, white_passed, black_passed,
                                  structure);
}

void evaluate_pawn_ending(Position& pos, int material_value, int scale, PawnEntry& entry) {
  // 1. the caller's copy of the pawn entry, recomputed when it is stale
  if (entry.key != pos.cur->pawn_key) evaluate_pawns(pos, entry);
  // Must follow the key test, which may have replaced the passed files and the score in entry.
  pos.cur->eval = pawn_ending_value(pos, material_value, scale, entry.white_passed,
                                    entry.black_passed, entry.score);
}

// Has to run before the first pawn ending is evaluated; later calls return at once.
void init_pawn_ending_tables() {
  static bool built = false;
  if (built) return;
  build_square_tables();
  init_kpk();
  built = true;
}

}  // namespace vornath
