/*
 * Checks the value, scale and flags computed for material balances, without setting up a board. A
 * short text such as "KR-KN" becomes piece counts, the counts become a table index, and the entry
 * at that index is compared with a written-out number or with a second calculation made here. The
 * whole-table mirror test goes the other way, splitting an index back into counts to find its
 * colour twin. The material options are shared globals, so the tests that change them hold a guard
 * that puts the old values back.
 */
#include "eval/material.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "shell/options.h"

using namespace vornath;

namespace {

// Bishops are counted by square colour because the index has a separate digit for each; the
// opposite-bishop and bishop-pair rules depend on it.
struct Counts {
  int wq = 0, bq = 0, wr = 0, br = 0, wbl = 0, wbd = 0, bbl = 0, bbd = 0, wn = 0, bn = 0, wp = 0,
      bp = 0;
};

// One side's men as letters after the K: Q, R, L (light-square bishop),
// D (dark-square bishop), N, P; "KQ-KR" is a queen against a rook.
Counts sig(const char* text) {
  Counts c;
  // Letters count for white until the '-', then for black: "KQ-KR" gives wq = 1 and br = 1.
  bool black = false;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '-':
        black = true;
        break;
      case 'Q':
        ++(black ? c.bq : c.wq);
        break;
      case 'R':
        ++(black ? c.br : c.wr);
        break;
      case 'L':
        ++(black ? c.bbl : c.wbl);
        break;
      case 'D':
        ++(black ? c.bbd : c.wbd);
        break;
      case 'N':
        ++(black ? c.bn : c.wn);
        break;
      case 'P':
        ++(black ? c.bp : c.wp);
        break;
      // Skips the K of each side. A mistyped letter also lands here and silently gives a smaller
      // balance.
      default:
        break;
    }
  }
  return c;
}

int index_of(const Counts& c) {
  // A mixed-radix number with one digit per kind of man. Nothing checks the ranges: a count above
  // its digit's limit carries into the next digit and names a different balance.
  return c.wq * MatWQ + c.bq * MatBQ + c.wr * MatWR + c.br * MatBR + c.wbl * MatWBL +
         c.wbd * MatWBD + c.bbl * MatBBL + c.bbd * MatBBD + c.wn * MatWN + c.bn * MatBN +
         c.wp * MatWP + c.bp * MatBP;
}

Counts counts_of(int i) {
  // Undoes `index_of` by peeling off the digits: queens and each bishop colour run from 0 to 1,
  // rooks and knights from 0 to 2, pawns from 0 to 8. Index 5184 leaves 0 in the lower digits and
  // 5184 / 5184 % 9 = 1, a lone white pawn. The divisors have to match the Mat weights.
  Counts c;
  c.wq = i % 2, c.bq = i / 2 % 2, c.wr = i / 4 % 3, c.br = i / 12 % 3;
  c.wbl = i / 36 % 2, c.wbd = i / 72 % 2, c.bbl = i / 144 % 2, c.bbd = i / 288 % 2;
  c.wn = i / 576 % 3, c.bn = i / 1728 % 3, c.wp = i / 5184 % 9, c.bp = i / 46656 % 9;
  return c;
}

// Colours exchanged; a board turned over puts each bishop on the other square colour.
int mirrored(int i) {
  const Counts c = counts_of(i);
  Counts m;
  m.wq = c.bq, m.bq = c.wq, m.wr = c.br, m.br = c.wr;
  // A white light-square bishop becomes a black dark-square one and so on; mirroring twice gives
  // the first index back.
  m.wbl = c.bbd, m.wbd = c.bbl, m.bbl = c.wbd, m.bbd = c.wbl;
  m.wn = c.bn, m.bn = c.wn, m.wp = c.bp, m.bp = c.wp;
  return index_of(m);
}

u8 mirrored_flags(u8 f) {
  // Swaps bit 0 with bit 1 and bit 5 with bit 6, the flags that belong to one colour, and keeps
  // the rest (0x9c). So 0x82 for "KLN-K" turns into 0x81, as listed for "K-KDN".
  return u8((f & 0x9c) | (f & 1) << 1 | (f >> 1 & 1) | (f & 0x20) << 1 | (f >> 1 & 0x20));
}

