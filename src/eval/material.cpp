// Builds the material table from the material options.
#include "eval/material.h"

#include "base/settings.h"

namespace vornath {

namespace {

// Four stage values, opening (0) to endgame (3).
struct Stages {
  int s[4];
};

Stages operator+(Stages a, Stages b) {
  return {{a.s[0] + b.s[0], a.s[1] + b.s[1], a.s[2] + b.s[2], a.s[3] + b.s[3]}};
}
Stages operator-(Stages a, Stages b) {
  return {{a.s[0] - b.s[0], a.s[1] - b.s[1], a.s[2] - b.s[2], a.s[3] - b.s[3]}};
}
Stages operator*(int k, Stages a) { return {{k * a.s[0], k * a.s[1], k * a.s[2], k * a.s[3]}}; }

// A piece kind's stage values for option value x, from its values at the default d.
Stages scaled(int x, int d, int s0, int s1, int s2, int s3) {
  // Multiplying before dividing keeps the option's precision, and an option equal to d gives the
  // listed stage values exactly. A pawn option of 110 against d = 100 turns 80, 90, 110, 125 into
  // 88, 99, 121, 137, the last one cut from 137.5.
  return {{x * s0 / d, x * s1 / d, x * s2 / d, x * s3 / d}};
}

// Piece values of one colour, taken from that colour's options.
struct SideValues {
  Stages pawn, knight, light_bishop, dark_bishop, rook, queen, pair;
};

SideValues side_values(int pawn, int knight, int light, int dark, int rook, int queen, int pair) {
  return {scaled(pawn, 100, 80, 90, 110, 125),    scaled(knight, 300, 265, 280, 320, 355),
          scaled(light, 310, 280, 295, 325, 360), scaled(dark, 310, 280, 295, 325, 360),
          scaled(rook, 500, 405, 450, 550, 610),  scaled(queen, 950, 800, 875, 1025, 1150),
          scaled(pair, 45, 35, 40, 50, 55)};
}

struct Values {
  SideValues white, black;
};

// Reads the options afresh on each call, so a filled table keeps the values of its fill time until
// fill_material_table runs again.
Values current_values() {
  return {side_values(WhitePawn, WhiteKnight, WhiteLightBishop, WhiteDarkBishop, WhiteRook,
                      WhiteQueen, WhiteBishopPair),
          side_values(BlackPawn, BlackKnight, BlackLightBishop, BlackDarkBishop, BlackRook,
                      BlackQueen, BlackBishopPair)};
}

// Piece counts of one side.
struct Side {
  // The field order matters: fill_material_table builds a Side by position as {q, r, bl, bd, n,
  // p}. In the table q, bl and bd are 0 or 1, r and n go up to 2 and p up to 8.
  int q, r, bl, bd, n, p;

