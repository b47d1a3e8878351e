#include "board/validity.h"

#include "board/fen.h"
#include "board/tables.h"

namespace vornath {

namespace {

// Squares from a to b, both included (a and b on one rank).
inline Bitboard span(int a, int b) {
  if (a > b) {
    int t = a;
    a = b;
    b = t;
  }
  return (~0ULL >> (63 - b)) & (~0ULL << a);
}

// Chess960 castling of the king on `from` with its rook on `to`.
template <bool White>
bool castle960_ok(const Position& pos, int from, int to) {
  constexpr int Base = White ? 0 : 56;
  constexpr int Ours = White ? 0 : 8;
  const PlyState& st = *pos.cur;
  if (pos.board[from] != Ours + WK || pos.board[to] != Ours + WR) return false;
  if (KingFile > 7 || from != Base + KingFile || rank_of(to) != rank_of(from)) return false;
  int king_to, rook_to;
  if (to > from) {
    if (file_of(to) != ShortRookFile || !(st.castling & (White ? CastleWK : CastleBK)))
      return false;
    king_to = Base + 6;
    rook_to = Base + 5;
  } else {
    if (file_of(to) != LongRookFile || !(st.castling & (White ? CastleWQ : CastleBQ))) return false;
    king_to = Base + 2;
    rook_to = Base + 3;
  }
  // Only the king and the castling rook may stand on the two paths.
  const Bitboard others = pos.bitboards[Occupied] & ClearMask[from] & ClearMask[to];
  if (others & (span(from, king_to) | span(to, rook_to))) return false;
  // The squares the king crosses, its own square excepted, must be safe.
  const Bitboard attacked = White ? st.black_attacks : st.white_attacks;
  return !(attacked & span(from, king_to) & ClearMask[from]);
}

}  // namespace

template <bool White>
bool is_pseudo_legal(const Position& pos, Move move) {
  constexpr int Ours = White ? 0 : 8;
  constexpr int Up = White ? 8 : -8;
  constexpr int Base = White ? 0 : 56;
  const PlyState& st = *pos.cur;
  const Bitboard* bb = pos.bitboards;
  const int from = move_from(move), to = move_to(move), kind = move_kind(move);
  const int p = pos.board[from], q = pos.board[to];

  // 1. Our piece moves; the enemy king is never taken.
  if (p == Empty || is_black(p) != !White || q == (White ? BK : WK)) return false;

  // 2. Chess960 castling: the king takes its own rook.
  if (Chess960 && kind == KindCastle) return castle960_ok<White>(pos, from, to);

  // 3. No capture of our own pieces.
  if (q != Empty && is_black(q) == !White) return false;

  const Bitboard occ = bb[Occupied];
  const Bitboard target = SetMask[to];

  // 4. Pawns.
  if (p == Ours + WP) {
    // A pawn move is ordinary, en passant or a promotion; no other kind is generated.
    if (kind == KindCastle || kind == 2) return false;
    const bool diagonal =
        White ? ((from == to - 9 && file_of(to) != 0) || (from == to - 7 && file_of(to) != 7))
              : ((from == to + 7 && file_of(to) != 0) || (from == to + 9 && file_of(to) != 7));
    if (kind == KindEnPassant) return diagonal && st.ep_square != 0 && to == st.ep_square;
    const bool last_rank = rank_of(to) == (White ? 7 : 0);
    if (last_rank != is_promotion(move)) return false;
    if (diagonal) return q != Empty;
    if (from == to - Up) return q == Empty;
    if (from == to - 2 * Up && rank_of(from) == (White ? 1 : 6))
      return q == Empty && pos.board[from + Up] == Empty;
    return false;
  }

  // 5. Other pieces.
  if (is_promotion(move) || kind == KindEnPassant || kind == 2) return false;
  if (kind == KindCastle) {
    if (p != Ours + WK || from != Base + 4) return false;
    const Bitboard attacked = White ? st.black_attacks : st.white_attacks;
    if (to == Base + 6)
      return (st.castling & (White ? CastleWK : CastleBK)) &&
             !((occ | attacked) & (SetMask[Base + 5] | SetMask[Base + 6]));
    if (to == Base + 2)
      return (st.castling & (White ? CastleWQ : CastleBQ)) &&
             !(occ & (SetMask[Base + 1] | SetMask[Base + 2] | SetMask[Base + 3])) &&
             !(attacked & (SetMask[Base + 2] | SetMask[Base + 3]));
    return false;
  }
  switch (kind_of(p)) {
    case WN:
      return KnightAttacks[from] & target;
    case WBL:
    case WBD:
      return bishop_attacks(from, occ) & target;
    case WR:
      return rook_attacks(from, occ) & target;
    case WQ:
      return queen_attacks(from, occ) & target;
    case WK:
      return (KingAttacks[from] & target) &&
             !((White ? st.black_attacks : st.white_attacks) & target);
  }
  return false;
}

template bool is_pseudo_legal<true>(const Position&, Move);
template bool is_pseudo_legal<false>(const Position&, Move);

}  // namespace vornath
