/*
 * Checks the packed piece-square table that fill_pst writes, one i32 per entry at piece * 64 +
 * square. Each test takes a fresh table from table(); unpack splits an entry when the opening and
 * endgame halves matter, while the symmetry and sum checks compare packed values directly. Sample
 * values pin down the numbers, and the other tests pin down the mirror rules.
 */
#include "eval/pst.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/types.h"

using namespace vornath;

namespace {

struct Pair {
  int opening, endgame;
  bool operator==(const Pair&) const = default;
};

// The engine's reading of a packed pair: endgame = low 16 bits sign-extended,
// opening = the rest rounded as (x + 0x8000) >> 16.
Pair unpack(i32 x) { return {(x + 0x8000) >> 16, i16(u16(u32(x)))}; }

// The non-zero filler makes an entry that fill_pst leaves unwritten fail the zero checks below
// instead of passing by luck.
std::vector<i32> table() {
  std::vector<i32> t(PstEntries, 0x5a5a5a5a);
  fill_pst(t.data());
  return t;
}

std::ostream& operator<<(std::ostream& os, const Pair& p) {
  return os << "(" << p.opening << ", " << p.endgame << ")";
}

}  // namespace

TEST(Pst, SampleEntries) {
  const auto t = table();
  struct Case {
    int piece, sq;
    Pair expected;
  };
  const Case cases[] = {
      {WP, A2, {-23, -7}},   {WP, D7, {8, -8}},    {WN, A1, {-58, -22}}, {WN, D5, {26, 10}},
      {WBL, D4, {15, 5}},    {WBD, A1, {-7, 0}},   {WR, D1, {8, 0}},     {WR, A7, {-4, 1}},
      {WQ, D4, {9, 5}},      {WQ, A1, {-16, -15}}, {WK, G1, {49, -50}},  {WK, E4, {-10, 22}},
      {WK, A8, {5, -53}},    {WP, E2, {2, -13}},   {BP, E7, {-2, 13}},   {WN, A8, {-120, -15}},
      {WN, H8, {-120, -15}}, {BN, A1, {120, 15}},  {WP, A1, {0, 0}},     {WP, H8, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unpack(t[c.piece * 64 + c.sq]), c.expected) << "piece " << c.piece << " sq " << c.sq;
}

// sq ^ 56 flips the rank and sq ^ 7 flips the file, so black on a7 must be the negated white entry
// of h2, the two flips combined.
TEST(Pst, ShapeOfTheTable) {
  const auto t = table();
  for (int sq = 0; sq < 64; ++sq) {
    EXPECT_EQ(t[Empty * 64 + sq], 0);
    EXPECT_EQ(t[BlackAll * 64 + sq], 0);
    EXPECT_EQ(t[WBL * 64 + sq], t[WBD * 64 + sq]);
    for (int kind = WP; kind <= WQ; ++kind) {
      EXPECT_EQ(t[(kind + 8) * 64 + sq], -t[kind * 64 + (sq ^ 56)]) << kind << " " << sq;
      EXPECT_EQ(t[kind * 64 + sq], t[kind * 64 + (sq ^ 7)]) << kind << " " << sq;
    }
  }
  EXPECT_EQ(t[BP * 64 + A7], -t[WP * 64 + H2]);
}

TEST(Pst, KnightInTheCornerIsTheLargestPenalty) {
  const auto t = table();
  int worst = 0;
  for (int kind = WP; kind <= WQ; ++kind)
    for (int sq = 0; sq < 64; ++sq) worst = std::min(worst, unpack(t[kind * 64 + sq]).opening);
  EXPECT_EQ(worst, -120);
}

// Row 0 is rank 1. Packed values add and cancel as whole integers, so a zero sum needs no
// unpacking.
TEST(Pst, StartPositionSumsToZero) {
  const auto t = table();
  const char* rows[8] = {"RNBQKBNR", "PPPPPPPP", "........", "........",
                         "........", "........", "pppppppp", "rnbqkbnr"};
  i32 sum = 0;
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 8; ++f) {
      const int sq = f + 8 * r;
      const bool dark = (DarkSquares >> sq) & 1;
      int code = 0;
      // Setting bit 0x20 folds upper case into lower case; '.' already has it and reaches the
      // default branch.
      switch (rows[r][f] | 0x20) {
        case 'p':
          code = WP;
          break;
        case 'n':
          code = WN;
          break;
        case 'b':
          code = dark ? WBD : WBL;
          break;
        case 'r':
          code = WR;
          break;
        case 'q':
          code = WQ;
          break;
        case 'k':
          code = WK;
          break;
        default:
          continue;
      }
      if (rows[r][f] >= 'a') code += 8;
      sum += t[code * 64 + sq];
    }
  EXPECT_EQ(sum, 0);
}
