// Builds the piece-square table from per-file, per-rank and per-diagonal terms.
#include "eval/pst.h"

#include <cstdlib>

namespace vornath {

namespace {

// Adding rather than or-ing the endgame half lets a negative one borrow from the upper half, so
// pairs can be summed and negated as plain integers. The multiplication also works for a negative
// opening value.
constexpr i32 pair(int opening, int endgame) { return opening * 65536 + endgame; }

// The white entry of a kind on a square; d1, d2 are the distances from the
// two long diagonals.
i32 white_entry(int kind, int sq) {
  const int f = file_of(sq), r = rank_of(sq);
  // Both run from 0 to 7 and index the D tables directly. On a1 d1 is 0 and d2 is 7; on e4 they
  // are 1 and 0.
  const int d1 = std::abs(f - r), d2 = std::abs(f + r - 7);
  switch (kind) {
    case WP: {
      if (r == 0 || r == 7) return 0;
      static constexpr int PF[8] = {-20, -8, -2, 5, 5, -2, -8, -20};
      static constexpr int PR[8] = {0, -3, -2, -1, 1, 2, 3, 0};
      static constexpr int EF[8] = {-4, -6, -8, -10, -10, -8, -6, -4};
      static constexpr int ER[8] = {0, -3, -3, -2, -1, 0, 2, 0};
      // A pawn on e4 gets 5 - 1 = 4 in the opening and -10 - 2 = -12 in the endgame.
      return pair(PF[f] + PR[r], EF[f] + ER[r]);
    }
    case WN: {
      static constexpr int NR[8] = {-32, -10, 6, 15, 21, 19, 10, -11};
      static constexpr int NF[8] = {-26, -10, 1, 5, 5, 1, -10, -26};
      static constexpr int ER[8] = {-10, -5, -2, 1, 3, 5, 2, -3};
      static constexpr int EF[8] = {-4, -1, 2, 4, 4, 2, -1, -4};
      static constexpr int D[8] = {2, 1, 0, -1, -2, -4, -7, -10};
      // The far corners replace the sum instead of adding to it: -120 where rank and file would
      // give -37.
      const int opening = (sq == A8 || sq == H8) ? -120 : NR[r] + NF[f];
      return pair(opening, ER[r] + EF[f] + D[d1] + D[d2]);
    }
    case WBL:
    case WBD: {
      static constexpr int BR[8] = {-5, 0, 0, 0, 0, 0, 0, 0};
      static constexpr int D[8] = {10, 5, 1, -3, -5, -7, -8, -12};
      static constexpr int V[8] = {3, 2, 0, 0, -2, -2, -3, -3};
      return pair(BR[r] + D[d1] + D[d2], V[d1] + V[d2]);
    }
    case WR: {
      static constexpr int RF[8] = {-4, 0, 4, 8, 8, 4, 0, -4};
      static constexpr int RR[8] = {0, 0, 0, 0, 1, 1, 1, -2};
      return pair(RF[f], RR[r]);
    }
    case WQ: {
      static constexpr int Q[8] = {-2, 0, 1, 2, 2, 1, 0, -2};
      static constexpr int DO[8] = {3, 2, 1, 0, -2, -4, -7, -10};
      static constexpr int DE[8] = {1, 0, -1, -3, -4, -6, -8, -12};
      // One table serves rank and file, and the sum enters both halves.
      const int base = Q[r] + Q[f];
      return pair((r == 0 ? -5 : 0) + base + DO[d1] + DO[d2], base + DE[d1] + DE[d2]);
    }
    case WK: {
      static constexpr int KRO[8] = {4, 1, -2, -5, -10, -15, -25, -35};
      static constexpr int KFO[8] = {40, 45, 15, -5, -5, 15, 45, 40};
      static constexpr int KRE[8] = {-30, -5, 0, 5, 10, 5, 0, -10};
      static constexpr int KFE[8] = {-15, 0, 10, 15, 15, 10, 0, -15};
      static constexpr int D[8] = {2, 0, -2, -5, -8, -12, -20, -30};
      // Diagonal distance counts in the endgame half only. In the opening g1 gets 4 + 45 = 49 and
      // e1 gets 4 - 5 = -1.
      return pair(KRO[r] + KFO[f], KRE[r] + KFE[f] + D[d1] + D[d2]);
    }
    default:
      return 0;
  }
}

}  // namespace

void fill_pst(i32* table) {
  for (int sq = 0; sq < 64; ++sq) {
    // These two codes are no single piece and the loop below skips them, so their rows are cleared
    // here.
    table[Empty * 64 + sq] = 0;
    table[BlackAll * 64 + sq] = 0;
  }
  // The reflection turns the file as well as the rank. Black still gets White's values for the
  // same file because the file tables are symmetric; an uneven one would reach Black mirrored.
  for (int kind = WP; kind <= WQ; ++kind)
    for (int sq = 0; sq < 64; ++sq) {
      table[kind * 64 + sq] = white_entry(kind, sq);
      // black: the negated white entry of the point-reflected square
      table[(kind + 8) * 64 + sq] = -white_entry(kind, 63 - sq);
    }
}

}  // namespace vornath
