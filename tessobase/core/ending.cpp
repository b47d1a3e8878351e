/*
 * Gives each ending one canonical name and table size, and converts between positions and table
 * indices. Endings are built by make_ending(), which sorts both sides and puts the stronger first;
 * parsing, listing, successors and locate() differ in how they collect the men they hand it.
 * locate() then carries the board position into the table frame and passes it to index_of().
 * index_of() and position_of() must use the same order and radices as each other, and the same
 * ranges as the size worked out in make_ending().
 */
#include "ending.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

namespace tesso {

namespace {

constexpr char KindLetter[6] = {'?', 'P', 'N', 'B', 'R', 'Q'};
constexpr int KindValue[6] = {0, 1, 3, 3, 5, 9};

int kind_from_letter(char c) {
  switch (c) {
    case 'P':
      return Pawn;
    case 'N':
      return Knight;
    case 'B':
      return Bishop;
    case 'R':
      return Rook;
    case 'Q':
      return Queen;
  }
  return 0;
}

// The men of one side, strongest first once sorted. Fixed size: locate()
// runs for every capture the generator looks at.
struct SideMen {
  int n = 0;
  int kind[MaxMen + 1] = {};
  void add(int k) { kind[n++] = k; }
  void sort() {
    for (int i = 1; i < n; ++i)
      for (int j = i; j > 0 && kind[j - 1] < kind[j]; --j) std::swap(kind[j - 1], kind[j]);
  }
};

// True when side a is to be named before side b (both sorted).
bool stronger_or_equal(const SideMen& a, const SideMen& b) {
  // Point values decide first, then the number of men, then the kinds in turn. A bishop against a
  // knight ties at 3 points and one man each, so the higher kind wins and the name is KBKN.
  // Identical sides count as ordered and are not swapped.
  int va = 0, vb = 0;
  for (int i = 0; i < a.n; ++i) va += KindValue[a.kind[i]];
  for (int i = 0; i < b.n; ++i) vb += KindValue[b.kind[i]];
  if (va != vb) return va > vb;
  if (a.n != b.n) return a.n > b.n;
  for (int i = 0; i < a.n; ++i)
    if (a.kind[i] != b.kind[i]) return a.kind[i] > b.kind[i];
  return true;
}

// Builds the canonical ending of two sides' kinds; false when none is left.
bool make_ending(SideMen a, SideMen b, Ending& out) {
  a.sort();
  b.sort();
  if (!stronger_or_equal(a, b)) std::swap(a, b);
  const int count = a.n + b.n;
  // Tested before out is written: the arrays in Ending hold MaxMen men, and on false the caller's
  // value stays as it was.
  if (count < 1 || count > MaxMen) return false;
  out = Ending{};
  int c = 0;
  out.name[c++] = 'K';
  for (int i = 0; i < a.n; ++i) out.name[c++] = KindLetter[a.kind[i]];
  out.name[c++] = 'K';
  for (int i = 0; i < b.n; ++i) out.name[c++] = KindLetter[b.kind[i]];
  out.name[c] = 0;
  out.count = count;
  std::uint64_t size = 1;
  int n = 0;
  for (int i = 0; i < a.n; ++i) out.kind[n] = std::uint8_t(a.kind[i]), out.white[n++] = true;
  for (int i = 0; i < b.n; ++i) out.kind[n] = std::uint8_t(b.kind[i]), out.white[n++] = false;
  for (int i = 0; i < count; ++i) {
    if (out.kind[i] == Pawn) out.pawns = true;
    size *= out.kind[i] == Pawn ? 48 : 64;
  }
  // The black king has 64 squares, the white king 32 on files a-d or 10 in the triangle. KQK has
  // 64 * 64 * 10 = 40960 entries, KPK 48 * 64 * 32 = 98304.
  out.size = size * 64 * (out.pawns ? 32 : 10);
  return true;
}

// Index of the a1-d1-d4 triangle squares (rank <= file <= 3), -1 elsewhere.
constexpr int TriangleSquares[10] = {0, 1, 2, 3, 9, 10, 11, 18, 19, 27};

constexpr auto TriangleIndex = [] {
  std::array<int, 64> t{};
  t.fill(-1);
  for (int i = 0; i < 10; ++i) t[std::size_t(TriangleSquares[i])] = i;
  return t;
}();

// Swaps file and rank: b1 (1) becomes a2 (8).
constexpr int flip_diagonal(int sq) { return ((sq & 7) << 3) | (sq >> 3); }

}  // namespace

bool parse_ending(const std::string& text, Ending& out) {
  if (text.size() < 2 || text[0] != 'K') return false;
  const std::size_t second = text.find('K', 1);
  if (second == std::string::npos || text.find('K', second + 1) != std::string::npos) return false;
  if (text.size() > 2 + 2 * MaxMen) return false;
  SideMen a, b;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (i == second) continue;
    const int k = kind_from_letter(text[i]);
    if (k == 0) return false;
    (i < second ? a : b).add(k);
  }
  return make_ending(a, b, out);
}

