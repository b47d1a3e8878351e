/*
 * Checks the path from a set of men to a table entry: an ending's name and size, the endings its
 * captures and promotions lead to, and the index of a position. parse_ending() must succeed before
 * an Ending is used, since index_of() and position_of() work from its men and size. locate() does
 * the whole way from raw piece codes, folding colours and symmetry so that equal positions meet in
 * one entry.
 */
#include "core/ending.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace tesso {
namespace {

TEST(TessoEnding, NamesAreCanonical) {
  const struct {
    const char* text;
    const char* name;
    // Without pawns the board's eight symmetries fold one king to 10 squares; with pawns only the
    // left-right mirror is left, which gives 32. Each further piece adds a factor of 64 and each
    // pawn 48, so KPK has 32 * 64 * 48 = 98304 entries.
    std::uint64_t size;
  } cases[] = {
      {"KQK", "KQK", 10 * 64 * 64},
      {"KKQ", "KQK", 10 * 64 * 64},
      {"KRKQ", "KQKR", 10 * 64 * 64 * 64},
      {"KNKB", "KBKN", 10 * 64 * 64 * 64},
      {"KNBK", "KBNK", 10 * 64 * 64 * 64},
      {"KPK", "KPK", 32 * 64 * 48},
      {"KPKP", "KPKP", 32 * 64 * 48 * 48},
      {"KPRKR", "KRPKR", 32ULL * 64 * 64 * 48 * 64},
      {"KBKPP", "KBKPP", 32ULL * 64 * 64 * 48 * 48},
  };
  for (const auto& c : cases) {
    Ending e;
    ASSERT_TRUE(parse_ending(c.text, e)) << c.text;
    EXPECT_STREQ(e.name, c.name) << c.text;
    EXPECT_EQ(e.size, c.size) << c.text;
  }
  // Too short, bare kings, no king in front, an unknown letter, a third king, six men, and lower
  // case.
  for (const char* bad : {"", "K", "KK", "QKK", "KXK", "KQKRK", "KQRBKN", "kqk"}) {
    Ending e;
    EXPECT_FALSE(parse_ending(bad, e)) << bad;
  }
}

TEST(TessoEnding, EveryThreeAndFourManEndingOnce) {
  EXPECT_EQ(all_endings(3, 3).size(), 5u);
  // Five endings with three men, 15 pairs of men against a bare king and 15 pairings of one man
  // against another make 35.
  EXPECT_EQ(all_endings(3, 4).size(), 35u);
  for (const Ending& e : all_endings(3, 5)) {
    Ending again;
    ASSERT_TRUE(parse_ending(e.name, again));
    EXPECT_STREQ(again.name, e.name);
  }
}

TEST(TessoEnding, SuccessorsOfCapturesAndPromotions) {
  const struct {
    const char* ending;
    // Bare kings are never listed, so KQK has no successors. Names are canonical and appear once:
    // in KPKP a promotion by either side to a knight gives KNKP.
    std::vector<std::string> successors;
  } cases[] = {
      {"KQK", {}},
      {"KPK", {"KNK", "KBK", "KRK", "KQK"}},
      {"KQKR", {"KRK", "KQK"}},
      {"KPKP", {"KPK", "KNKP", "KBKP", "KRKP", "KQKP", "KNK", "KBK", "KRK", "KQK"}},
  };
  for (const auto& c : cases) {
    Ending e;
    ASSERT_TRUE(parse_ending(c.ending, e));
    std::vector<std::string> got;
    for (const Ending& s : successors(e)) got.push_back(s.name);
    // Both lists are sorted because order does not matter here; a duplicate would still make them
    // differ.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.successors;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.ending;
  }
}

// A square is rank * 8 + file, so 7 turns the file bits round and 56 the rank bits. The diagonal
// swaps the two: square 1 becomes 8.
int flip_file(int s) { return s ^ 7; }
int flip_rank(int s) { return s ^ 56; }
int flip_diagonal(int s) { return ((s & 7) << 3) | (s >> 3); }

// The three bits of symmetry choose the flips, applied in this order to all men alike. The values
// 0 to 7 give the eight symmetries of the board, 0 being the position itself.
FramePosition transformed(const Ending& e, const FramePosition& p, int symmetry) {
  auto t = [symmetry](int s) {
    if (symmetry & 1) s = flip_file(s);
    if (symmetry & 2) s = flip_rank(s);
    if (symmetry & 4) s = flip_diagonal(s);
    return s;
  };
  FramePosition q = p;
  q.white_king = t(p.white_king);
  q.black_king = t(p.black_king);
  for (int i = 0; i < e.count; ++i) q.square[i] = t(p.square[i]);
  return q;
}

// Symmetric images share one index, and the index gives back one of them.
TEST(TessoEnding, SymmetricPositionsShareTheirIndex) {
  // A fixed seed makes a failure repeatable.
  std::mt19937 random(7);
  for (const char* name : {"KQK", "KQKR", "KBNK", "KRKN", "KPK", "KPKP", "KRPKR"}) {
    Ending e;
    ASSERT_TRUE(parse_ending(name, e));
    // Pawns have a direction, so only 0 and 1, the file mirror, keep such a position equivalent.
    const int symmetries = e.pawns ? 2 : 8;
    for (int n = 0; n < 2000; ++n) {
      FramePosition p{};
      // Nothing keeps the men on different squares, so the index must also work for positions that
      // cannot occur in play.
      p.white_king = int(random() % 64);
      p.black_king = int(random() % 64);
      for (int i = 0; i < e.count; ++i)
        p.square[i] = e.kind[i] == Pawn ? 8 + int(random() % 48) : int(random() % 64);
      const std::uint64_t index = index_of(e, p);
      ASSERT_LT(index, e.size);
      for (int s = 1; s < symmetries; ++s)
        ASSERT_EQ(index_of(e, transformed(e, p, s)), index) << name << " symmetry " << s;
      FramePosition back;
      position_of(e, index, back);
      // position_of() may return another image than p, so the index is compared here and the
      // squares only against all images below.
      EXPECT_EQ(index_of(e, back), index) << name;
      bool image = false;
      for (int s = 0; s < symmetries; ++s) {
        const FramePosition q = transformed(e, p, s);
        // Only the first e.count squares are meaningful. They can be compared slot by slot because
        // none of these endings has two like men on one side.
        image |= q.white_king == back.white_king && q.black_king == back.black_king &&
                 std::memcmp(q.square, back.square, sizeof(int) * std::size_t(e.count)) == 0;
      }
      EXPECT_TRUE(image) << name << " index " << index;
    }
  }
}

// The same ending with the colours the other way round: mirrored top to
// bottom, the side to move swapped, the same entry.
TEST(TessoEnding, LocateFoldsColoursAndBishopCodes) {
  // White Kb2 Rd5 against Kg7, white to move; black Kb7 Rd4 against Kg2, black to move.
  Men white_rook{1, {6}, {35}, 9, 54, true};
  // Black's codes are White's plus 8, so the rook is 14 instead of 6. Each square is the other
  // position's with the rank turned: 35 ^ 56 = 27, 9 ^ 56 = 49, 54 ^ 56 = 14.
  Men black_rook{1, {14}, {27}, 14, 49, false};
  Placement a, b;
  ASSERT_TRUE(locate(white_rook, a));
  ASSERT_TRUE(locate(black_rook, b));
  EXPECT_STREQ(a.ending.name, "KRK");
  EXPECT_STREQ(b.ending.name, "KRK");
  EXPECT_FALSE(a.colours_swapped);
  EXPECT_TRUE(b.colours_swapped);
  // The side is counted after the colours are folded: in both positions the side with the rook
  // moves, so both give 0.
  EXPECT_EQ(a.side, 0);
  EXPECT_EQ(b.side, 0);
  EXPECT_EQ(a.index, b.index);

  // KRKB with a light and with a dark bishop code: one ending.
  Men light{2, {6, 12}, {0, 60}, 4, 40, true};
  Men dark{2, {6, 13}, {0, 61}, 4, 40, false};
  ASSERT_TRUE(locate(light, a));
  ASSERT_TRUE(locate(dark, b));
  EXPECT_STREQ(a.ending.name, "KRKB");
  EXPECT_STREQ(b.ending.name, "KRKB");
  // White has the rook, so no colours are swapped and Black to move stays side 1.
  EXPECT_EQ(b.side, 1);

  const Men refused[] = {
      {0, {}, {}, 4, 60, true},                      // bare kings
      {4, {7, 7, 7, 7}, {0, 1, 2, 3}, 4, 60, true},  // too many men
      {1, {1}, {60}, 4, 40, true},                   // pawn on the last rank
      {1, {8}, {20}, 4, 40, true},                   // a fused pawn pair is not a man
      {1, {3}, {20}, 4, 40, true},                   // a king among the men
  };
  for (const Men& m : refused) EXPECT_FALSE(locate(m, a));
}

}  // namespace
}  // namespace tesso
