/*
 * Fills a caller's list with one of two kinds of pseudo-legal move and ends it with a 0 entry,
 * without changing the position. The check generator first empties the set of our pieces that mask
 * one of our own sliders, then adds pawn captures, direct piece checks and pawn pushes, sending
 * the last two through see_ok. The gain generator walks the moves to empty squares, keeps those
 * whose table value reaches the threshold and sorts them.
 */
#include "board/quiet_checks.h"

#include "board/see.h"
#include "board/tables.h"

namespace vornath {

namespace {

constexpr Bitboard rank_bb(int r) { return Rank1 << (8 * r); }

// Pawn-attack shifts towards the enemy side: towards the a-file and the h-file.
template <bool White>
constexpr Bitboard shift_up_left(Bitboard b) {
  // The edge file is cleared before the shift, otherwise a pawn on it would wrap round the board:
  // a4 is 24, and 24 + 7 = 31 is h4.
  return White ? (b & ~FileA) << 7 : (b & ~FileA) >> 9;
}
template <bool White>
constexpr Bitboard shift_up_right(Bitboard b) {
  return White ? (b & ~FileH) << 9 : (b & ~FileH) >> 7;
}

}  // namespace

template <bool White>
u32* gen_quiet_checks(Position& pos, u32* list, Bitboard mask) {
  constexpr int Ours = White ? 0 : 8;
  constexpr int Theirs = White ? 8 : 0;
  constexpr int Up = White ? 8 : -8;
  constexpr int UpLeft = White ? 7 : -9;
  constexpr int UpRight = White ? 9 : -7;
  constexpr Bitboard Rank2 = rank_bb(White ? 1 : 6);
  constexpr Bitboard Rank7 = rank_bb(White ? 6 : 1);
  constexpr Bitboard LastRank = rank_bb(White ? 7 : 0);
  const Bitboard* bb = pos.bitboards;
  const PlyState& st = *pos.cur;
  const int k = White ? pos.black_king : pos.white_king;
  const Bitboard occ = bb[Occupied];
  const Bitboard empty = ~occ;
  // Enemy pieces outside `mask` stay in b, so captures of them can be emitted here. With all enemy
  // pieces in `mask`, b holds empty squares only and step 2 finds nothing.
  const Bitboard b = ~mask & ~bb[Ours];
  const Bitboard xray = White ? st.white_xray : st.black_xray;
  const Bitboard their_attacks = White ? st.black_attacks : st.white_attacks;
  const Bitboard* their_pawn_attacks = White ? BlackPawnAttacks : WhitePawnAttacks;
  u32* out = list;
  auto emit = [&](int from, Bitboard targets) {
    while (targets) *out++ = make_move(from, pop_lsb(targets));
  };

  // 1. Discovered checks: our pieces standing alone between our slider and their king.
  Bitboard blockers = xray & bb[Ours];
  while (blockers) {
    const int s = pop_lsb(blockers);
    const Bitboard sq = SetMask[s];
    // Subtracting Ours turns either colour's piece into the white codes. The queen needs no case:
    // alone on such a line she would already be attacking their king.
    switch (pos.board[s] - Ours) {
      case WP:
        // On the king's own file a push would keep the line closed. Pawns one step from promotion
        // are left to the generators that handle promotions.
        if (file_of(s) != file_of(k) && !(sq & Rank7) && pos.board[s + Up] == Empty) {
          *out++ = make_move(s, s + Up);
          if ((sq & Rank2) && pos.board[s + 2 * Up] == Empty) *out++ = make_move(s, s + 2 * Up);
        }
        if (!(sq & Rank7)) {
          if (shift_up_right<White>(sq) & bb[Theirs] & b) *out++ = make_move(s, s + UpRight);
          if (shift_up_left<White>(sq) & bb[Theirs] & b) *out++ = make_move(s, s + UpLeft);
        }
        break;
      case WN:
        emit(s, KnightAttacks[s] & b);
        break;
      case WK:
        // Directions 2 and 3 are rook lines, so the mask follows the kind of line joining the two
        // kings: a step along that line would uncover nothing.
        emit(s, KingAttacks[s] & b & ~their_attacks &
                    (Direction[s][k] == 2 || Direction[s][k] == 3 ? NotRookEmpty[k]
                                                                  : NotBishopEmpty[k]));
        break;
      case WBL:
      case WBD:
        emit(s, bishop_attacks(s, occ) & b);
        break;
      case WR:
        emit(s, rook_attacks(s, occ) & b);
        break;
    }
  }

  // 2. Pawn captures that check (pieces of step 1 have all their moves already).
  const Bitboard pawns = bb[Ours + WP] & ~xray;
  // Our pawn on a square attacks their king exactly when a pawn of theirs on the king's square
  // would attack that square, hence the opposite colour's table. For a black king on g8 these are
  // f7 and h7.
  const Bitboard capture_checks = bb[Theirs] & b & their_pawn_attacks[k] & ~LastRank;
  for (Bitboard t = shift_up_left<White>(pawns) & capture_checks; t;) {
    int to = pop_lsb(t);
    *out++ = make_move(to - UpLeft, to);
  }
  for (Bitboard t = shift_up_right<White>(pawns) & capture_checks; t;) {
    int to = pop_lsb(t);
    *out++ = make_move(to - UpRight, to);
  }

  // 3. Direct checks by pieces, unless a free enemy pawn (or, for the heavy
  // pieces, knight) covers the square, and only when the exchange holds.
  Bitboard free_pawns = bb[Theirs + WP] & ~xray;
  const Bitboard pawn_cover = White ? ((free_pawns & ~FileA) >> 9) | ((free_pawns & ~FileH) >> 7)
                                    : ((free_pawns & ~FileA) << 7) | ((free_pawns & ~FileH) << 9);
  Bitboard knight_cover = 0;
  for (Bitboard n = bb[Theirs + WN] & ~xray; n;) knight_cover |= KnightAttacks[pop_lsb(n)];
  // Line attacks work both ways, so the squares a rook or bishop would reach from their king are
  // those from which ours gives check.
  const Bitboard rook_lines = rook_attacks(k, occ), bishop_lines = bishop_attacks(k, occ);
  auto emit_checked = [&](int from, Bitboard targets) {
    while (targets) {
      Move m = make_move(from, pop_lsb(targets));
      if (see_ok<White>(pos, m)) *out++ = m;
    }
  };
  // A knight's cover rules out queen and rook only; for a bishop or knight the trade is even, and
  // see_ok decides.
  const Bitboard heavy_ok = b & ~pawn_cover & ~knight_cover;
  for (Bitboard q = bb[Ours + WQ] & ~xray; q;) {
    int s = pop_lsb(q);
    emit_checked(s, queen_attacks(s, occ) & (rook_lines | bishop_lines) & heavy_ok);
  }
  for (Bitboard r = bb[Ours + WR] & ~xray; r;) {
    int s = pop_lsb(r);
    emit_checked(s, rook_attacks(s, occ) & rook_lines & heavy_ok);
  }
  for (Bitboard bi = (bb[Ours + WBL] | bb[Ours + WBD]) & ~xray; bi;) {
    int s = pop_lsb(bi);
    emit_checked(s, bishop_attacks(s, occ) & bishop_lines & b & ~pawn_cover);
  }
  for (Bitboard n = bb[Ours + WN] & ~xray; n;) {
    int s = pop_lsb(n);
    emit_checked(s, KnightAttacks[s] & KnightAttacks[k] & b & ~pawn_cover);
  }

  // 4. Pawn pushes onto the squares from which a pawn attacks their king,
  // when the pawn is defended there and the exchange holds.
  const int k_rank = White ? rank_of(k) : 7 - rank_of(k);
  auto push = [&](int to, int from) {
    if (!(b & SetMask[to] & empty)) return;
    // A difference of 16 is a double push, and the midpoint is the square jumped over: h2 (15) to
    // h4 (31) needs h3 (23) empty.
    if (from - to == -2 * Up || from - to == 2 * Up) {
      if (pos.board[(from + to) / 2] != Empty) return;
    }
    if (pos.board[from] != Ours + WP) return;
    const Bitboard defended = White ? st.white_attacks : st.black_attacks;
    // The attacks of a rook or queen behind the pawn stop at the pawn, so `defended` misses the
    // support it gives once the pawn has advanced.
    const Bitboard behind =
        rook_attacks(from, occ) & (FileA << file_of(from)) & (bb[Ours + WR] | bb[Ours + WQ]);
    if (!(defended & SetMask[to]) && !behind) return;
    Move m = make_move(from, to);
    if (see_ok<White>(pos, m)) *out++ = m;
  };
  // Below 3 the pushing pawn would have to start on our first rank. At exactly 4 the target is our
  // fourth rank, the only one a double push reaches. These pawns start one file and two or three
  // ranks from the king, on no line with it, so step 1 cannot have emitted them.
  if (k_rank >= 3) {
    // The squares diagonally in front of their king, towards the h-file first.
    const int right = White ? k - 7 : k + 9, left = White ? k - 9 : k + 7;
    // On the h-file the square to the right would wrap to the a-file: for White, h8 (63) - 7 = 56
    // is a8.
    if (file_of(k) != 7) {
      push(right, right - Up);
      if (k_rank == 4) push(right, right - 2 * Up);
    }
    if (file_of(k) != 0) {
      push(left, left - Up);
      if (k_rank == 4) push(left, left - 2 * Up);
    }
  }

  // 5. Terminate.
  *out = 0;
  return out;
}

template <bool White>
u32* gen_gain_moves(Position& pos, u32* list, int threshold) {
  constexpr int Ours = White ? 0 : 8;
  constexpr int Up = White ? 8 : -8;
  constexpr Bitboard Rank2 = rank_bb(White ? 1 : 6);
  // Leaves out the pawns one step from promotion: White keeps ranks 2 to 6, Black ranks 7 down to
  // 3.
  constexpr Bitboard PushRanks = White ? 0x0000ffffffffff00ULL : 0x00ffffffffff0000ULL;
  const Bitboard* bb = pos.bitboards;
  const PlyState& st = *pos.cur;
  const Bitboard occ = bb[Occupied];
  const Bitboard empty = ~occ;
  const int t = pos.thread_index;
  u32* out = list;
  auto add = [&](int piece, int from, int to) {
    Move m = make_move(from, to);
    int g = gain_at(t, piece, int(m & 4095));
    // The gain sits above the move bits, so comparing whole entries orders by gain first and by
    // move bits only on a tie.
    if (g >= threshold) *out++ = m | (u32(u16(g)) << 16);
  };

  // 1. Pawn pushes by destination; from the second rank the double push first.
  Bitboard pushers = bb[Ours + WP] & PushRanks;
  Bitboard dest = (White ? pushers << 8 : pushers >> 8) & empty;
  while (dest) {
    const int to = pop_lsb(dest), from = to - Up;
    // `to` is already known to be empty, so only the square beyond needs a test: e2 (12) has to =
    // 20 and the double push lands on 28.
    if ((SetMask[from] & Rank2) && pos.board[to + Up] == Empty) add(Ours + WP, from, to + Up);
    add(Ours + WP, from, to);
  }

  // 2. Pieces, by kind: every empty square they attack.
  for (int piece : {WN, WBL, WBD, WR, WQ}) {
    for (Bitboard pcs = bb[Ours + piece]; pcs;) {
      const int s = pop_lsb(pcs);
      Bitboard a = piece == WN   ? KnightAttacks[s]
                   : piece == WR ? rook_attacks(s, occ)
                   : piece == WQ ? queen_attacks(s, occ)
                                 : bishop_attacks(s, occ);
      for (a &= empty; a;) add(Ours + piece, s, pop_lsb(a));
    }
  }

  // 3. The king onto safe empty squares.
  const int king = White ? pos.white_king : pos.black_king;
  // Only the king's squares are tested for attack; pins are not looked at, so another piece's move
  // may expose our king.
  for (Bitboard a = KingAttacks[king] & empty & ~(White ? st.black_attacks : st.white_attacks); a;)
    add(Ours + WK, king, pop_lsb(a));

  // 4-5. Terminate and sort best first: insertion from the back, stable.
  *out = 0;
  const long n = out - list;
  // The last entry alone is a sorted tail, so the loop starts at n - 2 and does nothing for lists
  // of 0 or 1. Gains 5, 9, 7: 9 stays before 7, then 5 moves past both, giving 9, 7, 5.
  for (long i = n - 2; i >= 0; --i) {
    const u32 m = list[i];
    long j = i;
    for (; j + 1 < n && list[j + 1] > m; ++j) list[j] = list[j + 1];
    list[j] = m;
  }
  return out;
}

// The bodies live in this source file, so other files can link to the templates only through these
// instantiations.
template u32* gen_quiet_checks<true>(Position&, u32*, Bitboard);
template u32* gen_quiet_checks<false>(Position&, u32*, Bitboard);
template u32* gen_gain_moves<true>(Position&, u32*, int);
template u32* gen_gain_moves<false>(Position&, u32*, int);

}  // namespace vornath
