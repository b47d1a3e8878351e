// King safety after the piece loops, and the passed-pawn terms that depend on
// the pieces. Both read the attack sets the piece loops have completed.
#pragma once

#include "base/settings.h"
#include "board/tables.h"
#include "eval/eval_internal.h"
#include "eval/masks.h"

namespace vornath {

namespace king_detail {

constexpr ScorePair S(int o, int e) { return score_pair(o, e); }

constexpr int KingAttackScale[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};

// Corner squares where a rook is shut in by its own king, by king square.
struct TrappedRookTable {
  Bitboard white[64], black[64];
  constexpr TrappedRookTable() : white{}, black{} {
    auto bb = [](std::initializer_list<int> l) {
      Bitboard b = 0;
      for (int s : l) b |= 1ULL << s;
      return b;
    };
    white[B1] = bb({A1, A2});
    white[C1] = bb({A1, B1, A2, B2});
    white[F1] = bb({G1, H1, G2, H2});
    white[G1] = bb({H1, H2});
    black[B8] = bb({A8, A7});
    black[C8] = bb({A8, B8, A7, B7});
    black[F8] = bb({G8, H8, G7, H7});
    black[G8] = bb({H8, H7});
  }
};
inline constexpr TrappedRookTable TrappedRookCorner{};

// The file next to an edge king: a-file king -> b-file, h-file king -> g-file.
constexpr Bitboard EdgeFileMask[8] = {FileA << 1, 0, 0, 0, 0, 0, 0, FileA << 6};

// Opening-only penalty from the attack units on a king zone and its shelter.
inline ScorePair king_danger(i32 attack, i32 shelter_word, bool attacker_has_queen,
                             int attacker_pieces) {
  int n = attack >> 16;
  if (n > 15) n = 15;
  const i64 w = attack & 0xFFFF;
  const i64 v = (((w * KingAttackScale[n]) & ~i64(7)) * 8192 + shelter_word) >> 16;
  i64 big = ((v * KingSafetyWeighting) & ~i64(1023)) * 64;
  if (!attacker_has_queen) big = (((big >> 16) * attacker_pieces) & ~i64(7)) * 8192;
  return ScorePair(big);
}

}  // namespace king_detail

inline void king_safety(EvalContext& c) {
  using namespace king_detail;
  const Position& pos = c.pos;
  const u64* bb = pos.bitboards;
  PlyState* st = c.st;
  const int wk = pos.white_king, bk = pos.black_king;

  // 2. king zones join the attack sets; touching kings check each other
  st->white_attacks |= c.wz;
  st->black_attacks |= c.bz;
  if (c.wz & square_bb(bk)) {
    st->white_checkers |= square_bb(bk);
    st->black_checkers |= square_bb(wk);
  }

  // 3. an undefended enemy pawn inside the white king's zone
  if (bb[BP] & ~c.bpa & c.wz) c.u += S(0, 5);
  // 4. a rook shut in beside the white king
  if (const Bitboard rooks = TrappedRookCorner.white[wk] & bb[WR]) {
    if (const Bitboard p = bb[WP] & FileAheadWhite[lsb(rooks)])
      c.u -= S(60 - 10 * rank_of(lsb(p)), 0);
  }
  // 5. white king danger
  c.u -= king_danger(c.attack_on_white, c.pawns.white_shelter, bb[BQ] != 0,
                     popcount(bb[BR] | bb[BN] | bb[BBL] | bb[BBD]));
  // 6.-8. the same for the black king
  if (bb[WP] & ~c.wpa & c.bz) c.u -= S(0, 5);
  if (const Bitboard rooks = TrappedRookCorner.black[bk] & bb[BR]) {
    if (const Bitboard p = bb[BP] & FileAheadBlack[msb(rooks)])
      c.u += S(10 * rank_of(msb(p)) - 10, 0);
  }
  c.u += king_danger(c.attack_on_black, c.pawns.black_shelter, bb[WQ] != 0,
                     popcount(bb[WR] | bb[WN] | bb[WBL] | bb[WBD]));

  // 9. two or more threats
  if (c.threat_white >= 2) c.u += S(15, 25);
  if (c.threat_black >= 2) c.u -= S(15, 25);

  // 10. a heavy piece cutting an edge king off
  const Bitboard all_pawns = bb[WP] | bb[BP];
  if (const Bitboard m = EdgeFileMask[file_of(bk)]; m & (bb[WR] | bb[WQ]))
    c.u += (all_pawns & m) ? S(0, 5) : S(5, 20);
  if (const Bitboard m = EdgeFileMask[file_of(wk)]; m & (bb[BR] | bb[BQ]))
    c.u -= (all_pawns & m) ? S(0, 5) : S(5, 20);
}

namespace passer_detail {

constexpr ScorePair S(int o, int e) { return score_pair(o, e); }

constexpr ScorePair FrontEmpty[8] = {0, 0, 0, S(1, 2), S(2, 3), S(3, 5), S(5, 10), 0};
constexpr ScorePair NoOwnOnPath[8] = {0, 0, 0, 0, 0, S(3, 5), S(5, 10), 0};
constexpr ScorePair NoEnemyOnPath[8] = {0, 0, 0, 0, S(5, 10), S(15, 30), S(25, 50), 0};
constexpr ScorePair PathSafe[8] = {0, 0, 0, 0, S(5, 10), S(10, 20), S(20, 40), 0};
constexpr ScorePair QueenEnding[8] = {0, 0, 0, S(5, 5), S(10, 10), S(20, 20), S(40, 40), 0};

constexpr int ClassRooks = 8;   // rook against rook
constexpr int ClassQueens = 4;  // queen against queen

template <bool White>
inline ScorePair passers(const EvalContext& c, int files) {
  const Position& pos = c.pos;
  const u64* bb = pos.bitboards;
  const PlyState* st = c.st;
  constexpr int Us = White ? WhiteAll : BlackAll, Them = White ? BlackAll : WhiteAll;
  const Bitboard their_attacks = White ? st->black_attacks : st->white_attacks;
  const Bitboard our_attacks = White ? st->white_attacks : st->black_attacks;
  const int cls = st->material_flags & 0x1C;
  const int our_king = White ? pos.white_king : pos.black_king;
  ScorePair v = 0;
  while (files) {
    const int f = __builtin_ctz(files);
    files &= files - 1;
    const Bitboard on_file = bb[Us + 1] & FileMask[f];
    if (!on_file) continue;
    const int s = White ? msb(on_file) : lsb(on_file);
    const int r = White ? rank_of(s) : 7 - rank_of(s);
    if (r < 3) continue;
    const Bitboard path = White ? FileAheadWhite[s] : FileAheadBlack[s];
    // 1. rook endings: a rook in front of its own passer, a king cut off on the edge
    if (cls == ClassRooks) {
      if (path & bb[Us + 6]) v -= r == 6 ? S(100, 100) : r == 5 ? S(25, 25) : 0;
      if ((path & square_bb(our_king)) &&
          (king_detail::EdgeFileMask[file_of(our_king)] & bb[Them + 6]))
        v -= 1 << (r - 1);
    }
    // 2. the path to promotion
    if (!(pos.board[White ? s + 8 : s - 8])) v += FrontEmpty[r];
    if (!(path & bb[Us])) v += NoOwnOnPath[r];
    if (!(path & bb[Them])) v += NoEnemyOnPath[r];
    if (!(path & their_attacks & ~our_attacks)) v += PathSafe[r];
    // 3. queen endings
    if (cls == ClassQueens) {
      if (r == 6 && (path & bb[Us + 7])) v -= S(10, 10);
      v += QueenEnding[r];
    }
  }
  return v;
}

}  // namespace passer_detail

// Piece-dependent passed-pawn terms, white's view.
inline ScorePair passed_pawn_terms(const EvalContext& c) {
  return passer_detail::passers<true>(c, c.pawns.white_passed) -
         passer_detail::passers<false>(c, c.pawns.black_passed);
}

}  // namespace vornath
