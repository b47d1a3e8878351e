// Steps that several node searches take in exactly the same way: the child
// dispatch by depth, the shallow table probes and one quiescence move.
// Internal to the search sources; everything here is inlined into its caller.
#pragma once

#include "search/node.h"

#define VORNATH_STEP inline __attribute__((always_inline))

namespace vornath {

// ---- Entry ----

// A stopped search, the fifty-move rule or a repetition ends the node before
// the probe: returns true with *value. In check at exactly 100 reversible plies
// the side to move may be mated instead.
template <bool White, bool InCheck>
VORNATH_STEP bool ends_at_entry(Position& pos, int* value) {
  const PlyState* st = pos.cur;
  *value = 0;
  if (stopped(pos)) return true;
  if (st->reversible >= 100) {
    if (InCheck && st->reversible == 100) *value = fifty_mate_test<White>(pos);
    return true;
  }
  return repeated(pos);
}

// ---- Zero-window children that are not in check ----

// Child of an ALL or exclusion node: CUT from depth 10.
template <bool White>
inline int cut_child(Position& pos, int beta, int depth) {
  if (depth <= 1) return Quiesce<White>(pos, beta, 0);
  if (depth <= 9) return SearchLow<White>(pos, beta, depth);
  return SearchCUT<White>(pos, beta, depth);
}

// Child of a CUT node: ALL from depth 10.
template <bool White>
inline int all_child(Position& pos, int beta, int depth) {
  if (depth <= 1) return Quiesce<White>(pos, beta, 0);
  if (depth <= 9) return SearchLow<White>(pos, beta, depth);
  return SearchALL<White>(pos, beta, depth);
}

// ---- Probes of the quiescence and low-depth nodes ----

// Zero window: any entry at least `depth` deep ends the node with its bound.
// Returns true with *value when it does; leaves the deepest hash move in
// *hash_move. `SetSlot` also hands a cutting lower bound's move to the next
// record; `AnyDepth` drops the test that the bound was stored at all, which a
// caller searching at least one half ply makes anyway.
template <bool InCheck, bool SetSlot, bool AnyDepth = false>
VORNATH_STEP bool probe_shallow(Position& pos, u64 key, int beta, int depth, Move* hash_move,
                                int* value) {
  HashEntry* b = bucket_of(key);
  const u32 check = u32(key >> 32);
  int hash_depth = 0;
  for (int i = 0; i < 4; ++i) {
    HashSlot e = hash_read(b[i]);
    if (e.check != check) continue;
    if (e.flags & NoLegalMoves) {
      *value = InCheck ? mated_score(pos.height) : 0;
      return true;
    }
    if (e.move != 0 && e.lower_depth > hash_depth) {
      *hash_move = e.move;
      hash_depth = e.lower_depth;
    }
    if ((AnyDepth || e.lower_depth != 0) && e.lower_depth >= depth && e.lower_value >= beta) {
      if (SetSlot) (pos.cur + 1)->move = e.move;
      *value = e.lower_value;
      return true;
    }
    if ((AnyDepth || e.upper_depth != 0) && e.upper_depth >= depth && e.upper_value < beta) {
      *value = e.upper_value;
      return true;
    }
  }
  return false;
}

// Open window of the quiescence: an exact entry or a bound outside the window
// ends the node, whatever its depth; a cutoff marks the entry as used by this
// search.
template <bool InCheck>
VORNATH_STEP bool probe_quiesce_pv(Position& pos, u64 key, int alpha, int beta, Move* hash_move,
                                   int* value) {
  HashEntry* b = bucket_of(key);
  const u32 check = u32(key >> 32);
  int hash_depth = 0;
  for (int i = 0; i < 4; ++i) {
    HashSlot e = hash_read(b[i]);
    if (e.check != check) continue;
    if (e.flags & NoLegalMoves) {
      *value = InCheck ? mated_score(pos.height) : 0;
      return true;
    }
    if (e.move != 0 && e.lower_depth > hash_depth) {
      *hash_move = e.move;
      hash_depth = e.lower_depth;
    }
    int v;
    if (e.flags & ExactPV)
      v = e.upper_value;
    else if (e.lower_depth != 0 && e.lower_value >= beta)
      v = e.lower_value;
    else if (e.upper_depth != 0 && e.upper_value <= alpha)
      v = e.upper_value;
    else
      continue;
    refresh_age(b[i], pos);
    *value = v;
    return true;
  }
  return false;
}

// ---- Singular extension of the hash move ----

// Searches the node without the hash move, reduced, at two bounds below beta;
// sets *singular to the extension (1 to 4 half plies) when every other move
// fails low. Returns true when the search was stopped.
template <bool White, bool InCheck>
VORNATH_STEP bool singular_extension(Position& pos, int beta, int depth, Move hash_move,
                                     int* singular) {
  const int reduced = depth - (depth / 2 < 12 ? depth / 2 : 12);
  const int h = pos.height;
  auto exclude = [&](int bound) {
    return InCheck ? SearchExcludeCheck<White>(pos, bound, reduced, hash_move)
                   : SearchExclude<White>(pos, bound, reduced, hash_move);
  };
  int v = exclude(beta - depth);
  if (stopped(pos)) return true;
  if (v < beta - depth) {
    int s = depth >= 4 * h ? 2 : 1;
    v = exclude(beta - 2 * depth);
    if (stopped(pos)) return true;
    if (v < beta - 2 * depth) {
      s++;
      if (depth >= 8 * h) s++;
    }
    *singular = s;
  }
  return false;
}

// ---- Make, search, unmake ----

// Makes `m` and evaluates the child within [low, high]. Returns the child's
// record, or null with the move unmade when it leaves our king in check.
template <bool White>
VORNATH_STEP PlyState* make_legal(Position& pos, Move m, int low, int high, int depth) {
  make_side<White>(pos, m);
  evaluate_child(pos, low, high, m, depth);
  PlyState* c = pos.cur;
  if (Side<White>::our_checkers(c)) {
    unmake_side<White>(pos, m);
    return nullptr;
  }
  return c;
}

// After the child of a zero-window node was searched to value `v`: unmake,
// stop test and count the move. A fail high gives a quiet move its history
// bonus and killer slot and stores the lower bound (an ALL node's own kind
// with `StoreAll`); otherwise a quiet move loses history. Returns true when the
// node ends, with *result.
template <bool White, bool StoreAll>
VORNATH_STEP bool zero_window_after(Position& pos, Move m, int v, int beta, int depth, int eval,
                                    u64 key, int& n, int* result) {
  const bool quiet = quiet_after(pos.cur, m);
  unmake_side<White>(pos, m);
  if (stopped(pos)) {
    *result = 0;
    return true;
  }
  n++;
  if (v >= beta) {
    if (quiet) {
      history_increase(pos, m, depth);
      killers_update(pos, m);
    }
    if (StoreAll)
      store_lower_all(pos, key, m, depth, v);
    else
      store_lower(pos, key, m, depth, v, 0);
    *result = v;
    return true;
  }
  if (quiet && eval > beta - 50) history_decrease(pos, m, depth);
  return false;
}

// Picker of a deep zero-window node: captures only when the bound lies
// `gap` = beta - eval far above (not even pawns further up), else every move.
// Returns the start mode.
template <bool White>
VORNATH_STEP int start_deep_picker(const Position& pos, Picker& picker, Move hash_move, int gap,
                                   int depth, int captures_margin) {
  using S = Side<White>;
  if (depth < 20 && gap >= 48 * depth - captures_margin) {
    Bitboard targets = pos.bitboards[S::Their];
    if (gap >= 48 * depth - 96) targets &= ~pos.bitboards[S::TheirPawn];
    start_picker(picker, 7, hash_move, targets);
    return 7;
  }
  start_picker(picker, 0, hash_move);
  return 0;
}

// ---- One zero-window quiescence move ----

// Makes `m`, searches the child (skipped when it leaves our king in check) and
// raises `best`. Returns true when the node ends, with *result: 0 once the
// search is stopped, the child's value on a cutoff (stored as a lower bound).
template <bool White>
VORNATH_STEP bool quiesce_move(Position& pos, Move m, int beta, int qdepth, int child_qdepth,
                               u64 key, int& best, int* result) {
  using S = Side<White>;
  PlyState* c = make_legal<White>(pos, m, beta - 150, beta + 150, qdepth);
  if (c == nullptr) return false;
  int v;
  if (c->eval_complete)
    v = -c->eval;
  else if (S::their_checkers(c))
    v = -QuiesceCheck<!White>(pos, 1 - beta, child_qdepth);
  else
    v = -Quiesce<!White>(pos, 1 - beta, child_qdepth);
  unmake_side<White>(pos, m);
  if (stopped(pos)) {
    *result = 0;
    return true;
  }
  if (v > best) {
    if (v >= beta) {
      store_lower(pos, key, m, 1, v, 0);
      *result = v;
      return true;
    }
    best = v;
  }
  return false;
}

}  // namespace vornath