std::vector<Ending> all_endings(int from_men, int to_men) {
  std::vector<Ending> list;
  std::set<std::string> seen;
  // Every multiset of kinds for both sides, through their canonical form.
  for (int men = std::max(1, from_men - 2); men <= std::min(MaxMen, to_men - 2); ++men) {
    const int total = 1 << (3 * men);  // each man: side bit + kind 1..5 tried below
    // A code is read as octal digits, one kind per man; 0, 6 and 7 are no kind and drop the code.
    // Octal 45 with two men gives queen, rook: KQKR at split 1, KQRK at split 2.
    for (int code = 0; code < total; ++code) {
      int v[MaxMen];
      bool ok = true;
      for (int i = 0; i < men && ok; ++i) {
        v[i] = (code >> (3 * i)) & 7;
        if (v[i] < 1 || v[i] > 5) ok = false;
      }
      if (!ok) continue;
      for (int split = 1; split <= men; ++split) {
        SideMen x, y;
        for (int i = 0; i < men; ++i) (i < split ? x : y).add(v[i]);
        Ending e;
        if (make_ending(x, y, e) && seen.insert(e.name).second) list.push_back(e);
      }
    }
  }
  std::sort(list.begin(), list.end(), [](const Ending& x, const Ending& y) {
    return x.count != y.count ? x.count < y.count : std::strcmp(x.name, y.name) < 0;
  });
  return list;
}

std::vector<Ending> successors(const Ending& e) {
  std::vector<Ending> list;
  std::set<std::string> seen;
  // Rebuilds both sides without man `removed` and with man `promoted` turned into to_kind; -1
  // means no such man. The sides may change places: in KRKP a pawn becoming a queen leads to KQKR.
  auto add = [&](int removed, int promoted, int to_kind) {
    SideMen a, b;
    for (int i = 0; i < e.count; ++i) {
      if (i == removed) continue;
      (e.white[i] ? a : b).add(i == promoted ? to_kind : e.kind[i]);
    }
    Ending s;
    if (make_ending(a, b, s) && seen.insert(s.name).second) list.push_back(s);
  };
  for (int i = 0; i < e.count; ++i) {
    add(i, -1, 0);  // captured
    if (e.kind[i] != Pawn) continue;
    for (int k = Knight; k <= Queen; ++k) {
      add(-1, i, k);
      for (int j = 0; j < e.count; ++j)
        if (j != i && e.white[j] != e.white[i]) add(j, i, k);  // capturing promotion
    }
  }
  return list;
}

std::uint64_t index_of(const Ending& e, const FramePosition& p) {
  // The fold is a combination of file, rank and diagonal flips chosen by the
  // white king (and, on the diagonal, by the first piece off it).
  int wk = p.white_king;
  int mirror = (wk & 7) > 3 ? 7 : 0;
  bool diagonal = false;
  // Pawns move one way, so rank and diagonal flips are left to pawnless endings. There a king on
  // e4 (28) mirrors to d4 (27), and one on a2 (8), its rank above its file, is reflected to b1
  // (1).
  if (!e.pawns) {
    if ((wk >> 3) > 3) mirror |= 56;
    wk ^= mirror;
    diagonal = (wk >> 3) > (wk & 7);
    // Reflection does not move a king on the diagonal, so the first piece off it picks the half:
    // the black king, then the men in order. With everything on the diagonal either choice gives
    // the same squares.
    if ((wk >> 3) == (wk & 7)) {
      int decider = p.black_king ^ mirror;
      for (int i = 0; i < e.count && (decider >> 3) == (decider & 7); ++i)
        decider = p.square[i] ^ mirror;
      diagonal = (decider >> 3) > (decider & 7);
    }
  }
  auto fold = [mirror, diagonal](int s) {
    s ^= mirror;
    return diagonal ? flip_diagonal(s) : s;
  };
  wk = fold(p.white_king);
  // KPK with kings on e1 and e8 and the pawn on e2 folds to d1, d8, d2: 3, then 3 * 64 + 59 = 251,
  // then 251 * 48 + 3 = 12051.
  std::uint64_t index =
      e.pawns ? std::uint64_t((wk >> 3) * 4 + (wk & 7)) : std::uint64_t(TriangleIndex[wk]);
  index = index * 64 + std::uint64_t(fold(p.black_king));
  for (int i = 0; i < e.count; ++i) {
    const int s = fold(p.square[i]);
    index = e.kind[i] == Pawn ? index * 48 + std::uint64_t(s - 8) : index * 64 + std::uint64_t(s);
  }
  return index;
}

