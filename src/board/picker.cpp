#include "board/picker.h"

#include "board/fen.h"
#include "board/movegen.h"
#include "board/quiet_checks.h"
#include "board/see.h"
#include "board/validity.h"

namespace vornath {

namespace {

// The largest remaining entry by unsigned comparison, in one pass that leaves
// each smaller carried entry in the slot of the larger one it met; 0 at the end.
inline u32 select_best(Picker& p) {
  u32* first = p.moves + p.index;
  u32 best = *first;
  if (!best) return 0;
  for (u32* m = first + 1; *m; ++m) {
    if (*m > best) {
      u32 t = *m;
      *m = best;
      best = t;
    }
  }
  *first = best;
  ++p.index;
  return best;
}

// The next entry of a list taken in order, passing over the hash move (it was
// returned first and must not come twice); 0 at the end.
inline u32 next_in_order(Picker& p) {
  for (;;) {
    u32 m = p.moves[p.index];
    if (!m) return 0;
    ++p.index;
    if (!same_move(m, u32(p.hash_move))) return m;
  }
}

// Capture-ordering classes in score bits 4-5: a more valuable or equal victim,
// or a king capture; the others go through the exchange test.
constexpr u32 CaptureClassBits = 0x30u << 16;

// A killer is played early only when it is still a quiet move here: its
// destination empty (a Chess960 castling lands on its own rook, and is quiet
// too; it is taken out of the ordinary moves either way).
template <bool White>
inline bool killer_ok(const Position& pos, const Picker& p, u32 killer) {
  return killer != 0 && !same_move(killer, u32(p.hash_move)) &&
         (pos.board[move_to(killer)] == Empty || (Chess960 && move_kind(killer) == KindCastle)) &&
         is_pseudo_legal<White>(pos, killer);
}

}  // namespace

template <bool White>
Move next_move(Position& pos, Picker& p) {
  constexpr int Theirs = White ? BlackAll : WhiteAll;
  u32 m;
  switch (p.phase) {
    // Start 0: the full node.
    case 0:
      p.phase = 1;
      if (p.hash_move && is_pseudo_legal<White>(pos, u32(p.hash_move))) return u32(p.hash_move);
      [[fallthrough]];
    case 1:
      gen_captures<White>(pos, p.moves, pos.bitboards[Theirs]);
      p.index = 0;
      p.phase = 2;
      [[fallthrough]];
    case 2:
      while ((m = select_best(p))) {
        if (same_move(m, u32(p.hash_move))) continue;
        if ((m & CaptureClassBits) || see_ok<White>(pos, m)) return m;
        p.bad_captures[p.bad_count++] = m;
      }
      p.phase = 3;
      if (killer_ok<White>(pos, p, pos.cur->killer1)) return pos.cur->killer1 & 0x7fff;
      [[fallthrough]];
    case 3:
      p.phase = 4;
      if (!same_move(pos.cur->killer2, pos.cur->killer1) &&
          killer_ok<White>(pos, p, pos.cur->killer2))
        return pos.cur->killer2 & 0x7fff;
      [[fallthrough]];
    case 4: {
      u32* end = gen_ordinary<White>(pos, p.moves);
      sort_ordinary(p.moves, end, u32(p.hash_move), pos.cur->killer1, pos.cur->killer2);
      p.index = 0;
      p.phase = 5;
    }
      [[fallthrough]];
    case 5:
      if ((m = p.moves[p.index])) {
        ++p.index;
        return m;
      }
      p.bad_captures[p.bad_count] = 0;
      p.index = 0;
      p.phase = 6;
      [[fallthrough]];
    case 6:
      if ((m = p.bad_captures[p.index])) ++p.index;
      return m;

    // Start 7: captures of the target set, then quiet checks.
    case 7:
      p.phase = 8;
      if (p.hash_move && is_pseudo_legal<White>(pos, u32(p.hash_move))) return u32(p.hash_move);
      [[fallthrough]];
    case 8:
      gen_captures<White>(pos, p.moves, p.target_mask);
      p.index = 0;
      p.phase = 9;
      [[fallthrough]];
    case 9:
      while ((m = select_best(p)))
        if (!same_move(m, u32(p.hash_move))) return m;
      gen_quiet_checks<White>(pos, p.moves, p.target_mask);
      p.index = 0;
      p.phase = 10;
      [[fallthrough]];
    case 10:
      return next_in_order(p);

    // Start 11: the caller's own list.
    case 11:
      if ((m = p.moves[p.index])) ++p.index;
      return m;

    // Start 12: captures, quiet checks, then positional-gain moves.
    case 12:
      p.phase = 13;
      if (p.hash_move && is_pseudo_legal<White>(pos, u32(p.hash_move))) return u32(p.hash_move);
      [[fallthrough]];
    case 13:
      gen_captures<White>(pos, p.moves, pos.bitboards[Theirs]);
      p.index = 0;
      p.phase = 14;
      [[fallthrough]];
    case 14:
      while ((m = select_best(p)))
        if (!same_move(m, u32(p.hash_move))) return m;
      gen_quiet_checks<White>(pos, p.moves, pos.bitboards[Theirs]);
      p.index = 0;
      p.phase = 15;
      [[fallthrough]];
    case 15:
      if ((m = next_in_order(p))) return m;
      gen_gain_moves<White>(pos, p.moves, p.gain_threshold);
      p.index = 0;
      p.phase = 16;
      [[fallthrough]];
    case 16:
      return next_in_order(p);
  }
  return 0;
}

template Move next_move<true>(Position&, Picker&);
template Move next_move<false>(Position&, Picker&);

void sort_ordinary(u32* first, u32* end, u32 hash_move, u32 killer1, u32 killer2) {
  auto excluded = [&](u32 m) {
    return same_move(m, hash_move) || same_move(m, killer1) || same_move(m, killer2);
  };
  long n = end - first;
  // Trailing excluded entries simply go.
  while (n > 0 && excluded(first[n - 1])) first[--n] = 0;
  // From the back: drop excluded entries, insert the others into the sorted
  // tail so that it stays descending and equal entries keep their order.
  for (long i = n - 1; i >= 0; --i) {
    u32 m = first[i];
    if (excluded(m)) {
      for (long j = i; j < n - 1; ++j) first[j] = first[j + 1];
      first[--n] = 0;
      continue;
    }
    long j = i;
    for (; j + 1 < n && first[j + 1] > m; ++j) first[j] = first[j + 1];
    first[j] = m;
  }
}

}  // namespace vornath
