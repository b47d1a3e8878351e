#include "ending.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace tesso {

namespace {

constexpr char KindLetter[6] = {'?', 'P', 'N', 'B', 'R', 'Q'};
constexpr int KindValue[6] = {0, 1, 3, 3, 5, 9};

int kind_from_letter(char c) {
  switch (c) {
    case 'P': return Pawn;
    case 'N': return Knight;
    case 'B': return Bishop;
    case 'R': return Rook;
    case 'Q': return Queen;
  }
  return 0;
}

// True when side a is to be named before side b (kinds sorted strongest first).
bool stronger_or_equal(const std::vector<int>& a, const std::vector<int>& b) {
  int va = 0, vb = 0;
  for (int k : a) va += KindValue[k];
  for (int k : b) vb += KindValue[k];
  if (va != vb) return va > vb;
  if (a.size() != b.size()) return a.size() > b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return true;
}

void sort_strongest_first(std::vector<int>& v) { std::sort(v.begin(), v.end(), std::greater<>()); }

// Builds the canonical ending of two sides' kinds; false when none is left.
bool make_ending(std::vector<int> a, std::vector<int> b, Ending& out) {
  sort_strongest_first(a);
  sort_strongest_first(b);
  if (!stronger_or_equal(a, b)) std::swap(a, b);
  const int count = int(a.size() + b.size());
  if (count < 1 || count > MaxMen) return false;
  out = Ending{};
  std::string name = "K";
  for (int k : a) name += KindLetter[k];
  name += 'K';
  for (int k : b) name += KindLetter[k];
  std::memcpy(out.name, name.c_str(), name.size() + 1);
  out.count = count;
  std::uint64_t size = 1;
  int n = 0;
  for (int k : a) out.kind[n] = std::uint8_t(k), out.white[n++] = true;
  for (int k : b) out.kind[n] = std::uint8_t(k), out.white[n++] = false;
  for (int i = 0; i < count; ++i) {
    if (out.kind[i] == Pawn) out.pawns = true;
    size *= out.kind[i] == Pawn ? 48 : 64;
  }
  out.size = size * 64 * (out.pawns ? 32 : 10);
  return true;
}

// Index of the a1-d1-d4 triangle squares (rank <= file <= 3), -1 elsewhere.
constexpr int TriangleSquares[10] = {0, 1, 2, 3, 9, 10, 11, 18, 19, 27};

int triangle_index(int sq) {
  for (int i = 0; i < 10; ++i)
    if (TriangleSquares[i] == sq) return i;
  return -1;
}

constexpr int flip_file(int sq) { return sq ^ 7; }
constexpr int flip_rank(int sq) { return sq ^ 56; }
constexpr int flip_diagonal(int sq) { return ((sq & 7) << 3) | (sq >> 3); }

}  // namespace

bool parse_ending(const std::string& text, Ending& out) {
  if (text.size() < 2 || text[0] != 'K') return false;
  const std::size_t second = text.find('K', 1);
  if (second == std::string::npos || text.find('K', second + 1) != std::string::npos) return false;
  std::vector<int> a, b;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (i == second) continue;
    const int k = kind_from_letter(text[i]);
    if (k == 0) return false;
    (i < second ? a : b).push_back(k);
  }
  return make_ending(a, b, out);
}

