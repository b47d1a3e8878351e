/*
 * Runs the search of a split point, where several threads share one move picker. split_search
 * chooses a worker loop by node type and side to move; the loop fetches a move under the split
 * point's lock, searches it without the lock on the thread's own position, and reports a cutoff
 * or, at PV nodes, a raised alpha. The two store functions turn the outcome of a split into hash
 * entries and history updates.
 */
#include "smp/split_search.h"

#include <algorithm>

#include "search/steps.h"
#include "smp/threads.h"

namespace vornath {

namespace {

// A snapshot taken under the lock: once it is released, other workers may advance the picker or
// raise alpha.
struct Fetched {
  Move move;
  int phase;    // picker phase after the fetch
  u32 index;    // picker index after the fetch
  int alpha;    // the split point's bounds at the fetch
};

// Steps 1-2 of every worker loop: the next move of the shared picker, or 0
// when the split point is stopped or its moves are gone.
template <bool White>
Fetched fetch(Position& pos, SplitPoint& s) {
  Fetched f{0, 0, 0, 0};
  lock_enter(s.lock);
  if (!load_relaxed(s.stop)) {
    Picker& p = *s.picker;
    f.move = next_move<White>(pos, p);
    f.phase = p.phase;
    f.index = p.index;
    f.alpha = s.alpha;
    if (f.move == 0) p.phase = PickerExhausted;
  }
  lock_leave(s.lock);
  return f;
}

// The late-move depth of a split-point ALL node (children CUT): never below 8.
inline int all_reduced(int depth, u32 index) {
  // At depth 20 and index 6 this gives 20 - 3 - 2 = 15; at depth 10 the result 5 is lifted to 8.
  return std::max(8, depth - floor_log2(index + 2) - 2);
}
// The same for a CUT node (children ALL), which reduces harder.
inline int cut_reduced(int depth, u32 index) {
  // At depth 20 and index 6 this gives 20 - 3 - 4 = 13, against 15 in an ALL node.
  return std::max(8, depth - floor_log2(index + 5) - 4);
}

// ALL and CUT split points: children of the other kind, zero window at beta.
template <bool White, bool AllNode>
void split_zero_window(Position& pos) {
  using S = Side<White>;
  SplitPoint& s = *pos.split_point;
  lock_enter(s.lock);
  const int depth = s.depth, beta = s.beta;
  lock_leave(s.lock);
  // Read before any move is made, while pos.cur is still the split node's own record.
  const int eval = pos.cur->eval;
  auto child = [&](int d) {
    return AllNode ? -SearchCUT<!White>(pos, 1 - beta, d) : -SearchALL<!White>(pos, 1 - beta, d);
  };
  for (;;) {
    // 1.-2.
    const Fetched f = fetch<White>(pos, s);
    if (f.move == 0) return;
    const Move m = f.move;
    // 3.
    const int piece = pos.board[move_from(m)];
    // The moving piece has to be read from its origin square before the move is made.
    const int to = move_to(m);
    PlyState* c = make_legal<White>(pos, m, EvalNoLow, EvalNoHigh, depth);
    // Null means the move was not made, so there is nothing to take back.
    if (!c) continue;
    // 4.
    int v;
    if (S::their_checkers(c)) {
      v = AllNode ? -SearchCUTCheck<!White>(pos, 1 - beta, depth - 1)
                  : -SearchALLCheck<!White>(pos, 1 - beta, depth - 1);
    } else if (piece == S::Pawn && S::rank(to) >= 5 && S::passed(pos, to)) {
      v = child(depth - 1);
    } else if (f.phase == 5) {
      // Reduced first; only a result that reaches beta is checked again at depth - 2. In an ALL
      // node at depth 20 and index 6 that is 15, then 18.
      v = child(AllNode ? all_reduced(depth, f.index) : cut_reduced(depth, f.index));
      if (v >= beta && !stopped(pos)) v = child(depth - 2);
    } else {
      v = child(depth - 2);
    }
    const bool quiet = quiet_after(c, m);
    unmake_side<White>(pos, m);
    // The value of an interrupted search means nothing, so it is dropped before it can cause a
    // cutoff or touch the history. The move is already taken back by then.
    if (stopped(pos)) return;
    // 5.
    if (v >= beta) {
      SplitCutoff(s, pos, m);
      return;
    }
    // A failed quiet move is marked down only if eval lies above alpha - 50: with alpha 100, an
    // eval of 60 qualifies and one of 40 does not.
    if (quiet && f.alpha - 50 < eval) history_decrease(pos, m, depth);
  }
}

}  // namespace

template <bool White>
void SplitSearchALL(Position& pos) {
  split_zero_window<White, true>(pos);
}

template <bool White>
void SplitSearchCUT(Position& pos) {
  split_zero_window<White, false>(pos);
}

template <bool White>
void SplitSearchPV(Position& pos) {
  using S = Side<White>;
  SplitPoint& s = *pos.split_point;
  lock_enter(s.lock);
  const int depth = s.depth, beta = s.beta;
  lock_leave(s.lock);
  const int eval = pos.cur->eval;
  // Kept for store_lower below, which files a raised alpha under the split node's key.
  const u64 key = pos.cur->key;
  for (;;) {
    const Fetched f = fetch<White>(pos, s);
    if (f.move == 0) return;
    const Move m = f.move;
    const int alpha = f.alpha;
    const int piece = pos.board[move_from(m)];
    const int to = move_to(m);
    PlyState* c = make_legal<White>(pos, m, EvalNoLow, EvalNoHigh, depth);
    if (!c) continue;
    const bool gives_check = S::their_checkers(c) != 0;
    const bool captured = c->captured != 0 || move_kind(m) == KindEnPassant;
    // 1. extension
    int e = 0;
    if (piece == S::Pawn && S::rank(to) >= 5 && S::passed(pos, to))
      e = 2;
    else if (captured || gives_check)
      e = 1;
    else if (piece == S::Pawn && (S::rank(to) == 3 || S::rank(to) == 4))
      e = S::passed(pos, to) ? 1 : 0;
    // From depth 20 an extension of 2 searches at 20, one of 1 at 19, and none at 18.
    const int d = depth + e - 2;
    // 2. zero-window test
    int v = gives_check ? -SearchCUTCheck<!White>(pos, -alpha, d) : -SearchCUT<!White>(pos, -alpha, d);
    // 4. only a move that beats alpha is searched with the open window
    if (v > alpha && !load_relaxed(s.stop) && !stopped(pos))
      v = -SearchPV<!White>(pos, -beta, -alpha, d, gives_check);
    const bool quiet = quiet_after(c, m);
    unmake_side<White>(pos, m);
    if (stopped(pos)) return;
    // 3.
    if (v <= alpha) {
      if (quiet && alpha - 50 < eval) history_decrease(pos, m, depth);
      continue;
    }
    // Alpha may have risen since the fetch, so the shared value is compared again under the lock.
    // Whatever the outcome, v remains a lower bound for this node and is stored as such.
    split_raise_alpha(s, v, m);
    store_lower(pos, key, m, depth, v, 0);
    // 5.
    if (v >= beta) {
      SplitCutoff(s, pos, m);
      return;
    }
  }
}

// The template bodies are in this source file, so both colours are instantiated here for callers
// elsewhere.
template void SplitSearchALL<true>(Position&);
template void SplitSearchALL<false>(Position&);
template void SplitSearchCUT<true>(Position&);
template void SplitSearchCUT<false>(Position&);
template void SplitSearchPV<true>(Position&);
template void SplitSearchPV<false>(Position&);

bool split_raise_alpha(SplitPoint& s, int value, Move move) {
  lock_enter(s.lock);
  // a stopped split point holds beta and takes no more updates
  const bool raised = !load_relaxed(s.stop) && value > s.alpha;
  if (raised) {
    s.alpha = s.value = value;
    s.best_move = i32(move);
  }
  lock_leave(s.lock);
  return raised;
}

void split_search(Position& copy) {
  const bool white = copy.white_to_move != 0;
  // The split point must be attached to the copy before this call; a type other than PV or ALL
  // runs the CUT loop.
  switch (copy.split_point->node_type) {
    case NodePV:
      white ? SplitSearchPV<true>(copy) : SplitSearchPV<false>(copy);
      break;
    case NodeALL:
      white ? SplitSearchALL<true>(copy) : SplitSearchALL<false>(copy);
      break;
    default:
      white ? SplitSearchCUT<true>(copy) : SplitSearchCUT<false>(copy);
      break;
  }
}

// For a split that ended without a cutoff. The value is then an upper bound, except at a PV node
// with a best move, where it is exact and a quiet best move is also rewarded.
void store_split_result(Position& copy, int node_type, int depth, int value, Move best_move) {
  const u64 key = copy.cur->key;
  if (node_type == NodeALL) {
    store_upper(copy, key, depth, value, 0);
  } else if (node_type == NodeCUT) {
    store_upper_cut(copy, key, depth, value);
  } else if (best_move != 0) {
    store_exact(copy, key, best_move, depth, value, ExactPV);
    if (quiet_before(copy, best_move)) history_increase(copy, best_move, depth);
  } else {
    store_upper(copy, key, depth, value, 0);
  }
}

// The counterpart for a cutoff: beta is stored as a lower bound along with the move that reached
// it. The copy must stand at the split node with the move not yet made, as both the key and the
// quiet test are taken from it.
void store_split_cutoff(Position& copy, int node_type, int depth, int beta, Move move) {
  if (quiet_before(copy, move)) history_increase(copy, move, depth);
  const u64 key = copy.cur->key;
  if (node_type == NodeALL)
    store_lower_all(copy, key, move, depth, beta);
  else
    store_lower(copy, key, move, depth, beta, 0);
}

}  // namespace vornath
