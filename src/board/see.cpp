#include "board/see.h"

#include "board/tables.h"

namespace vornath {

const int ExchangeValue[16] = {0, 100, 325, 12345678, 325, 325, 500, 975,
                               0, 100, 325, 12345678, 325, 325, 500, 975};

namespace {

// Values of a capturer inside the exchange; a recapturing king counts 12345
// for them and 23456 for us, so it only ever takes last.
constexpr int PawnValue = 100, MinorValue = 325, RookValue = 500, QueenValue = 975;
constexpr int TheirKingValue = 12345, OurKingValue = 23456;

}  // namespace

template <bool White>
bool see_ok(const Position& pos, Move move) {
  constexpr int Ours = White ? 0 : 8;
  constexpr int Theirs = White ? 8 : 0;
  constexpr int P = 1, N = 2, K = 3, BL = 4, BD = 5, R = 6, Q = 7;
  const Bitboard* bb = pos.bitboards;
  const PlyState& st = *pos.cur;
  const int from = move_from(move), to = move_to(move);
  const Bitboard occ = bb[Occupied];

  // 1. Their pieces pinned to their king by our sliders take part only when we
  // move the pinner or `to` lies on the pin line.
  Bitboard free_theirs = bb[Theirs];
  Bitboard pinned = (White ? st.white_xray : st.black_xray) & bb[Theirs];
  const u8* pinner = White ? pos.xray_white : pos.xray_black;
  const int their_king = White ? pos.black_king : pos.white_king;
  while (pinned) {
    int s = pop_lsb(pinned);
    if (pinner[s] != from && Direction[to][s] != Direction[s][their_king])
      free_theirs &= ClearMask[s];
  }

  // 2. What we risk beyond what we win. Losing the mover after taking a piece
  // at least as valuable (less 60) can be no worse than the threshold.
  const int d = ExchangeValue[pos.board[from]] - ExchangeValue[pos.board[to]];
  if (d <= -SeeThreshold) return true;

  // 3. Attackers of `to`, leaving early when a cheap defender already refutes.
  // A pawn of theirs on one of these squares attacks `to` (and ours on the other set).
  const Bitboard their_pawns =
      (White ? WhitePawnAttacks[to] : BlackPawnAttacks[to]) & bb[Theirs + P] & free_theirs;
  if (d > PawnValue && their_pawns) return false;
  Bitboard a = KnightAttacks[to] & ((bb[Theirs + N] & free_theirs) | bb[Ours + N]);
  if (d > MinorValue && (a & bb[Theirs + N])) return false;
  const Bitboard diag = ((bb[Ours + BL] | bb[Ours + BD] | bb[Ours + Q]) |
                         ((bb[Theirs + BL] | bb[Theirs + BD] | bb[Theirs + Q]) & free_theirs)) &
                        BishopEmpty[to];
  a |= bishop_attacks(to, occ) & diag;
  if (d > MinorValue && (a & (bb[Theirs + BL] | bb[Theirs + BD]))) return false;
  const Bitboard orth =
      ((bb[Ours + R] | bb[Ours + Q]) | ((bb[Theirs + R] | bb[Theirs + Q]) & free_theirs)) &
      RookEmpty[to];
  a |= rook_attacks(to, occ) & orth;
  a |= KingAttacks[to] & (bb[WK] | bb[BK]);
  a |= their_pawns | ((White ? BlackPawnAttacks[to] : WhitePawnAttacks[to]) & bb[Ours + P]);

  // 4. The mover leaves `from`; a slider behind it joins in.
  Bitboard allowed = ~(SetMask[from] | SetMask[to]);
  a &= allowed;
  auto diag_step = [&](int s) { a |= bishop_attacks(s, occ) & diag & allowed; };
  auto orth_step = [&](int s) { a |= rook_attacks(s, occ) & orth & allowed; };
  const int line = Direction[from][to];
  if (line == 0 || line == 1)
    diag_step(from);
  else if (line == 2 || line == 3)
    orth_step(from);

  // 5. Play the exchange out, cheapest capturer first on both sides.
  int balance = -d;
  for (;;) {
    allowed &= ~a;

    Bitboard x;
    int s;
    if ((x = a & bb[Theirs + P])) {
      s = lsb(x);
      balance += PawnValue;
    } else if ((x = a & bb[Theirs + N])) {
      s = lsb(x);
      balance += MinorValue;
    } else if ((x = a & (bb[Theirs + BL] | bb[Theirs + BD]))) {
      s = lsb(x);
      diag_step(s);
      balance += MinorValue;
    } else if ((x = a & bb[Theirs + R])) {
      s = lsb(x);
      orth_step(s);
      balance += RookValue;
    } else if ((x = a & bb[Theirs + Q])) {
      s = lsb(x);
      if (Direction[s][to] == 2 || Direction[s][to] == 3)
        orth_step(s);
      else
        diag_step(s);
      balance += QueenValue;
    } else if ((x = a & bb[Theirs + K])) {
      s = lsb(x);
      balance += TheirKingValue;
    } else {
      return true;
    }
    a &= ClearMask[s];
    if (balance < SeeThreshold) return false;

    if ((x = a & bb[Ours + P])) {
      s = lsb(x);
      balance -= PawnValue;
    } else if ((x = a & bb[Ours + N])) {
      s = lsb(x);
      balance -= MinorValue;
    } else if ((x = a & (bb[Ours + BL] | bb[Ours + BD]))) {
      s = lsb(x);
      diag_step(s);
      balance -= MinorValue;
    } else if ((x = a & bb[Ours + R])) {
      s = lsb(x);
      orth_step(s);
      balance -= RookValue;
    } else if ((x = a & bb[Ours + Q])) {
      s = lsb(x);
      if (Direction[s][to] == 2 || Direction[s][to] == 3)
        orth_step(s);
      else
        diag_step(s);
      balance -= QueenValue;
    } else if ((x = a & bb[Ours + K])) {
      // Their king made the last capture: ours takes it back and wins.
      if (balance > 6174) return true;
      s = lsb(x);
      balance -= OurKingValue;
    } else {
      return false;
    }
    a &= ClearMask[s];
    if (balance >= SeeThreshold) return true;
  }
}

template bool see_ok<true>(const Position&, Move);
template bool see_ok<false>(const Position&, Move);

}  // namespace vornath