std::vector<Ending> all_endings(int from_men, int to_men) {
  std::vector<Ending> list;
  std::set<std::string> seen;
  // Every multiset of kinds for both sides, through their canonical form.
  for (int men = std::max(1, from_men - 2); men <= std::min(MaxMen, to_men - 2); ++men) {
    const int total = 1 << (3 * men);  // each man: side bit + kind 1..5 tried below
    for (int code = 0; code < total; ++code) {
      std::vector<int> a, b;
      bool ok = true;
      for (int i = 0; i < men && ok; ++i) {
        const int v = (code >> (3 * i)) & 7;
        if (v < 1 || v > 5) ok = false;
        a.push_back(v);
      }
      if (!ok) continue;
      for (int split = 1; split <= men; ++split) {
        std::vector<int> x(a.begin(), a.begin() + split), y(a.begin() + split, a.end());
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
  auto add = [&](int removed, int promoted, int to_kind) {
    std::vector<int> a, b;
    for (int i = 0; i < e.count; ++i) {
      if (i == removed) continue;
      const int k = i == promoted ? to_kind : e.kind[i];
      (e.white[i] ? a : b).push_back(k);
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
  int wk = p.white_king, bk = p.black_king;
  int sq[MaxMen];
  for (int i = 0; i < e.count; ++i) sq[i] = p.square[i];
  auto apply = [&](int (*f)(int)) {
    wk = f(wk);
    bk = f(bk);
    for (int i = 0; i < e.count; ++i) sq[i] = f(sq[i]);
  };
  if ((wk & 7) > 3) apply([](int s) { return flip_file(s); });
  std::uint64_t index;
  if (e.pawns) {
    index = std::uint64_t((wk >> 3) * 4 + (wk & 7));
  } else {
    if ((wk >> 3) > 3) apply([](int s) { return flip_rank(s); });
    if ((wk >> 3) > (wk & 7)) apply([](int s) { return flip_diagonal(s); });
    // With the white king on the diagonal the first piece off it decides, so
    // that every position has exactly one index.
    if ((wk >> 3) == (wk & 7)) {
      int decider = bk;
      for (int i = 0; i < e.count && (decider >> 3) == (decider & 7); ++i) decider = sq[i];
      if ((decider >> 3) > (decider & 7)) apply([](int s) { return flip_diagonal(s); });
    }
    index = std::uint64_t(triangle_index(wk));
  }
  index = index * 64 + std::uint64_t(bk);
  for (int i = 0; i < e.count; ++i)
    index = e.kind[i] == Pawn ? index * 48 + std::uint64_t(sq[i] - 8) : index * 64 + std::uint64_t(sq[i]);
  return index;
}

void position_of(const Ending& e, std::uint64_t index, FramePosition& p) {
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
  std::vector<Man> side[2];  // board white, board black
  for (int i = 0; i < men.count; ++i) {
    const int code = men.code[i], sq = men.square[i];
    if (sq > 63) return false;
    int kind = 0;
    switch (code & 7) {
      case 1: kind = Pawn; break;
      case 2: kind = Knight; break;
      case 4:
      case 5: kind = Bishop; break;
      case 6: kind = Rook; break;
      case 7: kind = Queen; break;
    }
    if (kind == 0 || code > 15) return false;
    if (kind == Pawn && (sq < 8 || sq >= 56)) return false;
    side[code >= 8 ? 1 : 0].push_back({kind, sq});
  }
  // strongest first, keeping the order among equals; an insertion sort of at
  // most three men needs no temporary buffer (the sanitizer build flags the
  // one std::stable_sort takes)
  for (auto& s : side)
    for (std::size_t i = 1; i < s.size(); ++i)
      for (std::size_t j = i; j > 0 && s[j - 1].kind < s[j].kind; --j) std::swap(s[j - 1], s[j]);
  std::vector<int> kinds[2];
  for (int c = 0; c < 2; ++c)
    for (const Man& m : side[c]) kinds[c].push_back(m.kind);
  const bool swap = !stronger_or_equal(kinds[0], kinds[1]);
  if (!make_ending(kinds[0], kinds[1], out.ending)) return false;
  out.colours_swapped = swap;
  FramePosition p;
  const int flip = swap ? 56 : 0;
  p.white_king = (swap ? men.black_king : men.white_king) ^ flip;
  p.black_king = (swap ? men.white_king : men.black_king) ^ flip;
  p.white_to_move = men.white_to_move != swap;
  int n = 0;
  for (const Man& m : side[swap ? 1 : 0]) p.square[n++] = m.square ^ flip;
  for (const Man& m : side[swap ? 0 : 1]) p.square[n++] = m.square ^ flip;
  out.side = p.white_to_move ? 0 : 1;
  out.index = index_of(out.ending, p);
  return true;
}

}  // namespace tesso
