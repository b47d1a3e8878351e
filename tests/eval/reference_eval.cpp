/*
 * Recomputes the whole evaluation of a position with plain loops over a 64-square board, as a
 * second opinion for tests. read_board copies the position, pawns_of scores structure and shelter,
 * and pieces_of then scores each side using those pawn results. king_safety needs both sides'
 * piece results, and passers and drawn need attack sets that already include pawns and kings, so
 * the order in reference_evaluate matters. Material and piece-square sums are read from the
 * position, the material table and option weights from the program, so an error there is not
 * caught here. Scores are taken from White's point of view.
 */
#include "eval/reference_eval.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "board/tables.h"
#include "shell/options.h"

namespace vornath::testing {

namespace {

// ---------------------------------------------------------------- board walk

struct Board {
  // Index is file + 8 * rank with a1 at 0. An empty square holds 0, white codes lie below 8 and
  // black codes above it.
  int code[64];
  bool wtm;
  int wk, bk, castling, reversible, ep;
  u32 material;
  i32 psq;
  // -1 off the board
  int at(int f, int r) const { return f < 0 || f > 7 || r < 0 || r > 7 ? -1 : code[f + 8 * r]; }
};

constexpr int sq(int f, int r) { return f + 8 * r; }
constexpr int F(int s) { return s & 7; }
constexpr int R(int s) { return s >> 3; }
constexpr u64 bit(int s) { return 1ULL << s; }
constexpr bool inside(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
constexpr int rel(bool white, int r) { return white ? r : 7 - r; }
constexpr int fwd(bool white) { return white ? 1 : -1; }
constexpr bool dark(int s) { return ((F(s) + R(s)) & 1) == 0; }  // a1 is dark
// The code > 0 test rejects both an empty square and the -1 that Board::at returns off the board,
// so callers need no bounds check.
bool side_of(int code, bool white) { return code > 0 && (white ? code < 8 : code > 8); }
// Drops the colour bit, leaving 1 pawn, 2 knight, 3 king, 4 and 5 the two bishops, 6 rook, 7
// queen. Pass a real code: -1 would come out as 7, a queen.
int kind(int code) { return code & 7; }
bool is_bishop(int code) { return kind(code) == 4 || kind(code) == 5; }
int count(u64 b) { return __builtin_popcountll(b); }
// The builtin is undefined for 0, so test the set before calling.
int lowest(u64 b) { return __builtin_ctzll(b); }
// Rounds toward minus infinity, where plain division truncates toward zero: -3 over 2 gives -2,
// not -1. The divisor must be positive.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// 1024 is the neutral weight. The halves are rounded down separately, so -23 at weight 512 becomes
// -12.
Pair weigh(Pair p, int w) { return {floor_div(p.o * w, 1024), floor_div(p.e * w, 1024)}; }
// Blends from pure endgame at phase 0 to pure opening at 32, and higher phases count as 32. The
// division truncates, unlike weigh: (30, 67) at phase 8 is (240 + 1608) / 32 = 57.
int interp(Pair p, int phase) {
  const int f = std::min(phase, 32);
  return (f * p.o + (32 - f) * p.e) / 32;
}

// King squares are found by scanning the board, so both kings must be present; a missing one would
// be left on square 0, which is a1.
Board read_board(const Position& pos) {
  Board b{};
  for (int s = 0; s < 64; s++) b.code[s] = pos.board[s];
  b.wtm = pos.white_to_move;
  for (int s = 0; s < 64; s++) {
    if (b.code[s] == WK) b.wk = s;
    if (b.code[s] == BK) b.bk = s;
  }
  b.castling = pos.cur->castling;
  b.reversible = pos.cur->reversible;
  b.ep = pos.cur->ep_square;
  b.material = pos.cur->material;
  b.psq = pos.cur->psq;
  return b;
}

// The first four directions are diagonal and the last four orthogonal, so the two flags just
// choose where the loop starts and ends. The first occupied square on a ray is included whatever
// its colour; callers mask out own pieces when they need to.
u64 rays(const Board& b, int s, bool diag, bool orth) {
  static const int D[8][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  u64 a = 0;
  for (int d = diag ? 0 : 4; d < (orth ? 8 : 4); d++)
    for (int f = F(s) + D[d][0], r = R(s) + D[d][1]; inside(f, r); f += D[d][0], r += D[d][1]) {
      a |= bit(sq(f, r));
      if (b.at(f, r)) break;
    }
  return a;
}

u64 knight_squares(int s) {
  static const int D[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                              {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  u64 a = 0;
  for (auto& d : D)
    if (inside(F(s) + d[0], R(s) + d[1])) a |= bit(sq(F(s) + d[0], R(s) + d[1]));
  return a;
}

// The neighbours of s without s itself. Callers that want the king's own square add it, as the
// knight code and guards do.
u64 zone(int s) {
  u64 a = 0;
  for (int df = -1; df <= 1; df++)
    for (int dr = -1; dr <= 1; dr++)
      if ((df || dr) && inside(F(s) + df, R(s) + dr)) a |= bit(sq(F(s) + df, R(s) + dr));
  return a;
}

// Squares the pawns hit, occupied or not. A square hit by two pawns appears once, so the set
// cannot tell how often it is covered.
u64 pawn_attack_set(const Board& b, bool white) {
  u64 a = 0;
  const int p = white ? WP : BP;
  for (int s = 0; s < 64; s++)
    if (b.code[s] == p)
      for (int df : {-1, 1})
        if (inside(F(s) + df, R(s) + fwd(white))) a |= bit(sq(F(s) + df, R(s) + fwd(white)));
  return a;
}

u64 pieces(const Board& b, bool white) {
  u64 a = 0;
  for (int s = 0; s < 64; s++)
    if (side_of(b.code[s], white)) a |= bit(s);
  return a;
}
u64 codes(const Board& b, std::initializer_list<int> list) {
  u64 a = 0;
  for (int s = 0; s < 64; s++)
    for (int c : list)
      if (b.code[s] == c) a |= bit(s);
  return a;
}
// Counts pieces of one code. The longer overload of the same name further down scores a whole
// side.
int pieces_of(const Board& b, int code) { return count(codes(b, {code})); }
// Squares on ranks at relative rank lo..hi from `white`'s side.
u64 rel_ranks(bool white, int lo, int hi) {
  u64 a = 0;
  for (int s = 0; s < 64; s++)
    if (rel(white, R(s)) >= lo && rel(white, R(s)) <= hi) a |= bit(s);
  return a;
}

// ---------------------------------------------------------------- pawns

constexpr int Weight[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 2, 2, 2, 2, 1, 1}, {1, 2, 3, 3, 3, 3, 2, 1},
    {1, 2, 3, 5, 5, 3, 2, 1}, {1, 2, 3, 5, 5, 3, 2, 1}, {1, 2, 3, 3, 3, 3, 2, 1},
    {1, 1, 2, 2, 2, 2, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0},
};
// These tables are indexed by relative rank counted from 0, so a white pawn on a6 and a black one
// on a3 both read entry 5, (40, 50).
const Pair Base[8] = {{}, {}, {}, {10, 10}, {20, 25}, {40, 50}, {60, 75}, {}};
const Pair Defended[8] = {{}, {}, {}, {0, 0}, {5, 10}, {10, 15}, {15, 25}, {}};
const Pair OneSide[8] = {{}, {}, {}, {0, 0}, {2, 5}, {5, 10}, {10, 20}, {}};
const Pair Connected[8] = {{}, {}, {}, {0, 0}, {5, 10}, {10, 15}, {20, 30}, {}};
constexpr int EnemyFactor[8] = {0, 0, 0, 2, 4, 6, 10, 0};
constexpr int OwnFactor[8] = {0, 0, 0, 1, 2, 3, 5, 0};
const Pair Candidate[8] = {{}, {}, {}, {5, 5}, {10, 12}, {20, 25}, {0, 0}, {}};
// Indexed by a count of files, 0 to 8. Two entries are multiplied into a draw factor of at most
// 36, which the final value applies over 64; more pawn files mean a smaller factor.
constexpr int D[9] = {6, 5, 4, 3, 2, 1, 0, 0, 0};

// Cost for king k to reach s: 6 per file, and per rank 3 if the king is ahead of the square from
// the pawn's side, otherwise 6; the larger total counts. Comparing whole square numbers is enough,
// because on an equal rank dr is 0. For a white pawn on a6, the king on e8 costs max(24, 6) = 24
// and the one on e1 max(24, 30) = 30.
int king_dist(bool white_pawn, int s, int k) {
  const int df = std::abs(F(s) - F(k)), dr = std::abs(R(s) - R(k));
  const int m = (white_pawn ? s < k : s > k) ? 3 : 6;
  return std::max(6 * df, m * dr);
}

// light and dark are summed square weights of the pawns by square colour, not pawn counts; passed
// is a mask with one bit per file.
struct PawnSide {
  Pair score;
  int light = 0, dark = 0, passed = 0;
};

// Scores one colour's pawns from that colour's own view. dmin_wk and dmin_bk are in-out: the
// caller passes the same two variables for both colours, so they end as the smallest distance from
// a pawn of either colour to each king.
PawnSide pawn_side(const Board& b, bool white, int& dmin_wk, int& dmin_bk) {
  PawnSide res;
  const int P = white ? WP : BP, E = white ? BP : WP, d = fwd(white);
  const int own_king = white ? b.wk : b.bk, enemy_king = white ? b.bk : b.wk;
  auto file_has = [&](int f, int code) {
    for (int r = 0; r < 8; r++)
      if (b.at(f, r) == code) return true;
    return false;
  };
  int islands = 0;
  // An island starts on a file with an own pawn and none on the file to its left, so pawns on a, b
  // and d make two islands and cost (0, 6).
  for (int f = 0; f < 8; f++)
    if (file_has(f, P) && (f == 0 || !file_has(f - 1, P))) islands++;
  res.score -= Pair(0, 3) * islands;

  // Passers met so far in square order. Comparing a new passer with earlier ones alone counts each
  // pair once.
  std::vector<int> passed_squares;
  for (int s = 0; s < 64; s++) {
    if (b.code[s] != P) continue;
    const int f = F(s), r = R(s), rr = rel(white, r);
    dmin_wk = std::min(dmin_wk, king_dist(white, s, b.wk));
    dmin_bk = std::min(dmin_bk, king_dist(white, s, b.bk));
    // A pawn with an enemy pawn directly in front weighs double, which later raises the penalty of
    // bishops on that square colour.
    const int w = Weight[r][f] * (b.at(f, r + d) == E ? 2 : 1);
    (dark(s) ? res.dark : res.light) += w;

    // Looks two files to the left only, so a pair on one rank is charged once. An own pawn on the
    // file between, level or further ahead, cancels the charge.
    if (b.at(f - 2, r) == P) {
      bool between = false;
      for (int q = 0; q < 8; q++)
        if (rel(white, q) >= rr && b.at(f - 1, q) == P) between = true;
      if (!between) res.score -= Pair(1, 2);
    }
    // open means no pawn of either colour ahead on the file; behind means an own pawn on a
    // neighbouring file that is level or further back.
    bool doubled = false, neighbours = false, open = true, behind = false;
    for (int q = 0; q < 8; q++) {
      if (q != r && b.at(f, q) == P) doubled = true;
      if (b.at(f - 1, q) == P || b.at(f + 1, q) == P) {
        neighbours = true;
        if (rel(white, q) <= rr) behind = true;
      }
      if (rel(white, q) > rr && (b.at(f, q) == WP || b.at(f, q) == BP)) open = false;
    }
    const bool isolated = !neighbours;
    bool backward = false;
    if (!isolated && !behind) {
      // With its neighbours all ahead, the pawn is tested on the rank tr where it would stand
      // beside one. It is backward if an enemy pawn guards that square: white d3 with e4 has tr on
      // rank 4, and a black pawn on c5 or e5 hits d4.
      auto beside = [&](int q) { return b.at(f - 1, q) == P || b.at(f + 1, q) == P; };
      const int tr = beside(r + d) ? r + d : beside(r + 2 * d) ? r + 2 * d : r + 3 * d;
      backward = tr >= 0 && tr < 8 && (b.at(f - 1, tr + d) == E || b.at(f + 1, tr + d) == E);
    }
    if (open) {
      if (isolated && doubled)
        res.score -= Pair(25, 38);
      else if (isolated)
        res.score -= Pair(15, 20);
      else if (doubled)
        res.score -= Pair(4, 8);
      if (backward) res.score -= Pair(10, 15);
      // x counts enemy pawns ahead on the three files. The pawn is passed if there are none, or if
      // they all stand diagonally next to it and do not outnumber its own pawn defenders. White f5
      // against e6 without a defender has 1 attacker to 0, so it gets the candidate bonus instead.
      int x = 0;
      bool diagonal_only = true;
      for (int ff = f - 1; ff <= f + 1; ff++)
        for (int q = 0; q < 8; q++)
          if (rel(white, q) > rr && b.at(ff, q) == E) {
            x++;
            if (!(ff != f && q == r + d)) diagonal_only = false;
          }
      const int attackers = (b.at(f - 1, r + d) == E) + (b.at(f + 1, r + d) == E);
      const int defenders = (b.at(f - 1, r - d) == P) + (b.at(f + 1, r - d) == P);
      if (x == 0 || (diagonal_only && attackers <= defenders)) {
        Pair v = Base[rr];
        if (defenders) v += Defended[rr];
        // The extra bonus applies when enemy pawn files lie on one side at most. An enemy pawn on
        // this same file, already passed by, counts for neither side.
        bool left = false, right = false;
        for (int ff = 0; ff < 8; ff++)
          if (file_has(ff, E)) {
            if (ff < f) left = true;
            if (ff > f) right = true;
          }
        if (!left || !right) v += OneSide[rr];
        // At most two partners, on neighbouring files and within two ranks. The bonus for both
        // pawns is added here because the earlier one has already been scored.
        int partners = 0;
        for (int p : passed_squares) {
          const int rp = rel(white, R(p));
          if (partners < 2 && std::abs(F(p) - f) == 1 && std::abs(rp - rr) <= 2) {
            v += Connected[rr] + Connected[rp];
            partners++;
          }
        }
        res.passed |= 1 << f;
        if (rr >= 3) {
          // Distances are taken from the square in front of the pawn. White a5 with kings on e1
          // and e8 measures from a6: 24 * 4 for the enemy king minus 30 * 2 for its own gives 36.
          const int q = sq(f, r + d);
          v += Pair(0, king_dist(white, q, enemy_king) * EnemyFactor[rr] -
                           king_dist(white, q, own_king) * OwnFactor[rr]);
        }
        res.score += v;
        passed_squares.push_back(s);
      } else {
        res.score += Candidate[rr];
      }
    } else {
      // With a pawn of either colour ahead on the file the penalties are smaller, and neither a
      // passed nor a candidate bonus is possible.
      if (isolated && doubled)
        res.score -= Pair(9, 16);
      else if (isolated)
        res.score -= Pair(5, 8);
      else if (doubled)
        res.score -= Pair(2, 4);
      if (backward) res.score -= Pair(5, 5);
    }
  }
  return res;
}

// Higher means a worse shelter. k need not hold the king: pawns_of also asks about castling
// squares. The three files run from the wing side inward, and a king on the a- or h-file uses the
// same files as one on b or g. The middle column of Files carries the heaviest shelter penalties.
int shelter_at(const Board& b, bool white, int k) {
  static const int Files[8][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4},
                                  {5, 4, 3}, {6, 5, 4}, {7, 6, 5}, {7, 6, 5}};
  static const int Diag[8][8] = {
      {10, 0, 2, 4, 6, 8, 10, 10}, {8, 0, 2, 4, 6, 7, 8, 8},    {6, 0, 2, 3, 4, 5, 6, 6},
      {4, 0, 1, 2, 3, 4, 4, 4},    {4, 0, 1, 2, 3, 4, 4, 4},    {6, 0, 2, 3, 4, 5, 6, 6},
      {8, 0, 2, 4, 6, 7, 8, 8},    {10, 0, 2, 4, 6, 8, 10, 10},
  };
  static const int Shelter[3][8] = {{30, 0, 5, 15, 20, 25, 25, 25},
                                    {55, 0, 15, 40, 50, 55, 55, 55},
                                    {30, 0, 10, 20, 25, 30, 30, 30}};
  static const int Storm[3][8] = {
      {5, 0, 35, 15, 5, 0, 0, 0}, {10, 0, 50, 20, 10, 0, 0, 0}, {10, 0, 50, 20, 10, 0, 0, 0}};
  const int P = white ? WP : BP, E = white ? BP : WP, d = fwd(white);
  const int kf = F(k), kr = R(k);
  int total = 0, storm = 0;
  // p is the nearest own pawn from the king's rank forward, q the first enemy pawn seen from the
  // home rank, both as relative ranks. 0 can stand for none because pawns do not occupy the home
  // rank. An enemy pawn stopped directly by p counts half: g2 against g3 turns 50 into 25.
  for (int i = 0; i < 3; i++) {
    const int f = Files[kf][i];
    int p = 0, q = 0;
    for (int r = kr; r >= 0 && r < 8 && !p; r += d)
      if (b.at(f, r) == P) p = rel(white, r);
    for (int r = white ? 0 : 7; r >= 0 && r < 8 && !q; r += d)
      if (b.at(f, r) == E) q = rel(white, r);
    total += Shelter[i][p];
    storm += q == p + 1 ? Storm[i][q] / 2 : Storm[i][q];
  }
  // A sum of 0 needs own pawns on relative rank 1 on all three files, since the other columns are
  // positive. That unmoved wall still costs 10.
  if (total == 0) total = 10;
  // Follows the king's diagonal from the wing toward the centre to the first own pawn; 0 means
  // none was found and selects the first column of Diag.
  int diag = 0;
  const int df = kf >= 4 ? -1 : 1;
  for (int f = kf + df, r = kr + d; inside(f, r) && !diag; f += df, r += d)
    if (b.at(f, r) == P) diag = rel(white, r);
  return total + Diag[kf][diag] + storm;
}

// Builds White minus Black for structure, then adds file counts and shelter. PawnsWeighting scales
// the structure score alone; shelter is kept raw and scaled later in danger.
RefPawns pawns_of(const Board& b) {
  RefPawns e;
  int dmin_wk = 1 << 20, dmin_bk = 1 << 20;
  const PawnSide w = pawn_side(b, true, dmin_wk, dmin_bk);
  const PawnSide k = pawn_side(b, false, dmin_wk, dmin_bk);
  Pair u = w.score - k.score;
  bool any = false;
  for (int s = 0; s < 64; s++) any |= b.code[s] == WP || b.code[s] == BP;
  if (any) u.e += dmin_bk - dmin_wk;
  // undefended enemy pawns beside a king
  const u64 bpa = pawn_attack_set(b, false), wpa = pawn_attack_set(b, true);
  // king_safety applies the same test again for another (0, 5), outside PawnsWeighting, so the two
  // places have to be kept in step.
  if (codes(b, {BP}) & ~bpa & zone(b.wk)) u += Pair(0, 5);
  if (codes(b, {WP}) & ~wpa & zone(b.bk)) u -= Pair(0, 5);
  for (int right : {CastleWK, CastleWQ})
    if (b.castling & right) u += Pair(5, 0);
  for (int right : {CastleBK, CastleBQ})
    if (b.castling & right) u -= Pair(5, 0);
  e.score = weigh(u, PawnsWeighting);

  // Files holding pawns of one colour only. White on a, b, c against black on c gives D[3] * D[2]
  // = 12 for White.
  int only_white = 0, only_black = 0;
  for (int f = 0; f < 8; f++) {
    bool hw = false, hb = false;
    for (int r = 0; r < 8; r++) hw |= b.at(f, r) == WP, hb |= b.at(f, r) == BP;
    e.white_files += hw, e.black_files += hb, e.empty_files += !hw && !hb;
    only_white += hw && !hb, only_black += hb && !hw;
  }
  e.draw_white = D[e.white_files] * D[only_white];
  e.draw_black = D[e.black_files] * D[only_black];
  e.white_light = w.light, e.white_dark = w.dark, e.white_passed = w.passed;
  e.black_light = k.light, e.black_dark = k.dark, e.black_passed = k.passed;

  // Castling squares compete with the present shelter at a surcharge of 5, and the lowest value
  // wins. The right alone is enough; whether castling is possible now is not looked at.
  int t = shelter_at(b, true, b.wk);
  if ((b.castling & CastleWK) && shelter_at(b, true, G1) + 5 < t) t = shelter_at(b, true, G1) + 5;
  if ((b.castling & CastleWQ) && shelter_at(b, true, C1) + 5 < t) t = shelter_at(b, true, C1) + 5;
  e.white_shelter = t;
  t = shelter_at(b, false, b.bk);
  if ((b.castling & CastleBK) && shelter_at(b, false, G8) + 5 < t) t = shelter_at(b, false, G8) + 5;
  if ((b.castling & CastleBQ) && shelter_at(b, false, C8) + 5 < t) t = shelter_at(b, false, C8) + 5;
  e.black_shelter = t;
  return e;
}

// ---------------------------------------------------------------- pieces

enum Line { QueenOrth, QueenDiag, RookLine, BishopLine };

// Value of the one piece between a slider of side `white` and the enemy king.
Pair xray_value(Line line, bool white, int code) {
  // Empty is a normal input here: with nothing between slider and king, the square that scan finds
  // holds no piece.
  if (!code) return {};
  const bool own = side_of(code, white);
  const int k = kind(code);
  const bool n = k == 2, kg = k == 3, bsh = k == 4 || k == 5, rk = k == 6, q = k == 7, p = k == 1;
  switch (line) {
    case QueenOrth:
      if (own) return n || kg || bsh ? Pair(2, 4) : Pair();
      return n || bsh ? Pair(2, 5) : Pair();
    case QueenDiag:
      if (own) return p ? Pair(1, 2) : n || kg || rk ? Pair(2, 4) : Pair();
      return n || rk ? Pair(2, 5) : Pair();
    case RookLine:
      if (own) return n || kg || bsh ? Pair(3, 5) : Pair();
      return p || n || bsh ? Pair(2, 5) : q ? Pair(10, 20) : Pair();
    case BishopLine:
      if (own) return p || n || kg || rk ? Pair(3, 5) : Pair();
      return p || n ? Pair(2, 5) : rk ? Pair(15, 25) : q ? Pair(10, 20) : Pair();
  }
  return {};
}

bool same_diagonal(int a, int b) {
  return a != b && std::abs(F(a) - F(b)) == std::abs(R(a) - R(b));
}
bool same_line(int a, int b) { return a != b && (F(a) == F(b) || R(a) == R(b)); }

struct Sets {
  u64 wpa, bpa, wz, bz, occ;
};

// Scores the knights, bishops, rooks and queens of one side. Mobility is kept apart in mob because
// it has its own weight. attacks lacks pawns and king until the caller adds them, and the bishop
// penalty needs finished pawn weights in pe. Adding us or them to a white code gives the code for
// that colour.
RefSide pieces_of(const Board& b, bool white, const Sets& z, const RefPawns& pe) {
  RefSide out;
  const int us = white ? 0 : 8, them = white ? 8 : 0;
  const int enemy_king = white ? b.bk : b.wk, own_king = white ? b.wk : b.bk;
  const u64 own_zone = white ? z.wz : z.bz, enemy_zone = white ? z.bz : z.wz;
  const u64 own_pa = white ? z.wpa : z.bpa, enemy_pa = white ? z.bpa : z.wpa;
  const u64 own_occ = pieces(b, white), enemy_occ = pieces(b, !white);
  const u64 enemy_pawns = codes(b, {them + WP}), own_pawns = codes(b, {us + WP});
  // Undefended means not covered by an enemy pawn; cover from enemy pieces is ignored.
  const u64 undefended = enemy_occ & ~enemy_pa;
  // The target sets differ on purpose-relevant points: queens skip all own pieces, rooks skip own
  // pawns but may count own pieces, and minors also count enemy pieces that a pawn protects.
  const u64 queen_targets = ~(own_occ | enemy_pa);
  const u64 rook_targets = ~(own_pawns | enemy_pa);
  const u64 minor_targets = queen_targets | (enemy_occ & ~enemy_pawns);
  const u64 enemy_minors = codes(b, {them + WN, them + WBL, them + WBD});
  const int d = fwd(white);
  // front and behind leave out the rank of s itself, and both are empty at the board edge.
  auto front = [&](int s) { return rel_ranks(white, rel(white, R(s)) + 1, 7); };
  auto behind = [&](int s) { return rel_ranks(white, 0, rel(white, R(s)) - 1); };
  auto file_ahead = [&](int s) {
    u64 a = 0;
    for (int r = R(s) + d; r >= 0 && r < 8; r += d) a |= bit(sq(F(s), r));
    return a;
  };
  auto adjacent_files = [&](int f) {
    u64 a = 0;
    for (int s = 0; s < 64; s++)
      if (std::abs(F(s) - f) == 1) a |= bit(s);
    return a;
  };
  // the square nearest to s among `set` along the file ahead
  auto nearest = [&](int s, u64 set) {
    for (int r = R(s) + d; r >= 0 && r < 8; r += d)
      if (set & bit(sq(F(s), r))) return sq(F(s), r);
    return -1;
  };
  // Intersects the rays of slider and king. With exactly one piece between, both rays stop on it
  // and it is the common square; with two there is no common square, and with none the common
  // squares are empty and score nothing. The callers' alignment test is required, since rays of
  // unaligned squares can cross elsewhere.
  auto scan = [&](int s, bool diag, Line line) {
    const u64 x = rays(b, s, diag, !diag) & rays(b, enemy_king, diag, !diag);
    if (x) out.u += xray_value(line, white, b.code[lowest(x)]);
  };
  // Records a piece in the side's sets. reach drops squares held by own pieces, while attacks
  // keeps them so that they count as defended.
  auto book = [&](int s, u64 a) {
    out.attacks |= a;
    out.reach |= a & ~own_occ;
    if (a & bit(enemy_king)) out.checkers |= bit(s);
  };
  // Also counts the hit in suffered, which king_safety reads, so call it once per piece.
  auto attacked_by_pawn = [&](int s) {
    if (enemy_pa & bit(s)) out.suffered++;
    return (enemy_pa & bit(s)) != 0;
  };
  // Files b to g, relative ranks 3 to 5 counted from 0, with no enemy pawn ahead on a neighbouring
  // file.
  auto outpost_square = [&](int s) {
    const int rr = rel(white, R(s));
    return F(s) >= 1 && F(s) <= 6 && rr >= 3 && rr <= 5 &&
           !(enemy_pawns & adjacent_files(F(s)) & front(s));
  };
  // Pieces on the last ranks earn their seventh-rank bonuses only if there is an enemy pawn or
  // king there to aim at.
  const u64 enemy_on_last_two = (enemy_pawns | bit(enemy_king)) & rel_ranks(white, 6, 7);
  const bool enemy_king_last = (bit(enemy_king) & rel_ranks(white, 7, 7)) != 0;

  for (int s = 0; s < 64; s++) {
    const int c = b.code[s];
    if (!side_of(c, white)) continue;
    const int rr = rel(white, R(s));
    if (kind(c) == 7) {
      const u64 a = rays(b, s, true, true);
      if (same_diagonal(s, enemy_king))
        scan(s, true, QueenDiag);
      else if (same_line(s, enemy_king))
        scan(s, false, QueenOrth);
      book(s, a);
      // units and weights are not scored here; danger combines them later into the attack on the
      // enemy king.
      if (a & enemy_zone) out.units++, out.weights += 40;
      if (a & own_zone) out.u += Pair(5, 2);
      out.mob += Pair(2, 2) * count(a & queen_targets);
      if (a & undefended) out.u += Pair(4, 4);
      if (attacked_by_pawn(s)) out.u -= Pair(8, 12);
      if (rr == 6 && enemy_on_last_two) {
        out.u += Pair(5, 25);
        if ((rays(b, s, false, true) & codes(b, {us + WR}) & rel_ranks(white, 6, 6)) &&
            enemy_king_last)
          out.u += Pair(10, 15);
      }
    } else if (kind(c) == 6) {
      const u64 a = rays(b, s, false, true);
      if (same_line(s, enemy_king)) scan(s, false, RookLine);
      book(s, a);
      if (a & enemy_zone) out.units++, out.weights += 25;
      if (a & own_zone) out.u += Pair(3, 1);
      out.mob += Pair(2, 3) * count(a & rook_targets);
      if (a & enemy_pawns & ~enemy_pa) out.u += Pair(2, 3);
      if (a & enemy_minors & ~enemy_pa) out.u += Pair(4, 5);
      if (a & codes(b, {them + WQ})) out.threats++, out.u += Pair(5, 5);
      if (attacked_by_pawn(s)) out.u -= Pair(7, 10);
      // With no own pawn ahead, the file is graded by what stops it: an enemy pawn that neighbours
      // behind it could support, one without them, then a minor guarded by a pawn, and finally no
      // such obstacle for (23, 16). For the minor, an own pawn on a neighbouring file that is
      // still behind it raises the bonus.
      const u64 ahead = file_ahead(s);
      if (!(own_pawns & ahead)) {
        const int q = nearest(s, enemy_pawns);
        const int n = nearest(s, enemy_minors & enemy_pa);
        if (q >= 0)
          out.u += (enemy_pawns & adjacent_files(F(q)) & front(q)) ? Pair(3, 6) : Pair(8, 11);
        else if (n >= 0)
          out.u += (own_pawns & adjacent_files(F(n)) & behind(n)) ? Pair(18, 11) : Pair(13, 6);
        else
          out.u += Pair(23, 16);
        if (ahead & bit(enemy_king)) out.u += Pair(15, 0);
      }
      if (outpost_square(s) && (own_pa & bit(s)))
        out.u +=
            (a & rel_ranks(white, rr, rr) & (undefended | enemy_zone)) ? Pair(4, 6) : Pair(1, 2);
      if (rr == 7 && enemy_king_last) out.u += Pair(5, 10);
      if (rr == 6 && enemy_on_last_two)
        out.u += enemy_king_last && (a & codes(b, {us + WQ, us + WR}) & rel_ranks(white, 6, 6))
                     ? Pair(20, 50)
                     : Pair(10, 30);
      if (rr == 5 && ((enemy_pawns | bit(enemy_king)) & rel_ranks(white, 5, 7)))
        out.u += Pair(5, 15);
    } else if (is_bishop(c)) {
      const u64 a = rays(b, s, true, false);
      if (same_diagonal(s, enemy_king)) scan(s, true, BishopLine);
      book(s, a);
      if (a & enemy_zone) out.units++, out.weights += 15;
      if (a & own_zone) out.u += Pair(2, 1);
      out.mob += Pair(5, 5) * count(a & minor_targets & front(s));
      if (a & enemy_pawns & ~enemy_pa) out.u += Pair(3, 4);
      if (a & codes(b, {them + WN}) & ~enemy_pa) out.u += Pair(5, 5);
      if (a & codes(b, {them + WR, them + WQ})) out.threats++, out.u += Pair(7, 10);
      if (attacked_by_pawn(s)) out.u -= Pair(5, 7);
      const bool dk = dark(s);
      const int own_count =
          white ? (dk ? pe.white_dark : pe.white_light) : (dk ? pe.black_dark : pe.black_light);
      const int enemy_count =
          white ? (dk ? pe.black_dark : pe.black_light) : (dk ? pe.white_dark : pe.white_light);
      // Pawns on the bishop's square colour hurt it, own ones fully and enemy ones by half. Own
      // weight 10 and enemy weight 5 give 2 + 10, a penalty of (12, 12).
      const int k = enemy_count / 2 + own_count;
      out.u -= Pair(k, k);
      for (int t = 0; t < 64; t++)
        if ((enemy_pawns & bit(t)) && dark(t) == dk && (behind(s) & bit(t)) && !(enemy_pa & bit(t)))
          out.u += Pair(0, 2);
      if (outpost_square(s) && (own_pa & bit(s)))
        out.u += (a & (undefended | enemy_zone)) ? Pair(4, 6) : Pair(1, 2);
      // Each row is a bishop square, the enemy pawn that shuts it in, and a second pawn that
      // doubles the penalty. A white bishop on a2 loses 40 to a black pawn on b3, and 80 if c2 is
      // held by one too.
      static const int Trap[12][3] = {{B1, C2, D1}, {G1, F2, E1}, {A2, B3, C2}, {H2, G3, F2},
                                      {A3, B4, C3}, {H3, G4, F3}, {A6, B5, C6}, {H6, G5, F6},
                                      {A7, B6, C7}, {H7, G6, F7}, {B8, C7, D8}, {G8, F7, E8}};
      for (auto& t : Trap)
        if (t[0] == s && b.code[t[1]] == them + WP)
          out.u -= b.code[t[2]] == them + WP ? Pair(80, 80) : Pair(40, 40);
    } else if (kind(c) == 2) {
      const u64 a = knight_squares(s);
      book(s, a);
      if (a & (enemy_zone | bit(enemy_king))) out.units++, out.weights += 15;
      if (a & (own_zone | bit(own_king))) out.u += Pair(4, 2);
      out.mob += Pair(6, 8) * count(a & minor_targets & front(s));
      // An enemy pawn three squares ahead on the file costs more the further back the knight
      // stands: on c3 against c6 it is 4 - 2 = 2.
      if (rr <= 3 && b.at(F(s), R(s) + 3 * d) == them + WP) out.u -= Pair(4 - rr, 4 - rr);
      if (a & enemy_pawns & ~enemy_pa) out.u += Pair(3, 4);
      if (a & codes(b, {them + WBL, them + WBD}) & ~enemy_pa) out.u += Pair(5, 5);
      if (a & codes(b, {them + WR, them + WQ})) out.threats++, out.u += Pair(7, 10);
      if (attacked_by_pawn(s)) out.u -= Pair(5, 7);
      if (outpost_square(s)) {
        // The bonus climbs in steps: no pawn support, support, then support plus a target. A
        // supported white knight on d5 with a target gets (11, 13) + (3, 3).
        Pair o(2, 3);
        if (own_pa & bit(s)) {
          o = Pair(4, 6);
          if (a & (undefended | enemy_zone)) {
            o = rr == 4 ? Pair(11, 13) : Pair(9, 11);
            if (F(s) == 3 || F(s) == 4) o += Pair(3, 3);
          }
        }
        out.u += o;
      }
    }
  }
  for (int s = 0; s < 64; s++)
    if (b.code[s] == us + WP && b.at(F(s), R(s) + d) != 0) out.blocked_pawns++;
  return out;
}

// ---------------------------------------------------------------- king safety

const int Scale[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};

// Opening-only danger to the king of the side whose shelter is given.
int danger(int units, int weights, int shelter, bool attacker_queen, int attacker_pieces) {
  // Scale grows steeply with the number of attackers, then flattens at 50. Two units of weight 40
  // with shelter 35 give 40 * 4 / 8 + 35 = 55. Without an attacking queen that is scaled by the
  // attacker's pieces over 8, so four pieces leave 27.
  const int n = std::min(units, 15);
  const int v = ((weights * Scale[n]) & ~7) / 8 + shelter;
  int o = floor_div(v * KingSafetyWeighting, 1024);
  if (!attacker_queen) o = floor_div(o * attacker_pieces, 8);
  return o;
}

// Combines both sides' results, so it must run after both pieces_of calls. w and k are White's and
// Black's attacks; the danger to White comes from k with White's shelter and is subtracted.
Pair king_safety(const Board& b, const Sets& z, const RefSide& w, const RefSide& k,
                 const RefPawns& pe) {
  Pair u;
  const u64 wp = codes(b, {WP}), bp = codes(b, {BP});
  if (bp & ~z.bpa & z.wz) u += Pair(0, 5);
  // Penalty for a rook shut in the corner behind its king, growing as its first own pawn stands
  // closer to home: 50 for h2, and also 50 for h7 in the black formula. No rook in the listed
  // squares, or no own pawn ahead of it, costs nothing.
  auto trapped = [&](bool white) {
    const int king = white ? b.wk : b.bk;
    std::vector<int> corner;
    if (white) {
      if (king == B1) corner = {A1, A2};
      if (king == C1) corner = {A1, B1, A2, B2};
      if (king == F1) corner = {G1, H1, G2, H2};
      if (king == G1) corner = {H1, H2};
    } else {
      if (king == B8) corner = {A8, A7};
      if (king == C8) corner = {A8, B8, A7, B7};
      if (king == F8) corner = {G8, H8, G7, H7};
      if (king == G8) corner = {H8, H7};
    }
    int rook = -1;
    for (int s : corner)
      if (b.code[s] == (white ? WR : BR))
        rook = rook < 0 ? s : white ? std::min(rook, s) : std::max(rook, s);
    if (rook < 0) return 0;
    for (int r = R(rook) + fwd(white); r >= 0 && r < 8; r += fwd(white))
      if (b.at(F(rook), r) == (white ? WP : BP)) return white ? 60 - 10 * r : 10 * r - 10;
    return 0;
  };
  u.o -= trapped(true);
  const int black_pieces =
      pieces_of(b, BR) + pieces_of(b, BN) + pieces_of(b, BBL) + pieces_of(b, BBD);
  const int white_pieces =
      pieces_of(b, WR) + pieces_of(b, WN) + pieces_of(b, WBL) + pieces_of(b, WBD);
  // Pawns hitting the king zone add one unit but no weight, so they matter by moving up the Scale
  // table.
  u.o -= danger(k.units + ((z.bpa & z.wz) ? 1 : 0), k.weights, pe.white_shelter,
                pieces_of(b, BQ) > 0, black_pieces);
  if (wp & ~z.wpa & z.bz) u -= Pair(0, 5);
  u.o += trapped(false);
  u.o += danger(w.units + ((z.wpa & z.bz) ? 1 : 0), w.weights, pe.black_shelter,
                pieces_of(b, WQ) > 0, white_pieces);
  // Adds a side's attacks on larger pieces to the enemy pieces its pawns hit; two or more together
  // earn the bonus.
  if (w.threats + k.suffered >= 2) u += Pair(15, 25);
  if (k.threats + w.suffered >= 2) u -= Pair(15, 25);
  // For a king on the a- or h-file, looks for an enemy rook or queen on the file next to it. A
  // pawn of either colour on that file cuts the bonus to (0, 5).
  auto edge = [&](int king, bool attacker_white) {
    const int f = F(king) == 0 ? 1 : F(king) == 7 ? 6 : -1;
    if (f < 0) return Pair();
    bool heavy = false, pawn = false;
    for (int r = 0; r < 8; r++) {
      const int c = b.at(f, r);
      heavy |= c == (attacker_white ? WR : BR) || c == (attacker_white ? WQ : BQ);
      pawn |= c == WP || c == BP;
    }
    return heavy ? (pawn ? Pair(0, 5) : Pair(5, 20)) : Pair();
  };
  u += edge(b.bk, true);
  u -= edge(b.wk, false);
  return u;
}

// ---------------------------------------------------------------- passers with pieces

Pair passers(const Board& b, bool white, int files, int cls, u64 own_attacks, u64 enemy_attacks) {
  // Tables by relative rank: T0 for an empty square in front, T1 for no own piece ahead, T2 for no
  // enemy piece ahead, T3 when no square ahead is covered by the enemy alone, and T4 as an extra
  // when cls is 4.
  static const Pair T0[8] = {{}, {}, {}, {1, 2}, {2, 3}, {3, 5}, {5, 10}, {}};
  static const Pair T1[8] = {{}, {}, {}, {0, 0}, {0, 0}, {3, 5}, {5, 10}, {}};
  static const Pair T2[8] = {{}, {}, {}, {0, 0}, {5, 10}, {15, 30}, {25, 50}, {}};
  static const Pair T3[8] = {{}, {}, {}, {0, 0}, {5, 10}, {10, 20}, {20, 40}, {}};
  static const Pair T4[8] = {{}, {}, {}, {5, 5}, {10, 10}, {20, 20}, {40, 40}, {}};
  const int us = white ? 0 : 8, them = white ? 8 : 0, d = fwd(white);
  const int king = white ? b.wk : b.bk;
  Pair v;
  for (int f = 0; f < 8; f++) {
    if (!(files & (1 << f))) continue;
    // Scans back from the far end, so the most advanced pawn on the file is the one scored.
    int s = -1;
    for (int r = white ? 7 : 0; r >= 0 && r < 8 && s < 0; r -= d)
      if (b.at(f, r) == us + WP) s = sq(f, r);
    if (s < 0) continue;
    const int rr = rel(white, R(s));
    if (rr < 3) continue;
    bool own_rook = false, own_king = false, own_piece = false, enemy_piece = false, unsafe = false,
         own_queen = false;
    for (int r = R(s) + d; r >= 0 && r < 8; r += d) {
      const int t = sq(f, r), c = b.code[t];
      own_rook |= c == us + WR;
      own_queen |= c == us + WQ;
      own_king |= t == king;
      own_piece |= side_of(c, white);
      enemy_piece |= side_of(c, !white);
      unsafe |= (enemy_attacks & bit(t)) && !(own_attacks & bit(t));
    }
    // cls is compared as a whole, so a position with more than one of its bits set takes neither
    // special branch. An own king ahead of the pawn, on the edge beside an enemy rook's file,
    // costs 1 << (rr - 1) in the endgame, 32 on relative rank 6.
    if (cls == 8) {
      if (own_rook) v -= rr == 6 ? Pair(100, 100) : rr == 5 ? Pair(25, 25) : Pair();
      const int ef = F(king) == 0 ? 1 : F(king) == 7 ? 6 : -1;
      bool rook_on_edge = false;
      for (int r = 0; r < 8 && ef >= 0; r++) rook_on_edge |= b.at(ef, r) == them + WR;
      if (own_king && rook_on_edge) v.e -= 1 << (rr - 1);
    }
    if (b.at(f, R(s) + d) == 0) v += T0[rr];
    if (!own_piece) v += T1[rr];
    if (!enemy_piece) v += T2[rr];
    if (!unsafe) v += T3[rr];
    if (cls == 4) {
      if (rr == 6 && own_queen) v -= Pair(10, 10);
      v += T4[rr];
    }
  }
  return v;
}

// ---------------------------------------------------------------- draw rules

bool guards(int king, int target) { return king == target || (zone(king) & bit(target)); }
bool one_of(int s, std::initializer_list<int> list) {
  for (int t : list)
    if (s == t) return true;
  return false;
}
u64 set_of(std::initializer_list<int> list) {
  u64 a = 0;
  for (int t : list) a |= bit(t);
  return a;
}
u64 file_squares(int f) {
  u64 a = 0;
  for (int r = 0; r < 8; r++) a |= bit(sq(f, r));
  return a;
}

// The draws that hold the weaker side's position; `white_defends` when black is
// better. attacks_* are the complete attack sets.
bool drawn(const Board& b, bool white_defends, int flags, u64 white_attacks, u64 black_attacks) {
  const bool w = white_defends;  // names below are written for white defending
  // Translate names written for a white defender: code ^ 8 swaps the colour and s ^ 56 flips the
  // rank, so h1 becomes h8 when Black defends.
  auto c = [&](int code) { return w ? code : code ^ 8; };
  auto m = [&](int s) { return w ? s : s ^ 56; };            // mirrored square
  const u64 dp = codes(b, {c(WP)}), ap = codes(b, {c(BP)});  // defender's, attacker's pawns
  const int dk = w ? b.wk : b.bk, ak = w ? b.bk : b.wk;
  const u64 attacker_attacks = w ? black_attacks : white_attacks;
  const int d = fwd(w);
  auto blocked = [&](u64 pawns) {
    for (int s = 0; s < 64; s++)
      if ((pawns & bit(s)) && b.at(F(s), R(s) + d * (pawns == dp ? 1 : -1)) == 0) return false;
    return true;
  };
  // 1. stalemate
  if (b.wtm == w && pieces(b, w) == (dp | bit(dk)) && blocked(dp)) {
    // The defender is to move with king and blocked pawns alone. It is stalemate if no pawn can
    // capture, the king is not attacked, and every neighbour of the king is attacked, including
    // those held by its own pawns.
    bool hits = false;
    for (int s = 0; s < 64; s++)
      if (dp & bit(s))
        for (int df : {-1, 1})
          if (inside(F(s) + df, R(s) + d) && side_of(b.at(F(s) + df, R(s) + d), !w)) hits = true;
    if (!hits && !b.ep && !(zone(dk) & ~attacker_attacks) && !(attacker_attacks & bit(dk)))
      return true;
  }
  // 2.
  if (!(flags & (w ? 0x40 : 0x20))) return false;
  const bool a_knight = pieces_of(b, c(BN)) > 0;
  // with the board mirrored for black's defence, the bishop that matches a
  // square colour changes code: the dark-square bishop of the text is then
  // the light-square one and the reverse
  const int a_dark = w ? BBD : WBL, a_light = w ? BBL : WBD;
  const bool has_dark = pieces_of(b, a_dark) > 0, has_light = pieces_of(b, a_light) > 0;
  // 3.
  if (!a_knight) {
    // A bishop with pawns on the h-file alone cannot cover the promotion corner when that corner
    // has the other colour: h1 is light and out of a dark bishop's reach. The defending king must
    // stand on or beside the corner. The one pawn formation tested inside is exempt.
    if (has_dark && !(ap & ~file_squares(7)) && guards(dk, m(H1))) {
      if (!((ap & bit(m(H4))) && dp == set_of({m(G2), m(H3)}))) return true;
    } else if (has_light && !(ap & ~file_squares(0)) && guards(dk, m(A1))) {
      if (!((ap & bit(m(A4))) && dp == set_of({m(B2), m(A3)}))) return true;
    }
  }
  // 4.
  if (a_knight &&
      ((ap == bit(m(A2)) && guards(dk, m(A1))) || (ap == bit(m(H2)) && guards(dk, m(H1)))))
    return true;
  const u64 all = ap | dp;
  auto ab_blocked = [&](u64 pawns) {  // every defender pawn has its square in front occupied
    for (int s = 0; s < 64; s++)
      if ((pawns & bit(s)) && b.at(F(s), R(s) + d) == 0) return false;
    return true;
  };
  // 5. and 6., in the words of the defence they stand for
  if (w) {
    // The looser rule allows several pawns on the file and covers the blocking pawn that the
    // bishop cannot attack: b2 is dark, beyond a light bishop. On g2 the bishop can attack it, so
    // that rule wants a lone attacking pawn, blocked defenders and a single bishop. The attacking
    // king on one of the listed squares cancels the draw.
    if (has_light) {
      if ((ap & bit(B3)) && (dp & bit(B2)) && !(all & ~file_squares(1)) &&
          one_of(dk, {A1, B1, C1, D1}) && !one_of(ak, {A1, B1}))
        return true;
      if ((ap & bit(G3)) && (dp & bit(G2)) && ap == bit(G3) && !(dp & ~file_squares(6)) &&
          ab_blocked(dp) && pieces_of(b, BBL) == 1 && one_of(dk, {F1, G1, H1}) &&
          !one_of(ak, {G1, H1, H2}))
        return true;
    }
    if (has_dark) {
      if ((ap & bit(B3)) && (dp & bit(B2)) && ap == bit(B3) && !(dp & ~file_squares(1)) &&
          ab_blocked(dp) && pieces_of(b, BBD) == 1 && one_of(dk, {A1, B1, C1}) &&
          !one_of(ak, {A1, B1}))
        return true;
      if ((ap & bit(G3)) && (dp & bit(G2)) && !(all & ~file_squares(6)) &&
          one_of(dk, {E1, F1, G1, H1}) && !one_of(ak, {G1, H1, H2}))
        return true;
    }
  } else {
    // white better: the rules as written for it (attacker white, defender black)
    if (pieces_of(b, WBL)) {
      // Flipping ranks swaps square colours: b7 is light, so for a light bishop the strict rule
      // now falls on the b-file and the loose one on the g-file.
      if ((ap & bit(B6)) && (dp & bit(B7)) && ap == bit(B6) && !(dp & ~file_squares(1)) &&
          ab_blocked(dp) && pieces_of(b, WBL) == 1 && one_of(dk, {B8, C8, D8}) &&
          !one_of(ak, {A7, A8, B8}))
        return true;
      if ((ap & bit(G6)) && (dp & bit(G7)) && !(all & ~file_squares(6)) &&
          one_of(dk, {E8, F8, G8, H8}) && !one_of(ak, {G8, H8, H7}))
        return true;
    }
    if (pieces_of(b, WBD)) {
      if ((ap & bit(B6)) && (dp & bit(B7)) && !(all & ~file_squares(1)) &&
          one_of(dk, {A8, B8, C8, D8}) && !one_of(ak, {A7, A8, B8}))
        return true;
      if ((ap & bit(G6)) && (dp & bit(G7)) && ap == bit(G6) && !(dp & ~file_squares(6)) &&
          ab_blocked(dp) && pieces_of(b, WBD) == 1 && one_of(dk, {F8, G8, H8}) &&
          !one_of(ak, {G8, H8, H7}))
        return true;
    }
  }
  // 7.
  return ap == 0;
}

}  // namespace

RefPawns reference_pawns(const Position& pos) { return pawns_of(read_board(pos)); }

RefEval reference_evaluate(const Position& pos) {
  const Board b = read_board(pos);
  RefEval out;
  // 1. material
  const int nWQ = pieces_of(b, WQ), nBQ = pieces_of(b, BQ), nWR = pieces_of(b, WR),
            nBR = pieces_of(b, BR), nWBL = pieces_of(b, WBL), nWBD = pieces_of(b, WBD),
            nBBL = pieces_of(b, BBL), nBBD = pieces_of(b, BBD), nWN = pieces_of(b, WN),
            nBN = pieces_of(b, BN), nWP = pieces_of(b, WP), nBP = pieces_of(b, BP);
  // Counts that ordinary play without promotions can give. Such positions use the table even when
  // bit 31 of the material word is set.
  const bool regular = nWQ <= 1 && nBQ <= 1 && nWR <= 2 && nBR <= 2 && nWBL <= 1 && nWBD <= 1 &&
                       nBBL <= 1 && nBBD <= 1 && nWN <= 2 && nBN <= 2;
  if (!(b.material & 0x80000000u) || regular) {
    // Bits 8 to 26 of the material word select the entry, which packs a signed value in the low 16
    // bits, the scale in the next 8 and the flags in the top 8.
    const u32 e = MaterialTable[(b.material >> 8) & 0x7FFFF];
    out.material_value = i16(e & 0xFFFF);
    out.scale = (e >> 16) & 0xFF;
    out.flags = e >> 24;
  } else {
    // Counts beyond the regular limits are summed by hand. A scale of 128 is neutral, because the
    // final value is divided by 128.
    int v = 975 * (nWQ - nBQ) + 500 * (nWR - nBR) + 100 * (nWP - nBP) +
            325 * (nWBL + nWBD + nWN - nBBL - nBBD - nBN);
    if (nWBL && nWBD) v += 50;
    if (nBBL && nBBD) v -= 50;
    out.material_value = floor_div(v * MaterialWeighting, 1024);
    out.scale = 128;
    out.flags = (nWQ + nWR + nWBL + nWBD + nWN ? 2 : 0) | (nBQ + nBR + nBBL + nBBD + nBN ? 1 : 0);
    // The better side lacks knight, rook, queen and bishop pair; drawn needs these bits before it
    // tries its material rules.
    if (!nWN && !nWR && !nWQ && !(nWBL && nWBD)) out.flags |= 0x20;
    if (!nBN && !nBR && !nBQ && !(nBBL && nBBD)) out.flags |= 0x40;
  }
  const int phase = b.material & 0xFF;

  // 7.-8. pawns, pieces, king safety
  out.pawns = pawns_of(b);
  Sets z{pawn_attack_set(b, true), pawn_attack_set(b, false), zone(b.wk), zone(b.bk), 0};
  out.white = pieces_of(b, true, z, out.pawns);
  out.black = pieces_of(b, false, z, out.pawns);
  // Completes the sets with pawns and king. passers and drawn rely on this, since they treat a
  // square missing from a set as not covered.
  out.white.attacks |= z.wpa | z.wz;
  out.black.attacks |= z.bpa | z.bz;
  out.king_safety = king_safety(b, z, out.white, out.black, out.pawns);
  // 9.
  const int cls = out.flags & 0x1C;
  out.passers =
      passers(b, true, out.pawns.white_passed, cls, out.white.attacks, out.black.attacks) -
      passers(b, false, out.pawns.black_passed, cls, out.black.attacks, out.white.attacks);
  // The low half is the signed endgame value. Removing it first makes the division exact, so a
  // packed (-23, -7) gives back -23 rather than a value shifted by the borrow.
  const int pe = i16(u16(u32(b.psq))), po = (b.psq - pe) / 65536;
  const Pair mob = out.white.mob - out.black.mob - Pair(3, 10) * out.white.blocked_pawns +
                   Pair(3, 10) * out.black.blocked_pawns;
  // Piece-square and mobility terms are weighted here; pawns.score was already weighted in
  // pawns_of and the danger terms in king_safety, so they are added as they are.
  out.u = weigh(Pair(po, pe), StaticWeighting) + out.pawns.score + out.white.u - out.black.u +
          weigh(mob, MobilityWeighting) + out.king_safety + out.passers;

  // 10. final value
  int p = (interp(out.u, phase) + out.material_value) * out.scale / 128;
  // Draw factors shrink at most the first 100 points of the better side's lead: 150 with a factor
  // of 36 loses 100 * 36 / 64 = 56 and leaves 94.
  if (p > 0)
    p -= std::min(p, 100) * out.pawns.draw_white / 64;
  else
    p += std::min(-p, 100) * out.pawns.draw_black / 64;
  // Drives the losing king toward a corner of the winner's bishop colour, a8 or h1 for a light
  // bishop, a1 or h8 otherwise. A black king on e4 against a light bishop is 3 from h1 and 3 from
  // the edge, which gives White 60 + 30.
  if (out.flags & 0x80) {
    const bool white_driven = p <= 0;
    const int k = white_driven ? b.wk : b.bk;
    const bool light = pieces_of(b, white_driven ? BBL : WBL) > 0;
    auto cheb = [&](int c) { return std::max(std::abs(F(k) - F(c)), std::abs(R(k) - R(c))); };
    const int dc = light ? std::min(cheb(A8), cheb(H1)) : std::min(cheb(A1), cheb(H8));
    const int de = std::min({F(k), 7 - F(k), R(k), 7 - R(k)});
    p += (white_driven ? 1 : -1) * (20 * dc + 10 * de);
  }
  // a counter past 114 holds the value at 0 rather than turning its sign
  if (b.reversible > 50) p = p * std::max(114 - b.reversible, 0) / 64;
  if (drawn(b, p <= 0, out.flags, out.white.attacks, out.black.attacks)) p = 0;
  // A result of 0 is replaced by 1, draws included, so final_p is never 0.
  if (p == 0) p = 1;
  out.final_p = p;
  return out;
}

}  // namespace vornath::testing