std::vector<u32> full_table() {
  // Uses the option values in force at the time of the call, so a test can compare a table made
  // before a change with one made after it.
  std::vector<u32> t(MaterialEntries);
  fill_material_table(t.data());
  return t;
}

// Restores the material options whatever a test changed.
struct OptionGuard {
  // Copied when the guard is constructed, so declare it before the first change to an option.
  i32 saved[15] = {WhiteBishopPair, WhitePawn,   WhiteKnight,      WhiteLightBishop,
                   WhiteDarkBishop, WhiteRook,   WhiteQueen,       BlackBishopPair,
                   BlackPawn,       BlackKnight, BlackLightBishop, BlackDarkBishop,
                   BlackRook,       BlackQueen,  MaterialWeighting};
  ~OptionGuard() {
    // Same order as `saved`, since the two lists are matched by position; a new option has to go
    // into both. Being a destructor, this also runs when a failing ASSERT leaves the test early.
    i32* vars[15] = {&WhiteBishopPair, &WhitePawn,   &WhiteKnight,      &WhiteLightBishop,
                     &WhiteDarkBishop, &WhiteRook,   &WhiteQueen,       &BlackBishopPair,
                     &BlackPawn,       &BlackKnight, &BlackLightBishop, &BlackDarkBishop,
                     &BlackRook,       &BlackQueen,  &MaterialWeighting};
    for (int i = 0; i < 15; ++i) *vars[i] = saved[i];
  }
};

}  // namespace

TEST(Material, SignatureTable) {
  struct Case {
    const char* sig;
    int value, scale, flags;
  };
  const Case cases[] = {
      {"K-K", 0, 192, 0x00},        // bare kings
      {"KQ-K", 1056, 128, 0x02},    // (1150 * 2 + 1025 * 6) / 8
      {"K-KQ", -1056, 128, 0x01},   //
      {"KN-K", 0, 128, 0x20},       // a lone minor cannot win
      {"KLN-K", 680, 128, 0x82},    // corner mate
      {"K-KDN", -680, 128, 0x81},   //
      {"KP-K", 125, 184, 0x1c},     // one pawn: class 7
      {"K-KP", -125, 184, 0x1c},    //
      {"KR-KR", 0, 96, 0x0b},       // class 2
      {"KQ-KQ", 0, 112, 0x07},      // class 1
      {"KL-KL", 0, 120, 0x6c},      // class 3, single minors
      {"KL-KD", 0, 48, 0x70},       // class 4
      {"KLPP-KDP", 121, 56, 0x70},  // opposite bishops with pawns: 48 + 4 * 2
      {"KN-KN", 0, 128, 0x74},      // class 5
      {"KL-KN", 0, 128, 0x78},      // class 6
      {"KR-KN", 52, 128, 0x42},     // rook against knight: 2/10 of 262
      {"KNN-K", 0, 128, 0x02},      // two knights cannot force mate
      {"KNN-KP", 159, 128, 0x02},   // 3/10 of 530 while black has a pawn
      {"KP-KNN", 0, 128, 0x01},     // ... but not for black
      {"KQRRLDNNPPPPPPPP-KQRRLDNNPPPPPPPP", 0, 128, 0x03},  // start position
      {"KPPPPP-KL", 254, 128, 0x41},  // five pawns: a lone minor may null-move
      {"KPPPP-KL", 131, 128, 0x40},   // four: it may not
      {"KRPP-KR", 224, 100, 0x0b},    // rook ending, scale 96 + 2 * 2
      {"KQP-KQ", 73, 113, 0x07},      // queen ending, scale 112 + 1, 7/10 of 105
  };
  for (const Case& c : cases) {
    // Computes the single entry directly, so a failure here points at the rules and not at the
    // packing or the table fill.
    const MaterialEntry e = compute_material_entry(index_of(sig(c.sig)));
    EXPECT_EQ(e.value, c.value) << c.sig;
    EXPECT_EQ(e.scale, c.scale) << c.sig;
    EXPECT_EQ(e.flags, c.flags) << c.sig;
  }
}

