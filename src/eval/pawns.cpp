// Pawn structure evaluation, the pawn hash and the king-shelter records.
#include "eval/pawns.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/settings.h"
#include "board/tables.h"
#include "eval/caches.h"
#include "eval/evaluate.h"
#include "eval/masks.h"

namespace vornath {

namespace {

constexpr ScorePair S(int o, int e) { return score_pair(o, e); }

// Indexed by the pawn's rank counted from its own side (0 = first rank).
constexpr ScorePair PassedBase[8] = {0, 0, 0, S(10, 10), S(20, 25), S(40, 50), S(60, 75), 0};
constexpr ScorePair PassedDefended[8] = {0, 0, 0, 0, S(5, 10), S(10, 15), S(15, 25), 0};
constexpr ScorePair PassedOneSide[8] = {0, 0, 0, 0, S(2, 5), S(5, 10), S(10, 20), 0};
constexpr ScorePair PassedConnected[8] = {0, 0, 0, 0, S(5, 10), S(10, 15), S(20, 30), 0};
constexpr int EnemyKingFactor[8] = {0, 0, 0, 2, 4, 6, 10, 0};
constexpr int OwnKingFactor[8] = {0, 0, 0, 1, 2, 3, 5, 0};
constexpr ScorePair Candidate[8] = {0, 0, 0, S(5, 5), S(10, 12), S(20, 25), 0, 0};

// Weights of the colour counts, rank 1 first.
constexpr u8 SquareWeight[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 1, 2, 2, 2, 2, 1, 1,  //
    1, 2, 3, 3, 3, 3, 2, 1,  //
    1, 2, 3, 5, 5, 3, 2, 1,  //
    1, 2, 3, 5, 5, 3, 2, 1,  //
    1, 2, 3, 3, 3, 3, 2, 1,  //
    1, 1, 2, 2, 2, 2, 1, 1,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
};

constexpr int DrawTable[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};

// King-to-square distance of the pawn terms: rank steps count half when the
// square lies behind the king as seen from the pawn's side.
template <bool White>
inline int king_distance(int sq, int king) {
  int df = std::abs(file_of(sq) - file_of(king));
  int dr = std::abs(rank_of(sq) - rank_of(king));
  int m = (White ? sq < king : sq > king) ? 3 : 6;
  return std::max(6 * df, m * dr);
}

struct SideResult {
  ScorePair score;  // from this side's view
  int light, dark;
  int passed_files;
};

template <bool White>
SideResult pawn_side(Bitboard own, Bitboard opp, int own_king, int opp_king, int& dmin_own_king,
                     int& dmin_opp_king) {
  constexpr int Up = White ? 8 : -8;
  const auto& Ahead = White ? FileAheadWhite : FileAheadBlack;
  const auto& OwnAttacks = White ? PawnAttacksWhite : PawnAttacksBlack;
  // Own pawns that defend s stand on the squares an enemy pawn on s would attack.
  const auto& Defenders = White ? PawnAttacksBlack : PawnAttacksWhite;
  const Bitboard opp_attacks = White ? black_pawn_attacks(opp) : white_pawn_attacks(opp);

  SideResult res{0, 0, 0, 0};
  int files = file_set(own);
  // 1. pawn islands
  res.score -= S(0, 3) * popcount(Bitboard(files & ~(files << 1)));

  int passed_sq[8], passed_count = 0;
  for (Bitboard b = own; b;) {
    const int s = pop_lsb(b);
    const int f = file_of(s), rank = rank_of(s), r = White ? rank : 7 - rank;
    const Bitboard ahead = Ahead[s];
    // ranks "at or behind" and "at or in front of" the pawn, seen from its side
    const Bitboard behind_or_level = White ? ~RanksAbove[rank] : ~RanksBelow[rank];
    const Bitboard front_or_level = White ? ~RanksBelow[rank] : ~RanksAbove[rank];

    // 2.1 king distances, kept as minima per king
    dmin_own_king = std::min(dmin_own_king, king_distance<White>(s, own_king));
    dmin_opp_king = std::min(dmin_opp_king, king_distance<White>(s, opp_king));

    // 2.2 colour count; a pawn blocked by an enemy pawn counts twice
    int w = SquareWeight[s] * ((opp & square_bb(s + Up)) ? 2 : 1);
    if (DarkSquares & square_bb(s))
      res.dark += w;
    else
      res.light += w;

    // 2.3 gap: an own pawn two files to the left with nothing level or ahead between
    if (f >= 2 && (own & square_bb(s - 2)) && !(own & FileMask[f - 1] & front_or_level))
      res.score -= S(1, 2);

    const bool doubled = (own & FileMask[f] & ~square_bb(s)) != 0;
    const bool isolated = (own & AdjFiles[f]) == 0;

    // Backward: every neighbour is ahead, and the square the pawn needs to
    // reach to be supported is attacked by an enemy pawn.
    bool backward = false;
    if (!isolated && !(own & AdjFiles[f] & behind_or_level)) {
      int t = s + Up;
      if (!(own & OwnAttacks[s])) t = (own & OwnAttacks[s + Up]) ? s + 2 * Up : s + 3 * Up;
      backward = t >= 0 && t < 64 && (opp_attacks & square_bb(t));
    }

    if (!((own | opp) & ahead)) {
      // 2.4 open file ahead
      if (isolated && doubled)
        res.score -= S(25, 38);
      else if (isolated)
        res.score -= S(15, 20);
      else if (doubled)
        res.score -= S(4, 8);
      if (backward) res.score -= S(10, 15);

      const Bitboard span = ahead | ((ahead & ~FileH) << 1) | ((ahead & ~FileA) >> 1);
      const Bitboard x = opp & span;
      const Bitboard defenders = own & Defenders[s];
      const bool passed = !x || (!(x & ~OwnAttacks[s]) && popcount(x) <= popcount(defenders));
      if (passed) {
        ScorePair v = PassedBase[r];
        if (defenders) v += PassedDefended[r];
        if (!(opp & FilesLeft[f]) || !(opp & FilesRight[f])) v += PassedOneSide[r];
        for (int i = 0, partners = 0; i < passed_count && partners < 2; i++) {
          const int p = passed_sq[i];
          const int rp = White ? rank_of(p) : 7 - rank_of(p);
          if (std::abs(file_of(p) - f) == 1 && std::abs(rp - r) <= 2) {
            v += PassedConnected[r] + PassedConnected[rp];
            partners++;
          }
        }
        res.passed_files |= 1 << f;
        if (r >= 3) {
          const int q = s + Up;
          v += king_distance<White>(q, opp_king) * EnemyKingFactor[r] -
               king_distance<White>(q, own_king) * OwnKingFactor[r];
        }
        res.score += v;
        passed_sq[passed_count++] = s;
      } else {
        res.score += Candidate[r];
      }
    } else {
      // 2.5 a pawn in front on the file
      if (isolated && doubled)
        res.score -= S(9, 16);
      else if (isolated)
        res.score -= S(5, 8);
      else if (doubled)
        res.score -= S(2, 4);
      if (backward) res.score -= S(5, 5);
    }
  }
  return res;
}

}  // namespace

void compute_pawn_entry(const Position& pos, PawnEntry& e) {
  const Bitboard wp = pos.bitboards[WP], bp = pos.bitboards[BP];
  const int wk = pos.white_king, bk = pos.black_king;
  const int castling = pos.cur->castling;
  int dmin_w = 1000, dmin_b = 1000;

  const SideResult w = pawn_side<true>(wp, bp, wk, bk, dmin_w, dmin_b);
  const SideResult b = pawn_side<false>(bp, wp, bk, wk, dmin_b, dmin_w);
  ScorePair u = w.score - b.score;

  // 3. king proximity to the pawns, endgame only
  if (wp | bp) u += dmin_b - dmin_w;
  // 4. an enemy pawn no pawn defends inside the king's zone
  if (bp & ~black_pawn_attacks(bp) & KingAttacks[wk]) u += S(0, 5);
  if (wp & ~white_pawn_attacks(wp) & KingAttacks[bk]) u -= S(0, 5);
  // 5. castling rights
  u += S(5, 0) * popcount(Bitboard(castling & 3)) - S(5, 0) * popcount(Bitboard(castling & 12));

  // 6. weighted score, file counts, draw factors, colour counts
  const int wf = file_set(wp), bf = file_set(bp);
  e.key = pos.cur->pawn_key;
  e.white_pawn_files = u8(popcount(Bitboard(wf)));
  e.black_pawn_files = u8(popcount(Bitboard(bf)));
  e.empty_files = u8(8 - popcount(Bitboard(wf | bf)));
  e.pad = 0;
  e.white_light = u8(w.light);
  e.white_dark = u8(w.dark);
  e.black_light = u8(b.light);
  e.black_dark = u8(b.dark);
  e.white_passed = u8(w.passed_files);
  e.black_passed = u8(b.passed_files);
  e.draw_white = u8(DrawTable[e.white_pawn_files] * DrawTable[popcount(Bitboard(wf & ~bf))]);
  e.draw_black = u8(DrawTable[e.black_pawn_files] * DrawTable[popcount(Bitboard(bf & ~wf))]);
  e.score = weighted(u, PawnsWeighting);

  // 7. king shelter, with the castling squares as alternatives
  int t = white_shelter_at(wp, bp, wk);
  if (castling & CastleWK) t = std::min(t, white_shelter_at(wp, bp, G1) + 5);
  if (castling & CastleWQ) t = std::min(t, white_shelter_at(wp, bp, C1) + 5);
  e.white_shelter = t * 65536;
  t = black_shelter_at(wp, bp, bk);
  if (castling & CastleBK) t = std::min(t, black_shelter_at(wp, bp, G8) + 5);
  if (castling & CastleBQ) t = std::min(t, black_shelter_at(wp, bp, C8) + 5);
  e.black_shelter = t * 65536;
}

bool probe_pawn_entry(u64 pawn_key, PawnEntry& out) {
  if (!PawnHashTable) return false;
  const u64* slot = reinterpret_cast<const u64*>(pawn_slot(pawn_key));
  u64 w[4];
  for (int i = 0; i < 4; i++) w[i] = load_relaxed(slot[i]);
  w[0] ^= w[1] ^ w[2] ^ w[3];
  std::memcpy(&out, w, sizeof w);
  return w[0] == pawn_key;
}

void evaluate_pawns(const Position& pos, PawnEntry& entry) {
  compute_pawn_entry(pos, entry);
  if (!PawnHashTable) return;
  u64 w[4];
  std::memcpy(w, &entry, sizeof w);
  u64* slot = reinterpret_cast<u64*>(pawn_slot(entry.key));
  store_relaxed(slot[0], w[0] ^ w[1] ^ w[2] ^ w[3]);
  for (int i = 1; i < 4; i++) store_relaxed(slot[i], w[i]);
}

}  // namespace vornath
