// The attack computation: attack sets, checkers and x-rays of both sides.
#include "board/make.h"
#include "board/tables.h"

namespace vornath {

namespace {

struct SideAttacks {
  Bitboard attacks;
  Bitboard free_targets;  // attacked by knights and sliders, not holding an own piece
  Bitboard checkers;      // own pieces giving check to the enemy king
  Bitboard xray;
};

// The attacks of one side against the enemy king; `xray_from` receives the
// slider square behind each single blocker.
template <bool White>
SideAttacks side_attacks(const Position& pos, u8* xray_from) {
  constexpr int Own = White ? 0 : 8;  // code offset of this side's pieces
  const Bitboard* bb = pos.bitboards;
  const int king = White ? pos.white_king : pos.black_king;
  const int enemy_king = White ? pos.black_king : pos.white_king;
  const Bitboard enemy_king_bb = square_bb(enemy_king);
  const Bitboard occ = bb[Occupied];
  const Bitboard own = bb[Own];

  SideAttacks r;
  // 1. the king
  r.attacks = KingAttacks[king];
  r.checkers = (r.attacks & enemy_king_bb) ? square_bb(king) : 0;
  r.xray = 0;
  r.free_targets = 0;

  // 2. knights, bishops, rooks, queens
  for (Bitboard b = bb[WN + Own]; b;) {
    const int s = pop_lsb(b);
    const Bitboard a = KnightAttacks[s];
    r.attacks |= a;
    r.free_targets |= a & ~own;
    if (a & enemy_king_bb) r.checkers |= square_bb(s);
  }
  // The king's own lines, for the single piece between it and a slider.
  const Bitboard king_diagonals = bishop_attacks(enemy_king, occ);
  const Bitboard king_lines = rook_attacks(enemy_king, occ);
  for (Bitboard b = bb[WBL + Own] | bb[WBD + Own]; b;) {
    const int s = pop_lsb(b);
    const Bitboard a = bishop_attacks(s, occ);
    r.attacks |= a;
    r.free_targets |= a & ~own;
    if (a & enemy_king_bb) {
      r.checkers |= square_bb(s);
    } else if (BishopEmpty[s] & enemy_king_bb) {
      const Bitboard blocker = king_diagonals & a;
      r.xray |= blocker;
      if (blocker) xray_from[lsb(blocker)] = u8(s);
    }
  }
  for (Bitboard b = bb[WR + Own]; b;) {
    const int s = pop_lsb(b);
    const Bitboard a = rook_attacks(s, occ);
    r.attacks |= a;
    r.free_targets |= a & ~own;
    if (a & enemy_king_bb) {
      r.checkers |= square_bb(s);
    } else if (RookEmpty[s] & enemy_king_bb) {
      const Bitboard blocker = king_lines & a;
      r.xray |= blocker;
      if (blocker) xray_from[lsb(blocker)] = u8(s);
    }
  }
  for (Bitboard b = bb[WQ + Own]; b;) {
    const int s = pop_lsb(b);
    const Bitboard diagonal = bishop_attacks(s, occ), straight = rook_attacks(s, occ);
    const Bitboard a = diagonal | straight;
    r.attacks |= a;
    r.free_targets |= a & ~own;
    if (a & enemy_king_bb) {
      r.checkers |= square_bb(s);
    } else if (BishopEmpty[s] & enemy_king_bb) {
      const Bitboard blocker = king_diagonals & diagonal;
      r.xray |= blocker;
      if (blocker) xray_from[lsb(blocker)] = u8(s);
    } else if (RookEmpty[s] & enemy_king_bb) {
      const Bitboard blocker = king_lines & straight;
      r.xray |= blocker;
      if (blocker) xray_from[lsb(blocker)] = u8(s);
    }
  }

  // 4. pawns: they do not count as free targets
  const Bitboard pawns = bb[WP + Own];
  const Bitboard left = White ? (pawns & ~FileA) << 7 : (pawns & ~FileA) >> 9;
  const Bitboard right = White ? (pawns & ~FileH) << 9 : (pawns & ~FileH) >> 7;
  r.attacks |= left | right;
  if (left & enemy_king_bb) r.checkers |= square_bb(White ? enemy_king - 7 : enemy_king + 9);
  if (right & enemy_king_bb) r.checkers |= square_bb(White ? enemy_king - 9 : enemy_king + 7);
  return r;
}

}  // namespace

void compute_attacks(Position& pos) {
  PlyState* st = pos.cur;
  const SideAttacks white = side_attacks<true>(pos, pos.xray_white);
  const SideAttacks black = side_attacks<false>(pos, pos.xray_black);
  st->white_attacks = white.attacks;
  st->black_attacks = black.attacks;
  st->white_xray = white.xray;
  st->black_xray = black.xray;
  st->black_checkers = white.checkers;
  st->white_checkers = black.checkers;
  // 5. a side whose pieces attack no free square that the enemy leaves alone
  if (!(white.free_targets & ~black.attacks)) st->material_flags &= ~2;
  if (!(black.free_targets & ~white.attacks)) st->material_flags &= ~1;
}

}  // namespace vornath