TEST(Material, StartPositionIsTheLastIndex) {
  // Every digit is at its maximum: 5183 for the pieces, plus 8 * 5184 and 8 * 46656 for the pawns,
  // makes 419903.
  EXPECT_EQ(index_of(sig("KQRRLDNNPPPPPPPP-KQRRLDNNPPPPPPPP")), 419903);
  // The packed key a position carries has to reach the same index as the counts do.
  EXPECT_EQ(material_index(0x6683f20u), 419903u);
}

TEST(Material, TableMatchesSingleEntriesAndPacking) {
  const auto t = full_table();
  // A sample, to save time. The step shares no factor with the digit sizes, which are built from 2
  // and 3, so the low digits keep changing from one sample to the next.
  for (int i = 0; i < MaterialEntries; i += 97) {
    const MaterialEntry e = compute_material_entry(i), f = unpack_material(t[i]);
    ASSERT_EQ(e.value, f.value) << i;
    ASSERT_EQ(e.scale, f.scale) << i;
    ASSERT_EQ(e.flags, f.flags) << i;
  }
  // value in bytes 0..1, scale in byte 2, flags in byte 3
  EXPECT_EQ(pack_material({-2, 0x34, 0x82}), 0x8234fffeu);
}

// With equal options for both colours every entry is the colour mirror of its
// twin, but for one rule that favours white: two lone knights against pawns
// keep 3/10 of their value for white and nothing for black.
TEST(Material, ColourMirror) {
  const auto t = full_table();
  int exceptions = 0;
  for (int i = 0; i < MaterialEntries; ++i) {
    const MaterialEntry e = unpack_material(t[i]), m = unpack_material(t[mirrored(i)]);
    ASSERT_EQ(e.scale, m.scale) << i;
    ASSERT_EQ(mirrored_flags(e.flags), m.flags) << i;
    if (e.value != -m.value) {
      const Counts c = counts_of(i);
      // White has two knights and nothing else, black has pawns and nothing else; `knights_black`
      // is the same with the colours exchanged.
      const bool knights_white = c.wn == 2 && c.wq + c.wr + c.wbl + c.wbd + c.wp == 0 &&
                                 c.bq + c.br + c.bn + c.bbl + c.bbd == 0 && c.bp > 0;
      const bool knights_black = c.bn == 2 && c.bq + c.br + c.bbl + c.bbd + c.bp == 0 &&
                                 c.wq + c.wr + c.wn + c.wbl + c.wbd == 0 && c.wp > 0;
      ASSERT_TRUE(knights_white || knights_black) << i;
      // Whichever twin gives black the knights must be worth 0: "KNN-KP" has 159, while "KP-KNN"
      // has 0.
      ASSERT_EQ(knights_white ? m.value : e.value, 0) << i;
      ++exceptions;
    }
  }
  // Makes sure the exception was met at all; otherwise the branch above could go untested without
  // notice.
  EXPECT_GT(exceptions, 0);
}

TEST(Material, WeightingHalvesEveryValue) {
  OptionGuard guard;
  const auto full = full_table();
  MaterialWeighting = 512;
  const auto half = full_table();
  for (int i = 0; i < MaterialEntries; ++i) {
    const MaterialEntry a = unpack_material(full[i]), b = unpack_material(half[i]);
    // The shift rounds down, not towards zero: -125 becomes -63, where a division by 2 would give
    // -62.
    ASSERT_EQ(b.value, a.value >> 1) << i;
    ASSERT_EQ(b.scale, a.scale);
    ASSERT_EQ(b.flags, a.flags);
  }
}

TEST(Material, OptionsChangeTheirOwnColour) {
  OptionGuard guard;
  WhiteQueen = 1000;
  // A weight used alone is the index of that single man, here a lone white queen: 8888 / 8 = 1111.
  // The black queen on the next line must keep its default.
  EXPECT_EQ(compute_material_entry(MatWQ).value, (1210 * 2 + 1078 * 6) / 8);
  EXPECT_EQ(compute_material_entry(MatBQ).value, -1056);
  BlackPawn = 200;  // a black pawn: 125 * 2 in the endgame
  EXPECT_EQ(compute_material_entry(MatBP).value, -250);
  EXPECT_EQ(compute_material_entry(MatWP).value, 125);
}

