/*
 * Works out attacks, legality, legal moves and backward moves on a small piece-list board, with
 * squares numbered 0 to 63 as file + 8 * rank. init_rules() fills shared lookup tables that the
 * attack and move code reads, so it has to run first. set_board() builds the board; legal_moves()
 * then plays each candidate on a copy and keeps it if the mover's king is not attacked there.
 * men_of() turns a board into codes for table lookup.
 */
#include "rules.h"

#include <cstdlib>

namespace tesso::gen {

namespace {

// PawnAttacks is indexed 0 for white and 1 for black, the reverse of a white flag used as a
// number.
std::uint64_t KingAttacks[64], KnightAttacks[64], PawnAttacks[2][64];
std::uint64_t Between[64][64];  // squares strictly between two aligned squares
bool Orthogonal[64][64], Diagonal[64][64];

constexpr int RookSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
constexpr int BishopSteps[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

constexpr std::uint64_t bit(int sq) { return 1ULL << sq; }
bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// Splitting the square into file and rank before stepping keeps a step from wrapping round the
// board edge: from square 7, one file up gives file 8, which is dropped instead of landing on
// square 8.
std::uint64_t leaper(int sq, const int (*steps)[2], int n) {
  std::uint64_t set = 0;
  for (int i = 0; i < n; ++i) {
    const int f = (sq & 7) + steps[i][0], r = (sq >> 3) + steps[i][1];
    if (on_board(f, r)) set |= bit(f + 8 * r);
  }
  return set;
}

// Squares reached along the rays until and including the first occupied one.
std::uint64_t slide(int sq, const int (*steps)[2], std::uint64_t occupied) {
  std::uint64_t set = 0;
  for (int d = 0; d < 4; ++d) {
    int f = (sq & 7) + steps[d][0], r = (sq >> 3) + steps[d][1];
    while (on_board(f, r)) {
      set |= bit(f + 8 * r);
      if (occupied & bit(f + 8 * r)) break;
      f += steps[d][0];
      r += steps[d][1];
    }
  }
  return set;
}

// Pawns fall through to 0, since their captures and pushes differ; callers handle them before
// coming here. The set may include own pieces, so callers mask it.
std::uint64_t reach(const FrameBoard& b, int i, std::uint64_t occupied) {
  const int sq = b.square[i];
  switch (b.kind[i]) {
    case King:
      return KingAttacks[sq];
    case Knight:
      return KnightAttacks[sq];
    case Bishop:
      return slide(sq, BishopSteps, occupied);
    case Rook:
      return slide(sq, RookSteps, occupied);
    case Queen:
      return slide(sq, BishopSteps, occupied) | slide(sq, RookSteps, occupied);
  }
  return 0;
}

std::uint64_t side_set(const FrameBoard& b, bool white) {
  std::uint64_t set = 0;
  for (int i = 0; i < b.count; ++i)
    if (b.square[i] >= 0 && b.white[i] == white) set |= bit(b.square[i]);
  return set;
}

}  // namespace

void init_rules() {
  static bool done = false;
  if (done) return;
  constexpr int KingSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                   {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  constexpr int KnightSteps[8][2] = {{1, 2},  {2, 1},  {-1, 2},  {-2, 1},
                                     {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};
  constexpr int WhitePawn[2][2] = {{1, 1}, {-1, 1}}, BlackPawn[2][2] = {{1, -1}, {-1, -1}};
  for (int sq = 0; sq < 64; ++sq) {
    KingAttacks[sq] = leaper(sq, KingSteps, 8);
    KnightAttacks[sq] = leaper(sq, KnightSteps, 8);
    PawnAttacks[0][sq] = leaper(sq, WhitePawn, 2);
    PawnAttacks[1][sq] = leaper(sq, BlackPawn, 2);
    for (int to = 0; to < 64; ++to) {
      const int df = (to & 7) - (sq & 7), dr = (to >> 3) - (sq >> 3);
      Orthogonal[sq][to] = sq != to && (df == 0 || dr == 0);
      Diagonal[sq][to] = sq != to && std::abs(df) == std::abs(dr);
      Between[sq][to] = 0;
      if (Orthogonal[sq][to] || Diagonal[sq][to]) {
        // The signs of the differences give a one-square step: from 0 to 27 both are 1, so s goes
        // 9, 18 and stops at 27, leaving 9 and 18 in the set.
        const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
        for (int s = sq + sf + 8 * sr; s != to; s += sf + 8 * sr) Between[sq][to] |= bit(s);
      }
    }
  }
  done = true;
}

// On false the board is only partly filled, with white_to_move unset, so it must not be used.
bool set_board(const Ending& e, const FramePosition& p, FrameBoard& b) {
  b.count = 2 + e.count;
  b.square[0] = p.white_king;
  b.square[1] = p.black_king;
  b.kind[0] = b.kind[1] = King;
  b.white[0] = true;
  b.white[1] = false;
  b.occupied = bit(p.white_king) | bit(p.black_king);
  if (p.white_king == p.black_king) return false;
  for (int i = 0; i < e.count; ++i) {
    b.square[2 + i] = p.square[i];
    b.kind[2 + i] = e.kind[i];
    b.white[2 + i] = e.white[i];
    if (b.occupied & bit(p.square[i])) return false;
    b.occupied |= bit(p.square[i]);
  }
  b.white_to_move = p.white_to_move;
  return true;
}

// A slider attacks when the squares are aligned and nothing stands between them, so no ray is
// walked. b.occupied must agree with the square list, or blockers are misjudged.
bool attacked(const FrameBoard& b, int sq, bool by_white) {
  const std::uint64_t target = bit(sq);
  for (int i = 0; i < b.count; ++i) {
    const int s = b.square[i];
    if (s < 0 || b.white[i] != by_white) continue;
    switch (b.kind[i]) {
      case King:
        if (KingAttacks[s] & target) return true;
        break;
      case Knight:
        if (KnightAttacks[s] & target) return true;
        break;
      case Pawn:
        if (PawnAttacks[by_white ? 0 : 1][s] & target) return true;
        break;
      case Bishop:
        if (Diagonal[s][sq] && !(Between[s][sq] & b.occupied)) return true;
        break;
      case Rook:
        if (Orthogonal[s][sq] && !(Between[s][sq] & b.occupied)) return true;
        break;
      case Queen:
        if ((Diagonal[s][sq] || Orthogonal[s][sq]) && !(Between[s][sq] & b.occupied)) return true;
        break;
    }
  }
  return false;
}

bool legal(const FrameBoard& b) {
  if (KingAttacks[b.square[0]] & bit(b.square[1])) return false;
  return !attacked(b, b.square[b.white_to_move ? 1 : 0], b.white_to_move);
}

void play(const FrameBoard& b, const FrameMove& m, FrameBoard& out) {
  out = b;
  out.occupied &= ~bit(b.square[m.piece]);
  // en passant takes a man from a square the mover does not land on
  if (m.captured >= 0) {
    out.occupied &= ~bit(b.square[m.captured]);
    out.square[m.captured] = -1;
  }
  out.square[m.piece] = m.to;
  // Set after the captured square is cleared: on an ordinary capture both are the same bit, and
  // the reverse order would leave the landing square empty.
  out.occupied |= bit(m.to);
  if (m.promotion) out.kind[m.piece] = std::uint8_t(m.promotion);
  out.white_to_move = !b.white_to_move;
}

// Candidates of every kind go through add(), which finds the captured slot and filters for king
// safety. En passant is not generated: a pawn captures only onto a square an enemy piece occupies.
int legal_moves(const FrameBoard& b, FrameMove* moves) {
  const bool us = b.white_to_move;
  const std::uint64_t own = side_set(b, us), enemy = side_set(b, !us);
  int n = 0;
  auto add = [&](int piece, int to, int promotion) {
    FrameMove m{piece, to, -1, promotion};
    if (enemy & bit(to)) {
      for (int j = 2; j < b.count; ++j)
        if (b.square[j] == to) m.captured = j;
      if (m.captured < 0) return;  // the king is never taken
    }
    // Testing the board after the move covers pins, king steps and check evasions at once. A king
    // retreating along a slider's ray is still seen as attacked, because its old square has been
    // vacated.
    FrameBoard after;
    play(b, m, after);
    if (!attacked(after, after.square[us ? 0 : 1], !us)) moves[n++] = m;
  };
  for (int i = 0; i < b.count; ++i) {
    const int s = b.square[i];
    if (s < 0 || b.white[i] != us) continue;
    if (b.kind[i] == Pawn) {
      const int up = us ? 8 : -8;
      const bool last = us ? s >= 48 : s < 16;
      auto pawn_to = [&](int to) {
        if (!last) return add(i, to, 0);
        for (int k = Queen; k >= Knight; --k) add(i, to, k);
      };
      std::uint64_t captures = PawnAttacks[us ? 0 : 1][s] & enemy;
      while (captures) {
        pawn_to(__builtin_ctzll(captures));
        captures &= captures - 1;
      }
      if (!(b.occupied & bit(s + up))) {
        pawn_to(s + up);
        // The double push sits inside the single-push test, so both squares must be empty. It
        // calls add() directly, as it can never promote.
        const bool start = us ? (s >> 3) == 1 : (s >> 3) == 6;
        if (start && !(b.occupied & bit(s + 2 * up))) add(i, s + 2 * up, 0);
      }
      continue;
    }
    std::uint64_t targets = reach(b, i, b.occupied) & ~own;
    while (targets) {
      add(i, __builtin_ctzll(targets), 0);
      targets &= targets - 1;
    }
  }
  return n;
}

// A pawn cannot have come from its own back rank, hence the limits 16 and 47. A white pawn on 27
// may come from 19 if that is empty, and also from 11 if both are.
std::uint64_t unmove_sources(const FrameBoard& b, int piece) {
  const int s = b.square[piece];
  if (s < 0) return 0;
  if (b.kind[piece] == Pawn) {
    std::uint64_t set = 0;
    if (b.white[piece]) {
      if (s >= 16 && !(b.occupied & bit(s - 8))) {
        set |= bit(s - 8);
        if ((s >> 3) == 3 && !(b.occupied & bit(s - 16))) set |= bit(s - 16);
      }
    } else if (s <= 47 && !(b.occupied & bit(s + 8))) {
      set |= bit(s + 8);
      if ((s >> 3) == 4 && !(b.occupied & bit(s + 16))) set |= bit(s + 16);
    }
    return set;
  }
  return reach(b, piece, b.occupied) & ~b.occupied;
}

void men_of(const FrameBoard& b, Men& men) {
  men.count = 0;
  men.white_king = std::uint8_t(b.square[0]);
  men.black_king = std::uint8_t(b.square[1]);
  men.white_to_move = b.white_to_move;
  constexpr std::uint64_t Dark = 0xaa55aa55aa55aa55ULL;
  for (int i = 2; i < b.count; ++i) {
    const int s = b.square[i];
    if (s < 0) continue;
    int code = 0;
    switch (b.kind[i]) {
      case Pawn:
        code = 1;
        break;
      case Knight:
        code = 2;
        break;
      case Bishop:
        // A bishop's code carries its square colour: on square 0, a dark one, a white bishop is 5
        // and a black one 13.
        code = (Dark & bit(s)) ? 5 : 4;
        break;
      case Rook:
        code = 6;
        break;
      case Queen:
        code = 7;
        break;
    }
    men.code[men.count] = std::uint8_t(code + (b.white[i] ? 0 : 8));
    men.square[men.count++] = std::uint8_t(s);
  }
}

}  // namespace tesso::gen
