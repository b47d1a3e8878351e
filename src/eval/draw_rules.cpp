#include "eval/draw_rules.h"

#include "board/tables.h"
#include "eval/masks.h"

namespace vornath {

namespace {

constexpr Bitboard FileB = FileA << 1, FileG = FileA << 6;

inline bool on(int sq, Bitboard set) { return (set & square_bb(sq)) != 0; }
inline Bitboard bbs(std::initializer_list<int> l) {
  Bitboard b = 0;
  for (int s : l) b |= square_bb(s);
  return b;
}
// The king stands on `target` or next to it.
inline bool guards(int king, int target) { return king == target || on(target, KingAttacks[king]); }

// Black is better (or level): the draws that hold white's position.
bool black_cannot_win(const Position& pos) {
  const u64* bb = pos.bitboards;
  const PlyState* st = pos.cur;
  const Bitboard wp = bb[WP], bp = bb[BP], occ = bb[Occupied];
  const int wk = pos.white_king, bk = pos.black_king;
  // 1. stalemate: white to move with only blocked pawns and a boxed-in king
  if (pos.white_to_move && bb[WhiteAll] == (wp | bb[WK]) && !((wp << 8) & ~occ) &&
      !(white_pawn_attacks(wp) & bb[BlackAll]) && !st->ep_square &&
      !(KingAttacks[wk] & ~st->black_attacks) && !st->white_checkers)
    return true;
  // 2. the rest need black's material to be a single minor piece
  if (!(st->material_flags & 0x40)) return false;
  const bool wp_blocked = !((wp << 8) & ~occ);
  // 3. rook pawns with the wrong bishop
  if (!bb[BN]) {
    if (bb[BBD] && !(bp & ~FileH) && guards(wk, H1)) {
      if (!(on(H4, bp) && wp == bbs({G2, H3}))) return true;
    } else if (bb[BBL] && !(bp & ~FileA) && guards(wk, A1)) {
      if (!(on(A4, bp) && wp == bbs({B2, A3}))) return true;
    }
  }
  // 4. knight and rook pawn on the second rank
  if (bb[BN] &&
      ((bp == square_bb(A2) && guards(wk, A1)) || (bp == square_bb(H2) && guards(wk, H1))))
    return true;
  const Bitboard all_pawns = wp | bp;
  // 5. light-square bishop fortresses
  if (bb[BBL]) {
    if (on(B3, bp) && on(B2, wp) && !(all_pawns & ~FileB) && on(wk, bbs({A1, B1, C1, D1})) &&
        !on(bk, bbs({A1, B1})))
      return true;
    if (on(G3, bp) && on(G2, wp) && bp == square_bb(G3) && !(wp & ~FileG) && wp_blocked &&
        popcount(bb[BBL]) == 1 && on(wk, bbs({F1, G1, H1})) && !on(bk, bbs({G1, H1, H2})))
      return true;
  }
  // 6. dark-square bishop fortresses
  if (bb[BBD]) {
    if (on(B3, bp) && on(B2, wp) && bp == square_bb(B3) && !(wp & ~FileB) && wp_blocked &&
        popcount(bb[BBD]) == 1 && on(wk, bbs({A1, B1, C1})) && !on(bk, bbs({A1, B1})))
      return true;
    if (on(G3, bp) && on(G2, wp) && !(all_pawns & ~FileG) && on(wk, bbs({E1, F1, G1, H1})) &&
        !on(bk, bbs({G1, H1, H2})))
      return true;
  }
  // 7. no pawn left to promote
  return bp == 0;
}

// White is better: the draws that hold black's position.
bool white_cannot_win(const Position& pos) {
  const u64* bb = pos.bitboards;
  const PlyState* st = pos.cur;
  const Bitboard wp = bb[WP], bp = bb[BP], occ = bb[Occupied];
  const int wk = pos.white_king, bk = pos.black_king;
  // 1. stalemate: black to move with only blocked pawns and a boxed-in king
  if (!pos.white_to_move && bb[BlackAll] == (bp | bb[BK]) && !((bp >> 8) & ~occ) &&
      !(black_pawn_attacks(bp) & bb[WhiteAll]) && !st->ep_square &&
      !(KingAttacks[bk] & ~st->white_attacks) && !st->black_checkers)
    return true;
  // 2. the rest need white's material to be a single minor piece
  if (!(st->material_flags & 0x20)) return false;
  const bool bp_blocked = !((bp >> 8) & ~occ);
  // 3. rook pawns with the wrong bishop
  if (!bb[WN]) {
    if (bb[WBL] && !(wp & ~FileH) && guards(bk, H8)) {
      if (!(on(H5, wp) && bp == bbs({G7, H6}))) return true;
    } else if (bb[WBD] && !(wp & ~FileA) && guards(bk, A8)) {
      if (!(on(A5, wp) && bp == bbs({B7, A6}))) return true;
    }
  }
  // 4. knight and rook pawn on the seventh rank
  if (bb[WN] &&
      ((wp == square_bb(A7) && guards(bk, A8)) || (wp == square_bb(H7) && guards(bk, H8))))
    return true;
  const Bitboard all_pawns = wp | bp;
  // 5. light-square bishop fortresses
  if (bb[WBL]) {
    if (on(B6, wp) && on(B7, bp) && wp == square_bb(B6) && !(bp & ~FileB) && bp_blocked &&
        popcount(bb[WBL]) == 1 && on(bk, bbs({B8, C8, D8})) && !on(wk, bbs({A7, A8, B8})))
      return true;
    if (on(G6, wp) && on(G7, bp) && !(all_pawns & ~FileG) && on(bk, bbs({E8, F8, G8, H8})) &&
        !on(wk, bbs({G8, H8, H7})))
      return true;
  }
  // 6. dark-square bishop fortresses
  if (bb[WBD]) {
    if (on(B6, wp) && on(B7, bp) && !(all_pawns & ~FileB) && on(bk, bbs({A8, B8, C8, D8})) &&
        !on(wk, bbs({A7, A8, B8})))
      return true;
    if (on(G6, wp) && on(G7, bp) && wp == square_bb(G6) && !(bp & ~FileG) && bp_blocked &&
        popcount(bb[WBD]) == 1 && on(bk, bbs({F8, G8, H8})) && !on(wk, bbs({G8, H8, H7})))
      return true;
  }
  // 7. no pawn left to promote
  return wp == 0;
}

}  // namespace

int apply_draw_rules(const Position& pos, int p) {
  if (p <= 0) return black_cannot_win(pos) ? 0 : p;
  return white_cannot_win(pos) ? 0 : p;
}

}  // namespace vornath