// The unscaled value, written out once more from the piece values and the
// imbalance corrections at the default options.
int raw_value(const Counts& c) {
  // Works out white's total minus black's at four stages and blends the two stages nearest to the
  // men on the board. Stage 0 is the full board, stage 3 the bare endgame. The factors tested in
  // ScaleFactors are deliberately not applied here.
  struct Side {
    int q, r, bl, bd, n, p;
    int minors() const { return n + bl + bd; }
  };
  const Side w{c.wq, c.wr, c.wbl, c.wbd, c.wn, c.wp}, b{c.bq, c.br, c.bbl, c.bbd, c.bn, c.bp};
  // One side's total at one stage; `o` is the opponent, needed because some corrections depend on
  // who has more minor pieces.
  auto side = [](const Side& s, const Side& o, int stage) {
    static const int P[4] = {80, 90, 110, 125}, N[4] = {265, 280, 320, 355},
                     B[4] = {280, 295, 325, 360}, R[4] = {405, 450, 550, 610},
                     Q[4] = {800, 875, 1025, 1150}, Pair[4] = {35, 40, 50, 55};
    const bool pair = s.bl && s.bd;
    int t = s.p * P[stage] + s.n * N[stage] + (s.bl + s.bd) * B[stage] + s.r * R[stage] +
            s.q * Q[stage] + (pair ? Pair[stage] : 0);
    static const int TwoRooks[4] = {16, 20, 28, 32}, Heavy[4] = {8, 10, 14, 16},
                     Minors[4] = {20, 15, 10, 5}, RookPawn[4] = {5, 4, 2, 0},
                     KnightPawn[4] = {0, 2, 4, 5}, PairPawn[4] = {0, 1, 2, 3};
    if (s.r == 2) t -= TwoRooks[stage];
    // Two rooks meet this condition as well as the one above, so at stage 3 they lose 32 + 16 =
    // 48.
    if (s.q + s.r > 1) t -= Heavy[stage];
    if (s.minors() > o.minors()) t += Minors[stage];
    // Pawns are counted from five: each one above that helps the knights and hurts the rooks, each
    // one below does the reverse.
    t += (s.p - 5) * (s.n * KnightPawn[stage] - s.r * RookPawn[stage]);
    // The 5 is inside the subtraction, so it is added to the total. A pair without pawns against
    // no minors gains 15 + 5 = 20 at stage 3.
    if (pair) t -= (s.p - 5) * PairPawn[stage] - (o.minors() == 0 ? 5 : 0);
    return t;
  };
  int v[4];
  for (int i = 0; i < 4; ++i) v[i] = side(w, b, i) - side(b, w, i);
  // Runs from 0 to 32 for balances that fit the index. The stages sit at 32, 24, 8 and 0, and
  // neighbouring formulas agree where they meet. "KR-KN" has p = 4, with 275 at stage 3 and 250 at
  // stage 2: (275 * 4 + 250 * 4) / 8 = 262.
  const int p = 3 * (w.r + b.r) + 6 * (w.q + b.q) + w.minors() + b.minors();
  if (p < 8) return (v[3] * (8 - p) + v[2] * p) / 8;
  if (p < 24) return (v[2] * (24 - p) + v[1] * (p - 8)) / 16;
  return (v[1] * (32 - p) + v[0] * (p - 24)) / 8;
}

