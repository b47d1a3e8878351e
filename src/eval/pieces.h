// Piece terms of the full evaluation: one loop per kind and colour with pins,
// mobility, threats, outposts, open files and rank bonuses, and the king
// attack counts that king safety turns into scores. Written from white's side;
// the black instantiation mirrors squares and subtracts every term.
#pragma once

#include "board/tables.h"
#include "eval/eval_internal.h"
#include "eval/masks.h"

namespace vornath {

namespace pieces_detail {

constexpr ScorePair S(int o, int e) { return score_pair(o, e); }

// Rows of XrayTable. A queen has two rows because a blocker may count on one kind of line and not
// on the other: a white pawn in front of a white queen scores (1, 2) on a diagonal and nothing on
// a file or rank.
enum XrayLine { QueenOrth, QueenDiag, RookLine, BishopLine };

// Value of the single piece standing between a white slider and the black
// king, by the blocker's code; a black slider reads it at code ^ 8.
struct XrayTable {
  // Blockers not set below keep zero, such as a white rook in front of another white rook;
  // xray_scan still records their square.
  ScorePair v[4][16];
  constexpr XrayTable() : v{} {
    for (int c : {WN, WK, WBL, WBD}) v[QueenOrth][c] = S(2, 4);
    for (int c : {BN, BBL, BBD}) v[QueenOrth][c] = S(2, 5);
    v[QueenDiag][WP] = S(1, 2);
    for (int c : {WN, WK, WR}) v[QueenDiag][c] = S(2, 4);
    for (int c : {BN, BR}) v[QueenDiag][c] = S(2, 5);
    for (int c : {WN, WK, WBL, WBD}) v[RookLine][c] = S(3, 5);
    for (int c : {BP, BN, BBL, BBD}) v[RookLine][c] = S(2, 5);
    v[RookLine][BQ] = S(10, 20);
    for (int c : {WP, WN, WK, WR}) v[BishopLine][c] = S(3, 5);
    for (int c : {BP, BN}) v[BishopLine][c] = S(2, 5);
    v[BishopLine][BR] = S(15, 25);
    v[BishopLine][BQ] = S(10, 20);
  }
};
inline constexpr XrayTable XrayValue{};

// Bishop squares where an enemy pawn on the first square (and on the second)
// shuts the bishop in.
struct TrappedBishopTable {
  Bitboard first[64], second[64];
  constexpr TrappedBishopTable() : first{}, second{} {
    // Each row is bishop square, first pawn, second pawn. A white bishop on a7 loses (40, 40) to a
    // black pawn on b6 and (80, 80) if another stands on c7; c7 alone costs nothing. Squares not
    // listed keep empty masks, so the test fails there.
    constexpr int t[12][3] = {{B1, C2, D1}, {G1, F2, E1}, {A2, B3, C2}, {H2, G3, F2},
                              {A3, B4, C3}, {H3, G4, F3}, {A6, B5, C6}, {H6, G5, F6},
                              {A7, B6, C7}, {H7, G6, F7}, {B8, C7, D8}, {G8, F7, E8}};
    for (auto& e : t) {
      first[e[0]] = 1ULL << e[1];
      second[e[0]] = 1ULL << e[2];
    }
  }
};
inline constexpr TrappedBishopTable TrappedBishop{};

// Names pieces, ranks and directions from one side's view, so each loop is written once. The codes
// rely on both colours listing their kinds at the same offsets from WhiteAll and BlackAll.
template <bool White>
struct Side {
  static constexpr int Us = White ? WhiteAll : BlackAll;
  static constexpr int Them = White ? BlackAll : WhiteAll;
  static constexpr int Pawn = Us + 1, Knight = Us + 2, King = Us + 3, BishopL = Us + 4,
                       BishopD = Us + 5, Rook = Us + 6, Queen = Us + 7;
  static constexpr int TPawn = Them + 1, TKnight = Them + 2, TKing = Them + 3, TBishopL = Them + 4,
                       TBishopD = Them + 5, TRook = Them + 6, TQueen = Them + 7;
  static constexpr int Up = White ? 8 : -8;
  static constexpr int rel_rank(int sq) { return White ? rank_of(sq) : 7 - rank_of(sq); }
  // Ranks strictly in front of / behind the rank of sq, from this side.
  static constexpr Bitboard front(int sq) {
    return White ? RanksAbove[rank_of(sq)] : RanksBelow[rank_of(sq)];
  }
  static constexpr Bitboard behind(int sq) {
    return White ? RanksBelow[rank_of(sq)] : RanksAbove[rank_of(sq)];
  }
  // Both ends are included and count from this side's back rank: rel_ranks(6, 7) is ranks 7 and 8
  // for White, ranks 2 and 1 for Black.
  static constexpr Bitboard rel_ranks(int from, int to) {
    Bitboard b = 0;
    for (int r = from; r <= to; r++) b |= RankMask[White ? r : 7 - r];
    return b;
  }
  static constexpr const std::array<Bitboard, 64>& ahead() {
    return White ? FileAheadWhite : FileAheadBlack;
  }
  // Nearest set square in front of a piece of this side.
  static int nearest(Bitboard b) { return White ? lsb(b) : msb(b); }
};

// Per-colour view of the context.
template <bool White>
struct View {
  EvalContext& c;
  Bitboard& our_attacks() { return White ? c.st->white_attacks : c.st->black_attacks; }
  // Squares of our pieces that attack the enemy king; the field is named after the side in check.
  Bitboard& their_checkers() { return White ? c.st->black_checkers : c.st->white_checkers; }
  Bitboard& our_xray() { return White ? c.st->white_xray : c.st->black_xray; }
  u8* xray_from() { return White ? c.pos.xray_white : c.pos.xray_black; }
  // Two sums in one integer: the upper half counts attacking pieces, the lower 16 bits add their
  // weights. A queen and a rook on the zone give 2 * 65536 + 65, so the weights must stay below
  // 65536 in total.
  i32& attack_count() { return White ? c.attack_on_black : c.attack_on_white; }
  int& our_threats() { return White ? c.threat_white : c.threat_black; }
  int& their_threats() { return White ? c.threat_black : c.threat_white; }
  Bitboard& reach() { return White ? c.reach_white : c.reach_black; }
  void add(ScorePair v) {
    if constexpr (White)
      c.u += v;
    else
      c.u -= v;
  }
  void add_mob(ScorePair v) {
    if constexpr (White)
      c.mob += v;
    else
      c.mob -= v;
  }
};

// Pin and discovery scan of a slider on s whose line attacks are `line`.
template <bool White>
inline void xray_scan(View<White>& v, int s, Bitboard line, Bitboard king_line, XrayLine kind) {
  // The caller has checked that slider and king share a line. With exactly one piece between them
  // both attack sets stop on it, so x is that square: rook e1, king e8 and knight e5 leave e5.
  // With two or more pieces between, x is empty.
  const Bitboard x = line & king_line;
  if (!x) return;
  v.our_xray() |= x;
  const int b = lsb(x);
  v.xray_from()[b] = u8(s);
  const int code = v.c.pos.board[b];
  v.add(XrayValue.v[kind][White ? code : code ^ 8]);
}

// Adds one colour's piece terms to the context. Zones, pawn attacks and c.pawns are read here, so
// they must be filled first. Attack sets, counts and scores are only added to, so they must be
// reset before the first call for a position.
template <bool White>
inline void piece_loops(EvalContext& c) {
  using Sd = Side<White>;
  View<White> v{c};
  const Position& pos = c.pos;
  const u64* bb = pos.bitboards;
  const int their_king = White ? pos.black_king : pos.white_king;
  const Bitboard their_king_bb = square_bb(their_king);
  const Bitboard our_zone = White ? c.wz : c.bz;
  const Bitboard their_zone = White ? c.bz : c.wz;
  const Bitboard our_pa = White ? c.wpa : c.bpa;
  const Bitboard their_pa = White ? c.bpa : c.wpa;
  const Bitboard their_all = bb[Sd::Them];
  const Bitboard their_pawns = bb[Sd::TPawn];
  const Bitboard our_pawns = bb[Sd::Pawn];
  // Means not guarded by a pawn; a target that another piece guards still counts.
  const Bitboard their_undefended = their_all & ~their_pa;
  const Bitboard queen_targets = ~(bb[Sd::Us] | their_pa);
  // Unlike the queen's targets, squares of our own pieces other than pawns count too, so a rook
  // gains mobility from a rook it protects.
  const Bitboard rook_targets = ~(our_pawns | their_pa);
  // Enemy pieces other than pawns count for minors even when a pawn guards them.
  const Bitboard minor_targets = queen_targets | (their_all & ~their_pawns);
  const Bitboard their_king_rank7_8 = Sd::rel_ranks(6, 7);
  const Bitboard their_rooks_queens = bb[Sd::TRook] | bb[Sd::TQueen];
  const Bitboard their_minors = bb[Sd::TKnight] | bb[Sd::TBishopL] | bb[Sd::TBishopD];
  // Line attacks from the enemy king, computed only when a slider needs them.
  Bitboard king_diag = 0, king_orth = 0;
  bool have_diag = false, have_orth = false;
  auto kdiag = [&] {
    if (!have_diag) king_diag = bishop_attacks(their_king, c.occ), have_diag = true;
    return king_diag;
  };
  auto korth = [&] {
    if (!have_orth) king_orth = rook_attacks(their_king, c.occ), have_orth = true;
    return king_orth;
  };
  // `a` includes our own occupied squares, which our_attacks keeps as protected squares and reach
  // drops.
  auto bookkeeping = [&](int s, Bitboard a) {
    v.our_attacks() |= a;
    if (a & their_king_bb) v.their_checkers() |= square_bb(s);
    v.reach() |= a & ~bb[Sd::Us];
  };
  const Bitboard outpost_zone = (White ? (RankMask[3] | RankMask[4] | RankMask[5])
                                       : (RankMask[4] | RankMask[3] | RankMask[2])) &
                                ~(FileA | FileH);

  // Queens
  for (Bitboard b = bb[Sd::Queen]; b;) {
    const int s = pop_lsb(b);
    const Bitboard da = bishop_attacks(s, c.occ), ra = rook_attacks(s, c.occ), a = da | ra;
    // The empty-board masks tell whether queen and king share a line before the king's attacks are
    // fetched. Two squares cannot share both a diagonal and a rank or file, so at most one scan
    // applies.
    if (BishopEmpty[s] & their_king_bb)
      xray_scan(v, s, da, kdiag(), QueenDiag);
    else if (RookEmpty[s] & their_king_bb)
      xray_scan(v, s, ra, korth(), QueenOrth);
    bookkeeping(s, a);
    if (a & their_zone) v.attack_count() += 65536 + 40;
    if (a & our_zone) v.add(S(5, 2));
    v.add_mob(S(2, 2) * popcount(a & queen_targets));
    if (a & their_undefended) v.add(S(4, 4));
    if (their_pa & square_bb(s)) {
      v.their_threats()++;
      v.add(-S(8, 12));
    }
    // The seventh rank pays only while an enemy pawn or king stands on the last two ranks. The
    // extra needs a rook of ours that the queen sees along that rank and the king on the back
    // rank.
    if (Sd::rel_rank(s) == 6 && ((their_pawns | their_king_bb) & their_king_rank7_8)) {
      v.add(S(5, 25));
      if ((ra & bb[Sd::Rook] & Sd::rel_ranks(6, 6)) && (their_king_bb & Sd::rel_ranks(7, 7)))
        v.add(S(10, 15));
    }
  }

  // Rooks
  for (Bitboard b = bb[Sd::Rook]; b;) {
    const int s = pop_lsb(b);
    const Bitboard a = rook_attacks(s, c.occ);
    if (RookEmpty[s] & their_king_bb) xray_scan(v, s, a, korth(), RookLine);
    bookkeeping(s, a);
    if (a & their_zone) v.attack_count() += 65536 + 25;
    if (a & our_zone) v.add(S(3, 1));
    v.add_mob(S(2, 3) * popcount(a & rook_targets));
    if (a & their_pawns & ~their_pa) v.add(S(2, 3));
    if (a & their_minors & ~their_pa) v.add(S(4, 5));
    if (a & bb[Sd::TQueen]) {
      v.our_threats()++;
      v.add(S(5, 5));
    }
    if (their_pa & square_bb(s)) {
      v.their_threats()++;
      v.add(-S(7, 10));
    }
    const Bitboard ahead = Sd::ahead()[s];
    // No pawn of ours ahead, so the file is at least half open. The cases run from an enemy pawn,
    // through a pawn-guarded minor, to neither of these, and the first match decides.
    if (!(our_pawns & ahead)) {
      if (const Bitboard tp = their_pawns & ahead) {
        const int q = Sd::nearest(tp);
        // An enemy pawn on a neighbouring file further up may still come to guard the target, so
        // it pays less. Against a pawn on e6, a black pawn on d7 gives (3, 6); without such a pawn
        // it is (8, 11).
        v.add((their_pawns & AdjFiles[file_of(q)] & Sd::front(q)) ? S(3, 6) : S(8, 11));
      } else if (const Bitboard tm = their_minors & their_pa & ahead) {
        const int n = Sd::nearest(tm);
        // The guarded minor pays more when a pawn of ours on a neighbouring file stands behind it
        // and may still advance to attack it.
        v.add((our_pawns & AdjFiles[file_of(n)] & Sd::behind(n)) ? S(18, 11) : S(13, 6));
      } else {
        v.add(S(23, 16));
      }
      // Pieces between rook and king do not matter here, since `ahead` ignores occupancy.
      if (ahead & their_king_bb) v.add(S(15, 0));
    }
    // A rook or bishop needs a pawn's guard for any outpost bonus; a knight gets a smaller one
    // without it.
    if ((outpost_zone & square_bb(s)) && !(their_pawns & AdjFiles[file_of(s)] & Sd::front(s)) &&
        (our_pa & square_bb(s)))
      v.add((a & RankMask[rank_of(s)] & (their_undefended | their_zone)) ? S(4, 6) : S(1, 2));
    const int r = Sd::rel_rank(s);
    if (r == 7) {
      if (their_king_bb & Sd::rel_ranks(7, 7)) v.add(S(5, 10));
    } else if (r == 6) {
      if ((their_pawns | their_king_bb) & their_king_rank7_8) {
        // Two rooks that see each other on the seventh both pass this test, so with the king on
        // the back rank the pair collects (40, 100) instead of (20, 60).
        if ((their_king_bb & Sd::rel_ranks(7, 7)) &&
            (a & (bb[Sd::Queen] | bb[Sd::Rook]) & Sd::rel_ranks(6, 6)))
          v.add(S(20, 50));
        else
          v.add(S(10, 30));
      }
    } else if (r == 5) {
      if ((their_pawns | their_king_bb) & Sd::rel_ranks(5, 7)) v.add(S(5, 15));
    }
  }

  // Bishops, both square colours
  const PawnEntry& pe = c.pawns;
  for (Bitboard b = bb[Sd::BishopL] | bb[Sd::BishopD]; b;) {
    const int s = pop_lsb(b);
    const Bitboard a = bishop_attacks(s, c.occ);
    if (BishopEmpty[s] & their_king_bb) xray_scan(v, s, a, kdiag(), BishopLine);
    bookkeeping(s, a);
    if (a & their_zone) v.attack_count() += 65536 + 15;
    if (a & our_zone) v.add(S(2, 1));
    // Minors count forward squares only; a retreat or a sideways square adds nothing.
    v.add_mob(S(5, 5) * popcount(a & minor_targets & Sd::front(s)));
    if (a & their_pawns & ~their_pa) v.add(S(3, 4));
    if (a & bb[Sd::TKnight] & ~their_pa) v.add(S(5, 5));
    if (a & their_rooks_queens) {
      v.our_threats()++;
      v.add(S(7, 10));
    }
    if (their_pa & square_bb(s)) {
      v.their_threats()++;
      v.add(-S(5, 7));
    }
    // pawns on the bishop's square colour
    const bool dark = (DarkSquares & square_bb(s)) != 0;
    const int own_count =
        White ? (dark ? pe.white_dark : pe.white_light) : (dark ? pe.black_dark : pe.black_light);
    const int their_count =
        White ? (dark ? pe.black_dark : pe.black_light) : (dark ? pe.white_dark : pe.white_light);
    // Own pawns on the bishop's colour weigh fully, enemy ones half, rounded down: counts of 6 and
    // 5 give k = 8, a loss of (8, 8).
    const int k = their_count / 2 + own_count;
    v.add(-S(k, k));
    const Bitboard colour = dark ? DarkSquares : LightSquares;
    // Endgame only: enemy pawns the bishop can reach by colour, without a pawn guard, on ranks
    // behind it.
    v.add(S(0, 2) * popcount(their_pawns & colour & ~their_pa & Sd::behind(s)));
    if ((outpost_zone & square_bb(s)) && !(their_pawns & AdjFiles[file_of(s)] & Sd::front(s)) &&
        (our_pa & square_bb(s)))
      v.add((a & (their_undefended | their_zone)) ? S(4, 6) : S(1, 2));
    if (TrappedBishop.first[s] & their_pawns)
      v.add((TrappedBishop.second[s] & their_pawns) ? -S(80, 80) : -S(40, 40));
  }

  // Knights
  for (Bitboard b = bb[Sd::Knight]; b;) {
    const int s = pop_lsb(b);
    const Bitboard a = KnightAttacks[s];
    bookkeeping(s, a);
    // The king's own square is added to the zone, so a knight giving check counts as an attacker.
    if (a & (their_zone | their_king_bb)) v.attack_count() += 65536 + 15;
    if (a & (our_zone | bb[Sd::King])) v.add(S(4, 2));
    v.add_mob(S(6, 8) * popcount(a & minor_targets & Sd::front(s)));
    const int r = Sd::rel_rank(s);
    // An enemy pawn three ranks straight ahead costs 4 on our back rank down to 1 on the fourth.
    // The bound on r keeps the tested square on the board and the penalty above zero.
    if (r <= 3 && (their_pawns & square_bb(s + 3 * Sd::Up))) v.add(-S(4 - r, 4 - r));
    if (a & their_pawns & ~their_pa) v.add(S(3, 4));
    if (a & (bb[Sd::TBishopL] | bb[Sd::TBishopD]) & ~their_pa) v.add(S(5, 5));
    if (a & their_rooks_queens) {
      v.our_threats()++;
      v.add(S(7, 10));
    }
    if (their_pa & square_bb(s)) {
      v.their_threats()++;
      v.add(-S(5, 7));
    }
    // The bonuses replace each other, except the centre-file one, which is added. A guarded white
    // knight on e5 that hits a target gets (11, 13) + (3, 3) = (14, 16).
    if ((outpost_zone & square_bb(s)) && !(their_pawns & AdjFiles[file_of(s)] & Sd::front(s))) {
      ScorePair o = S(2, 3);
      if (our_pa & square_bb(s)) {
        o = S(4, 6);
        if (a & (their_undefended | their_zone)) {
          o = r == 4 ? S(11, 13) : S(9, 11);
          if (file_of(s) == 3 || file_of(s) == 4) o += S(3, 3);
        }
      }
      v.add(o);
    }
  }
}

}  // namespace pieces_detail

using pieces_detail::piece_loops;

}  // namespace vornath