void position_of(const Ending& e, std::uint64_t index, FramePosition& p) {
  // Digits come off last man first. In KPK, 12051 gives 12051 % 48 + 8 = 11 (d2), then 251 % 64 =
  // 59 (d8), then 3 (d1). The index must be below e.size.
  for (int i = e.count - 1; i >= 0; --i) {
    if (e.kind[i] == Pawn) {
      p.square[i] = int(index % 48) + 8;
      index /= 48;
    } else {
      p.square[i] = int(index % 64);
      index /= 64;
    }
  }
  p.black_king = int(index % 64);
  index /= 64;
  if (e.pawns)
    p.white_king = int(index / 4) * 8 + int(index % 4);
  else
    p.white_king = TriangleSquares[index];
}

bool locate(const Men& men, Placement& out) {
  if (men.count < 1 || men.count > MaxMen) return false;
  if (men.white_king > 63 || men.black_king > 63) return false;
  struct Man {
    int kind, square;
  };
  Man side[2][MaxMen];  // board white, board black
  int n[2] = {0, 0};
  SideMen kinds[2];
  for (int i = 0; i < men.count; ++i) {
    const int code = men.code[i], sq = men.square[i];
    if (sq > 63 || code > 15) return false;
    int kind = 0;
    switch (code & 7) {
      case 1:
        kind = Pawn;
        break;
      case 2:
        kind = Knight;
        break;
      case 4:
      case 5:
        kind = Bishop;
        break;
      case 6:
        kind = Rook;
        break;
      case 7:
        kind = Queen;
        break;
    }
    if (kind == 0) return false;
    if (kind == Pawn && (sq < 8 || sq >= 56)) return false;
    const int c = code >= 8 ? 1 : 0;
    side[c][n[c]++] = {kind, sq};
    kinds[c].add(kind);
  }
  for (int c = 0; c < 2; ++c) {
    // strongest first, keeping the order among equals: an insertion sort of
    // at most three men takes no temporary buffer (std::stable_sort's one
    // trips the address sanitizer's new/free check)
    for (int i = 1; i < n[c]; ++i)
      for (int j = i; j > 0 && side[c][j - 1].kind < side[c][j].kind; --j)
        std::swap(side[c][j - 1], side[c][j]);
    kinds[c].sort();
  }
  // Has to agree with the comparison inside make_ending(), or the squares would be laid out for
  // the wrong side.
  const bool swap = !stronger_or_equal(kinds[0], kinds[1]);
  if (!make_ending(kinds[0], kinds[1], out.ending)) return false;
  out.colours_swapped = swap;
  FramePosition p;
  const int flip = swap ? 56 : 0;
  // White rook against black queen, White to move: swap is true, the ending is KQKR, a queen on d8
  // (59) goes to 59 ^ 56 = 3 (d1), and side becomes 1.
  p.white_king = (swap ? men.black_king : men.white_king) ^ flip;
  p.black_king = (swap ? men.white_king : men.black_king) ^ flip;
  p.white_to_move = men.white_to_move != swap;
  int k = 0;
  for (int c : {swap ? 1 : 0, swap ? 0 : 1})
    for (int i = 0; i < n[c]; ++i) p.square[k++] = side[c][i].square ^ flip;
  out.side = p.white_to_move ? 0 : 1;
  out.index = index_of(out.ending, p);
  return true;
}

}  // namespace tesso