  int bishops() const { return bl + bd; }
  int minors() const { return n + bl + bd; }
  // Coarse strength that selects the scaling rules; pawns do not count. A rook and a bishop give
  // 3, just as three minors do, so the rules test the exact pieces afterwards.
  int g() const { return 4 * q + 2 * r + minors(); }
  int u() const { return 9 * q + 5 * r + 3 * minors(); }
  bool pair() const { return bl && bd; }
  // Pawns are ignored, so is(0, 1, 0) matches a lone rook with any number of pawns.
  bool is(int queens, int rooks, int minor_count) const {
    return q == queens && r == rooks && minors() == minor_count;
  }
};

// A side's piece values with the imbalance corrections that depend on its
// own men only, from its own point of view.
Stages own_terms(const Side& s, const SideValues& v) {
  Stages t = s.p * v.pawn + s.n * v.knight + s.bl * v.light_bishop + s.bd * v.dark_bishop +
             s.r * v.rook + s.q * v.queen;
  if (s.r == 2) t = t - Stages{{16, 20, 28, 32}};
  // Two rooks meet this condition as well, so they lose both amounts: 16 + 8 = 24 in the opening
  // and 32 + 16 = 48 in the endgame.
  if (s.q + s.r > 1) t = t - Stages{{8, 10, 14, 16}};
  const int extra = s.p - 5;  // pawns above five, negative below
  // Rooks lose value with each pawn above five and gain with each one below; the knight line does
  // the reverse. Two rooks with eight pawns give the factor 2 * 3 = 6, which costs 30 in the
  // opening and nothing in the endgame.
  t = t - (s.r * extra) * Stages{{5, 4, 2, 0}};
  t = t + (s.n * extra) * Stages{{0, 2, 4, 5}};
  if (s.pair()) t = t + v.pair - extra * Stages{{0, 1, 2, 3}};
  return t;
}

// The corrections that compare the two sides, white's view.
Stages cross_terms(const Side& w, const Side& b) {
  constexpr Stages MoreMinors{{20, 15, 10, 5}}, LonePair{{5, 5, 5, 5}};
  Stages t{{0, 0, 0, 0}};
  // The size of the lead does not matter. LonePair comes on top, so White's bishop pair against no
  // minors earns 20 + 5 = 25 in the opening and 10 in the endgame.
  if (w.minors() > b.minors()) t = MoreMinors;
  if (b.minors() > w.minors()) t = Stages{{0, 0, 0, 0}} - MoreMinors;
  if (w.pair() && b.minors() == 0) t = t + LonePair;
  if (b.pair() && w.minors() == 0) t = t - LonePair;
  return t;
}

// Interpolation over the piece phase p = 3 R + 6 Q + minors (both sides).
int interpolate_stages(const Stages& v, int p) {
  // With the table's piece counts p runs from 0 to 32: 12 for four rooks, 12 for two queens, 8 for
  // eight minors. The stage values hold exactly at 0, 8, 24 and 32, and the branches meet there: p
  // = 8 gives v.s[2] * 16 / 16. The two weights of a branch must add up to its divisor, or the
  // value would jump at the joins.
  if (p < 8) return (v.s[3] * (8 - p) + v.s[2] * p) / 8;
  if (p < 24) return (v.s[2] * (24 - p) + v.s[1] * (p - 8)) / 16;
  return (v.s[1] * (32 - p) + v.s[0] * (p - 24)) / 8;
}

bool opposite_bishops(const Side& a, const Side& b) { return (a.bl && b.bd) || (a.bd && b.bl); }

// Scale factor in tenths when the stronger side S has no pawn.
int scale_without_pawn(const Side& s, const Side& w, bool s_white) {
  const int gs = s.g(), gw = w.g();
  const bool w_rook = w.is(0, 1, 0), w_two_minors = w.is(0, 0, 2);
  // A result of 10 keeps the score and 0 erases it. Several piece sets share one gs, and the later
  // returns of a case rely on the earlier tests having taken the other sets out, so the tests
  // cannot be reordered freely.
  switch (gs) {
    // A lone minor cannot force mate, so its lead counts for nothing.
    case 1:
      return 0;
    case 2:
      if (gw == 0) {
        if (s.n == 2) return s_white && w.p > 0 ? 3 : 0;
        return 10;
      }
      if (gw == 1) {
        if (s.bishops() == 2 && w.n == 1) return 8;
        if (s.r == 1 && w.n == 1) return 2;
        return 1;
      }
      if (gw == 2) return 1;
      return 10;
    case 3:
      if (s.r == 1) {  // rook and a minor
        if (w_rook) return 1;
        if (w_two_minors) {
          if (s.bishops() == 1 && w.n == 2) return 6;
          // opposite_bishops is false when the stronger side's minor is a knight, so rook and
          // knight get 2, as do bishops on the same colour.
          if (w.n == 1 && w.bishops() == 1 && opposite_bishops(s, w)) return 7;
          return 2;
        }
        if (gw == 3) return 2;
        return 10;
      }
      // three minors
      if (gw == 3) return 2;
      // With at most two knights and two bishops a side, three minors are either two knights and a
      // bishop, giving 2, or two bishops and a knight, giving 7.
      if (w_rook) return s.n == 2 ? 2 : s.bishops() == 2 ? 7 : 10;
      if (w_two_minors) return s.bishops() == 2 && w.n == 2 ? 4 : 2;
      return 10;
    case 4:
      if (s.q == 1) {  // lone queen
        if (gw == 2) {
          if (w.n == 2) return 2;
          if (w.n == 1 && w.bishops() == 1) return 8;
          return 7;  // two bishops or a rook
        }
        if (gw == 3 || gw == 4) return 1;
        return 10;
      }
      if (s.r == 2) {
        if (w_rook) return 10;
        if (w_two_minors) return 7;
        if (gw == 3) return 2;
        if (gw == 4) return 1;
        return 10;
      }
      if (s.r == 1) {  // rook and two minors
        if (gw == 3) return w.r ? 3 : 2;
        if (gw == 4) return 2;
        return 10;
      }
      // four minors
      if (gw == 3) return w.r ? 4 : 2;
      if (gw == 4) return w.q ? 8 : 1;
      return 10;
    case 5:
      // With a total of 5, the queen and rook counts settle the rest: a queen leaves one minor,
      // one rook leaves three, two rooks leave one.
      if (s.q == 1) {  // queen and a minor
        if (gw == 4) {
          if (w.r == 2) return s.n == 1 ? 3 : 7;
          return 2;
        }
        if (gw == 5) return 1;
        return 10;
      }
      if (s.r == 1) {  // rook and three minors
        if (gw == 4) {
          if (w.q) return 9;
          if (w.r == 2) return 7;
          if (w.r == 1) return 3;
          return 1;
        }
        if (gw == 5) return 2;
        return 10;
      }
      // two rooks and a minor
      if (gw == 4) {
        if (w.q) return s.bishops() == 1 ? 8 : 7;
        if (w.r == 2) return 3;
        if (w.r == 1) return 2;
        return 1;
      }
      if (gw == 5) return 1;
      return 10;
    case 6:
      // Queen and rook also add up to 6, so r == 0 is needed to leave them to the next test.
      if (s.q == 1 && s.r == 0) {  // queen and two minors
        if (gw == 4) return w.minors() == 4 ? 5 : 10;
        if (gw == 5) return w.is(0, 1, 3) ? 1 : 2;
        if (gw == 6) return 1;
        return 10;
      }
      if (s.q == 1) {  // queen and rook
        if (gw == 4) {
          if (w.q) return 10;
          if (w.r == 2) return 3;
          if (w.r == 1) return 6;
          return 2;
        }
        if (gw == 5) return 1;
        if (gw == 6) return 1;
        return 10;
      }
      if (s.r == 2) {  // two rooks and two minors
        if (gw == 5) {
          if (w.is(0, 1, 3)) return 1;
          if (w.is(0, 2, 1)) return 2;
          return 7;  // queen and a minor
        }
        if (gw == 6) return 1;
        return 10;
      }
      // rook and four minors
      if (gw == 5) {
        if (w.is(0, 2, 1)) return 3;
        if (w.is(1, 0, 1)) return 9;
        return 2;  // rook and three minors
      }
      if (gw == 6) {
        if (w.q && w.r) return 4;
        if (w.is(1, 0, 2)) return 2;
        return 1;
      }
      return 10;
    default:
      if (gs >= 7) {
        // With this much material the lead in u() decides: a rook ahead (5) gives 9, a minor (3)
        // gives 4, the exchange (2) gives 2, and a lead of one or less gives 1.
        const int us = s.u(), uw = w.u();
        if (us > uw + 4) return 9;
        if (us == uw + 4) return 7;
        if (us == uw + 3) return 4;
        if (us == uw + 2) return 2;
        return 1;
      }
      return 10;  // bare king
  }
}

// Scale factor in tenths when the stronger side S has exactly one pawn.
int scale_with_one_pawn(const Side& s, const Side& w) {
  const int gs = s.g(), gw = w.g();
  // The defender may give its minor for the last pawn, and then a lone minor or two knights cannot
  // force mate against a bare king. Those cases get 3, two knights 5 if the defender has pawns
  // too, while a rook keeps 7.
  if (w.is(0, 0, 1)) {
    if (s.is(0, 0, 1)) return 3;
    if (s.is(0, 0, 2) && s.n == 2) return w.p == 0 ? 3 : 5;
    if (s.is(0, 1, 0)) return 7;
    return 10;
  }
  if (w.is(0, 1, 0)) {
    if (gs == 2) return s.r ? 8 : 10;
    return 10;
  }
  if (w.is(0, 0, 2)) return gs == 2 ? 4 : 10;
  // With equal g(), minors on the weaker side give 3. Without them a lone queen gives 7 and other
  // sets, such as two rooks, give 5.
  if (gw >= 3 && gs == gw) {
    if (w.minors() == 0) return w.is(1, 0, 0) ? 7 : 5;
    return 3;
  }
  return 10;
}

u8 scale_byte(const Side& w, const Side& b) {
  // The byte is read in 128ths, so 128 leaves a score unchanged. It depends on the larger pawn
  // count and not on who is ahead: pure pawn endings go from 184 at one pawn down to 128 at eight,
  // opposite bishops from 52 up to 80.
  const int m = w.p > b.p ? w.p : b.p;
  if (w.g() == 0 && b.g() == 0) return u8(192 - 8 * m);
  if (w.is(0, 0, 1) && b.is(0, 0, 1) && w.bishops() == 1 && b.bishops() == 1)
    return opposite_bishops(w, b) ? u8(48 + 4 * m) : u8(120 + 2 * m);
  if (w.is(0, 1, 0) && b.is(0, 1, 0)) return u8(96 + 2 * m);
  if (w.is(1, 0, 0) && b.is(1, 0, 0)) return u8(112 + m);
  if (w.is(0, 1, 1) && b.is(0, 1, 1) && w.bishops() == 1 && b.bishops() == 1 &&
      opposite_bishops(w, b))
    return u8(112 + m);
  if (w.is(0, 0, 1) && b.is(0, 0, 1) && w.n == 1 && b.n == 1) return u8(128 + m);
  return 128;
}

EndgameClass endgame_class(const Side& w, const Side& b) {
  if (w.is(1, 0, 0) && b.is(1, 0, 0)) return ClassQueens;
  if (w.is(0, 1, 0) && b.is(0, 1, 0)) return ClassRooks;
  if (w.is(0, 0, 1) && b.is(0, 0, 1)) {
    if (w.bishops() && b.bishops())
      return opposite_bishops(w, b) ? ClassOppositeBishops : ClassSameBishops;
    if (w.n && b.n) return ClassKnights;
    return ClassBishopKnight;
  }
  // Needs bare kings and a single pawn on the whole board; pawn_ending relies on this class to
  // allow its exact lookup. The classes above ignore pawns.
  if (w.g() == 0 && b.g() == 0 && w.p + b.p == 1) return ClassOnePawn;
  return ClassOther;
}

u8 flag_byte(const Side& w, const Side& b) {
  const bool many_pawns = w.p >= 5 || b.p >= 5;
  // A single minor counts as pieces only if at least one side, not necessarily its own, has five
  // or more pawns.
  auto has_pieces = [&](const Side& s) {
    return s.q || s.r || s.minors() >= 2 || (s.minors() == 1 && many_pawns);
  };
  // The class fills bits 2 to 4 and the flags added below use other bits, so OR cannot disturb it.
  u8 flags = class_flags(endgame_class(w, b));
  if (has_pieces(w)) flags |= MaterialWhitePieces;
  if (has_pieces(b)) flags |= MaterialBlackPieces;
  if (w.is(0, 0, 1)) flags |= WhiteSingleMinor;
  if (b.is(0, 0, 1)) flags |= BlackSingleMinor;
  const bool no_pawns = w.p == 0 && b.p == 0;
  const bool bn_w = w.is(0, 0, 2) && w.n == 1, bn_b = b.is(0, 0, 2) && b.n == 1;
  if (no_pawns && ((bn_w && b.g() == 0) || (bn_b && w.g() == 0))) flags |= CornerMate;
  return flags;
}

// `white` and `black` are the two sides' own terms.
MaterialEntry entry_of(const Side& w, const Side& b, const Stages& white, const Stages& black) {
  // 1.-2. stage values with the imbalance corrections, white's view
  const Stages total = white - black + cross_terms(w, b);
  // 3. interpolation
  const int phase = 3 * (w.r + b.r) + 6 * (w.q + b.q) + w.minors() + b.minors();
  const int v = interpolate_stages(total, phase);
  // 4. scale factor of the stronger side
  const bool white_stronger = v > 0;
  // A v of zero selects Black as the stronger side, which is harmless because the scaled value is
  // zero anyway.
  const Side& s = white_stronger ? w : b;
  const Side& weak = white_stronger ? b : w;
  // Stays 10, the full score, when the stronger side has two or more pawns.
  int f = 10;
  if (s.p == 0)
    f = scale_without_pawn(s, weak, white_stronger);
  else if (s.p == 1)
    f = scale_with_one_pawn(s, weak);
  // 5. value; 6. scale byte and flags
  const int value = ((v * f) / 10 * MaterialWeighting) >> 10;
  // A MaterialWeighting of 1024 is neutral. For v = 205 and f = 7 the value is 1435 / 10 = 143,
  // and 143 again after the shift. The shift rounds negative products down, whereas the division
  // by 10 cuts towards zero.
  return {i16(value), scale_byte(w, b), flag_byte(w, b)};
}

}  // namespace

// Decodes the index as a mixed-radix number whose steps are the Mat constants of the header, so
// both must change together. The index must lie in 0..419903; the full starting set, with each
// count at its maximum, is 419903.
MaterialEntry compute_material_entry(int index) {
  Side w{}, b{};
  w.q = index % 2;
  b.q = index / 2 % 2;
  w.r = index / 4 % 3;
  b.r = index / 12 % 3;
  w.bl = index / 36 % 2;
  w.bd = index / 72 % 2;
  b.bl = index / 144 % 2;
  b.bd = index / 288 % 2;
  w.n = index / 576 % 3;
  b.n = index / 1728 % 3;
  w.p = index / 5184 % 9;
  b.p = index / 46656 % 9;
  const Values values = current_values();
  return entry_of(w, b, own_terms(w, values.white), own_terms(b, values.black));
}

// Splits the work so that own_terms runs once for each colour of the 9 * 3 * 2 * 2 * 3 * 2 = 648
// one-side sets, not for each of the 648 * 648 = 419904 entries. The caller's table must have room
// for them all.
void fill_material_table(u32* table) {
  const Values values = current_values();
  // Piece values of every one-side configuration, in index order.
  Stages white[648], black[648];
  int c = 0;
  for (int p = 0; p <= 8; ++p)
    for (int n = 0; n <= 2; ++n)
      for (int bd = 0; bd <= 1; ++bd)
        for (int bl = 0; bl <= 1; ++bl)
          for (int r = 0; r <= 2; ++r)
            for (int q = 0; q <= 1; ++q, ++c) {
              const Side s{q, r, bl, bd, n, p};
              white[c] = own_terms(s, values.white);
              black[c] = own_terms(s, values.black);
            }
  Side w{}, b{};
  u32* out = table;
  // Nested in index order, the white queen count varying fastest.
  for (b.p = 0; b.p <= 8; ++b.p)
    for (w.p = 0; w.p <= 8; ++w.p)
      for (b.n = 0; b.n <= 2; ++b.n)
        for (w.n = 0; w.n <= 2; ++w.n)
          for (b.bd = 0; b.bd <= 1; ++b.bd)
            for (b.bl = 0; b.bl <= 1; ++b.bl)
              for (w.bd = 0; w.bd <= 1; ++w.bd)
                for (w.bl = 0; w.bl <= 1; ++w.bl)
                  for (b.r = 0; b.r <= 2; ++b.r)
                    for (w.r = 0; w.r <= 2; ++w.r)
                      for (b.q = 0; b.q <= 1; ++b.q)
                        for (w.q = 0; w.q <= 1; ++w.q) {
                          // Repeats the order in which c counted above, so both must agree. The
                          // largest set gives 1 + 4 + 6 + 12 + 48 + 576 = 647, the last slot.
                          const int wc = w.q + 2 * w.r + 6 * w.bl + 12 * w.bd + 24 * w.n + 72 * w.p;
                          const int bc = b.q + 2 * b.r + 6 * b.bl + 12 * b.bd + 24 * b.n + 72 * b.p;
                          *out++ = pack_material(entry_of(w, b, white[wc], black[bc]));
                        }
}

}  // namespace vornath