TEST(Material, ScaleFactors) {
  struct Case {
    const char* sig;
    int factor;  // tenths
  };
  // White is the stronger side in each case, and a factor of 10 means the value is not reduced.
  const Case cases[] = {
      {"KQ-KR", 7},        {"KQ-KNN", 2},     {"KQ-KLN", 8},      {"KQ-KLD", 7},
      {"KQ-KRN", 1},       {"KRR-KR", 10},    {"KRR-KDN", 7},     {"KRR-KRN", 2},
      {"KRL-KR", 1},       {"KRL-KNN", 6},    {"KRL-KDN", 7},     {"KRL-KLN", 2},
      {"KRN-KLN", 2},      {"KRL-KRN", 2},    {"KLD-KN", 8},      {"KLD-KL", 1},
      {"KR-KL", 1},        {"KLDN-KR", 7},    {"KNNL-KR", 2},     {"KLDN-KNN", 4},
      {"KLDN-KLN", 2},     {"KRLN-KRN", 3},   {"KRLN-KLDN", 2},   {"KLDNN-KRN", 4},
      {"KLDNN-KQ", 8},     {"KLDNN-KRR", 1},  {"KQN-KRR", 3},     {"KQL-KRR", 7},
      {"KQL-KQ", 2},       {"KQL-KQN", 1},    {"KQN-KRLN", 2},    {"KRLDN-KQ", 9},
      {"KRLDN-KRR", 7},    {"KRLDN-KRLN", 3}, {"KRLDN-KLDNN", 1}, {"KRLDN-KRRN", 2},
      {"KRRL-KQ", 8},      {"KRRN-KQ", 7},    {"KRRN-KRR", 3},    {"KRRN-KRLN", 2},
      {"KRRN-KLDNN", 1},   {"KRRN-KQN", 1},   {"KQLN-KLDNN", 5},  {"KQLN-KQ", 10},
      {"KQLN-KRLDN", 1},   {"KQLN-KQN", 2},   {"KQR-KQ", 10},     {"KQR-KRR", 3},
      {"KQR-KRLN", 6},     {"KQR-KLDNN", 2},  {"KQR-KRRL", 1},    {"KRRLN-KRLDN", 1},
      {"KRRLN-KRRN", 2},   {"KRRLN-KQN", 7},  {"KRLDNN-KRRN", 3}, {"KRLDNN-KQL", 9},
      {"KRLDNN-KRLDN", 2}, {"KRLDNN-KQR", 4}, {"KRLDNN-KQLN", 2}, {"KRLDNN-KRRLN", 1},
      {"KQRN-KQR", 4},     {"KQRN-K", 9},     {"KQRN-KN", 9},     {"KQRL-KQN", 9},
      {"KQRR-KQLN", 7},    {"KQRR-KQD", 9},   {"KQRRN-KQRL", 9},  {"KQRLDNN-KQRR", 9},
      {"KRP-KL", 7},       {"KLP-KN", 3},     {"KNNP-KD", 3},     {"KNNP-KDP", 5},
      {"KRP-KR", 8},       {"KLDP-KR", 10},   {"KLDP-KNN", 4},    {"KRP-KNN", 4},
      {"KQP-KQ", 7},       {"KRRP-KRR", 5},   {"KRRP-KQ", 7},     {"KQRP-KQR", 5},
      {"KRLP-KRN", 3},     {"KQLP-KQN", 3},   {"KRRPP-KRR", 10},  {"KRPP-KR", 10},
      {"KNP-K", 10},       {"KQ-KPPP", 10},
  };
  for (const Case& c : cases) {
    const Counts counts = sig(c.sig);
    const int raw = raw_value(counts);
    // A raw value of 0 would pass with any factor, so such a case would prove nothing.
    ASSERT_GT(raw, 0) << c.sig;
    // Multiply before dividing, so the fraction is dropped once at the end: "KR-KL" has 235 * 1 /
    // 10 = 23.
    EXPECT_EQ(compute_material_entry(index_of(counts)).value, raw * c.factor / 10) << c.sig;
  }
}

// A timing, not a check (SignatureTable checks the entries): runs only when
// VORNATH_BENCH is set.
TEST(Material, BuildTime) {
  if (!std::getenv("VORNATH_BENCH")) GTEST_SKIP() << "set VORNATH_BENCH to measure";
  // Allocated before the clock starts, so the time covers the fill alone.
  std::vector<u32> t(MaterialEntries);
  const auto start = std::chrono::steady_clock::now();
  fill_material_table(t.data());
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  RecordProperty("microseconds", int(us));
  std::printf("material table: %lld us\n", (long long)us);
}
