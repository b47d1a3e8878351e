// Move-list helpers of the node searches: lazy selection of the largest entry,
// hash-move marking and the ordering of check-evasion lists.
#pragma once

#include "search/node.h"

namespace vornath {

// Moves the largest entry of list[i..] (0-terminated) to slot i and returns it.
inline Move select_largest(Move* list, int i) {
  int best = i;
  for (int j = i + 1; list[j] != 0; ++j)
    if (list[j] > list[best]) best = j;
  Move m = list[best];
  list[best] = list[i];
  list[i] = m;
  return m;
}

// Ors `bits` into the entry of the hash move so that it sorts first.
inline void mark_hash_move(Move* list, Move* end, Move hash_move, u32 bits) {
  if (hash_move == 0) return;
  for (Move* p = list; p < end; ++p)
    if (same_move(*p, hash_move)) *p |= bits;
}

// Stable insertion sort, largest first.
inline void sort_descending(Move* list, Move* end) {
  for (Move* p = list + 1; p < end; ++p) {
    Move m = *p;
    Move* q = p;
    while (q > list && q[-1] < m) {
      *q = q[-1];
      --q;
    }
    *q = m;
  }
}

// How the in-check nodes score evasions that are no generator-scored capture.
enum class EvasionKeys {
  HalfHistory,  // history / 2 in bits 16-30 over the entry's low 16 bits (bit 15 kept)
  History15,    // history << 15 over the 15-bit move
};

// Orders an evasion list for the in-check nodes: scored captures (entries above
// 0x80000000) keep their value, killer 1 gets 0x7fff8000, killer 2 0x7fff0000,
// other moves a history key. With `drop` non-zero that move is removed (it was
// searched first); `top` non-zero gets the top 16 bits set. Returns the new end.
inline Move* order_evasions(const Position& pos, Move* list, Move* end, Move drop, Move top,
                            EvasionKeys keys) {
  const PlyState* s = pos.cur;
  Move* out = list;
  for (Move* p = list; p < end; ++p) {
    Move m = *p;
    if (drop != 0 && same_move(m, drop)) continue;
    if (top != 0 && same_move(m, top)) {
      m |= 0xFFFF0000u;
    } else if (m <= 0x80000000u) {
      const u32 low = keys == EvasionKeys::HalfHistory ? (m & 0xffff) : (m & 0x7fff);
      if (same_move(m, s->killer1) && s->killer1 != 0) {
        m = low | 0x7fff8000u;
      } else if (same_move(m, s->killer2) && s->killer2 != 0) {
        m = low | 0x7fff0000u;
      } else {
        const u32 h = reinterpret_cast<const u16&>(
            history_at(pos.thread_index, pos.board[move_from(m)], move_to(m)));
        m = keys == EvasionKeys::HalfHistory ? low | ((h >> 1) << 16) : low | (h << 15);
      }
    }
    *out++ = m;
  }
  *out = 0;
  sort_descending(list, out);
  return out;
}

// The move source of the in-check zero-window nodes: the hash move first, then
// every other evasion, generated only after the hash move has been searched.
struct EvasionStream {
  Move hash_move = 0;
  bool hash_pending = false;
  bool generated = false;
  int index = 0;
  Move list[256];
};

inline void start_evasions(EvasionStream& s, Move hash_move) {
  s.hash_move = hash_move;
  s.hash_pending = hash_move != 0;
  s.generated = false;
  s.index = 0;
}

template <bool White>
inline Move next_evasion(Position& pos, EvasionStream& s, EvasionKeys keys) {
  if (s.hash_pending) {
    s.hash_pending = false;
    return s.hash_move;
  }
  if (!s.generated) {
    Move* end = gen_evasions<White>(pos, s.list, ~Bitboard(0));
    order_evasions(pos, s.list, end, s.hash_move, 0, keys);
    s.generated = true;
    s.index = 0;
  }
  Move m = s.list[s.index];
  if (m != 0) s.index++;
  return m;
}

}  // namespace vornath
