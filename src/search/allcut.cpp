// Zero-window nodes of depth 10 and more, not in check: the ALL node (expects
// to fail low), the CUT node (expects to fail high) and the exclusion search,
// which is the ALL node without one move and on a key of its own.
#include "search/order.h"
#include "search/steps.h"
#include "smp/split.h"

namespace vornath {

namespace {

// Margin base 1 << (depth - 6); only read below depth 20.
inline int margin_unit(int depth) {
  int s = depth - 6;
  return 1 << (s < 0 ? 0 : s > 14 ? 14 : s);
}

// Shared body of SearchALL and SearchExclude.
template <bool White, bool Exclude>
int all_node(Position& pos, int beta, int depth, Move excluded) {
  using S = Side<White>;
  constexpr ZwKind Kind = Exclude ? ZwKind::Exclude : ZwKind::All;
  PlyState* st = pos.cur;
  if (pos.height >= MaxSearchHeight) return st->eval;

  // 1. entry checks and probe
  if (beta < -ZeroWindowBound) return -ZeroWindowBound;
  if (beta > ZeroWindowBound) return ZeroWindowBound;
  (st + 1)->move = 0;
  if (int v; ends_at_entry<White, false>(pos, &v)) return v;
  const u64 key = Exclude ? exclusion_key<White>(st->key, excluded) : st->key;
  Move hash_move = 0;
  {
    int v;
    if (probe_zero_window<White, Kind, false>(pos, key, beta, depth, &hash_move, &v)) return v;
  }
  const int eval = st->eval;

  // 2. null move
  if (eval >= beta && (st->material_flags & S::NullBit)) {
    const int null_depth = depth - null_reduction(eval, beta);
    make_null<White>(pos);
    int r = cut_child<!White>(pos, 1 - beta, null_depth);
    unmake_null(pos);
    if (stopped(pos)) return 0;
    int v = -r;
    const int verify_depth = null_depth - 2;
    if (VerifyNullMove && v >= beta && (!Exclude || verify_depth > 7)) {
      const u8 flags = st->material_flags;
      st->material_flags = u8(flags & ~3);
      if (Exclude)
        v = SearchExclude<White>(pos, beta, verify_depth, excluded);
      else if (verify_depth <= 1)
        v = Quiesce<White>(pos, beta, 0);
      else if (verify_depth <= 9)
        v = SearchLow<White>(pos, beta, verify_depth);
      else
        v = SearchALL<White>(pos, beta, verify_depth);
      st->material_flags = flags;
      if (stopped(pos)) return 0;
    }
    if (v >= beta) {
      if (hash_move == 0) {
        if (Exclude)
          store_lower(pos, key, 0, depth, v, 0);
        else
          store_lower_all(pos, key, 0, depth, v);
      }
      return v;
    }
  }

  // 3. picker start; the exclusion search hands the picker the excluded move
  // as its hash move, so it comes first and is skipped there.
  const Move picker_hash = Exclude ? excluded : hash_move;
  Picker picker;
  const int start = start_deep_picker<White>(pos, picker, picker_hash, beta - eval, depth, 192);
  int n = start != 0 ? 1 : 0;

  // 4. margins
  const int unit = margin_unit(depth);
  const int m2 = 2 * unit;
  const int gain_margin = (Exclude ? 6 : 5) * unit;
  const int gain_bound = Exclude ? 30 : 35;

  // 5. move loop
  const Bitboard xray = S::our_xray(st);
  bool split_tried = false;
  for (;;) {
    // 8. offer the rest of the node to idle threads
    if (!Exclude && !split_tried && ThreadCount > 1 && IdleMask.load(std::memory_order_relaxed) &&
        depth >= SplitDepthALL && picker.phase != 0 && picker.phase <= 5 && n > 0) {
      split_tried = true;
      int v = 0;
      bool split = TrySplit(pos, picker, depth, beta, beta, NodeALL, &v);
      if (stopped(pos)) return 0;
      if (split) return v;
    }
    const Move m = next_move<White>(pos, picker);
    if (m == 0) break;
    if (Exclude && same_move(m, excluded)) continue;

    // a. reverse-move skip
    if (beta > 0 && reverse_move(pos, m)) {
      n++;
      continue;
    }
    const int from = move_from(m);
    const int to = move_to(m);
    const int piece = pos.board[from];
    const bool from_xray = (xray & square_bb(from)) != 0;
    const bool ordinary = picker.phase == 5;

    // b. pruning before make
    if (depth < 20 && ordinary && !check_marked(m) && !from_xray) {
      if (n > 5 && kind_plain_or_castle(m) &&
          eval + gain_of(pos, m) + gain_margin < beta + 2 * n + gain_bound) {
        n++;
        continue;
      }
      if (eval + m2 < beta + 125 && piece != S::King && !see_ok<White>(pos, m)) {
        n++;
        continue;
      }
    }

    // c. make
    PlyState* c = make_legal<White>(pos, m, beta - 300, beta + 300, depth);
    if (c == nullptr) continue;
    int v;
    if (c->eval_complete) {
      v = -c->eval;
    } else if (S::their_checkers(c)) {
      // e.
      v = -SearchCUTCheck<!White>(pos, 1 - beta, depth - 1);
    } else {
      // d. passed pawn on the 6th rank or beyond
      const int x = piece == S::Pawn && S::rank(to) >= 5 && S::passed(pos, to) ? 1 : 0;
      // f. late moves: pruned after make or first searched reduced
      bool done = false;
      bool reduce;
      if (Exclude) {
        if (n > 5 && depth < 20 && c->captured == 0 && m2 - c->eval < beta + n - 15) {
          unmake_side<White>(pos, m);
          n++;
          continue;
        }
        reduce = ordinary && n > 2;
      } else {
        reduce = ordinary && n >= 3;
        if (reduce && depth < 20 && n > 5 && m2 - c->eval < beta + n - 15) {
          unmake_side<White>(pos, m);
          n++;
          continue;
        }
      }
      if (reduce) {
        const int r = depth + x - 2 - floor_log2(unsigned(n + 1));
        v = -cut_child<!White>(pos, 1 - beta, r);
        done = v < beta;
      }
      // g. full depth
      if (!done) v = -cut_child<!White>(pos, 1 - beta, depth + x - 2);
    }

    // h.
    {
      int result;
      if (zero_window_after<White, !Exclude>(pos, m, v, beta, depth, eval, key, n, &result))
        return result;
    }
  }

  // 6.-7. the fail-low value is always beta - 1; a full node without a move is stalemate
  if (!Exclude && n == 0 && start == 0) return 0;
  store_upper(pos, key, depth, beta - 1, 0);
  return beta - 1;
}

}  // namespace

template <bool White>
int SearchALL(Position& pos, int beta, int depth) {
  return all_node<White, false>(pos, beta, depth, 0);
}

template <bool White>
int SearchExclude(Position& pos, int beta, int depth, Move excluded) {
  return all_node<White, true>(pos, beta, depth, excluded);
}

// ---- SearchCUT ----

template <bool White>
int SearchCUT(Position& pos, int beta, int depth) {
  using S = Side<White>;
  PlyState* st = pos.cur;
  if (pos.height >= MaxSearchHeight) return st->eval;

  // 1. entry checks and probe
  if (beta < -ZeroWindowBound) return -ZeroWindowBound;
  if (beta > ZeroWindowBound) return ZeroWindowBound;
  (st + 1)->move = 0;
  if (int v; ends_at_entry<White, false>(pos, &v)) return v;
  const u64 key = st->key;
  Move hash_move = 0;
  {
    int v;
    if (probe_zero_window<White, ZwKind::Cut, false>(pos, key, beta, depth, &hash_move, &v))
      return v;
  }
  const int eval = st->eval;

  // null move
  if (eval >= beta && (st->material_flags & S::NullBit)) {
    const int null_depth = depth - null_reduction(eval, beta);
    make_null<White>(pos);
    int r = all_child<!White>(pos, 1 - beta, null_depth);
    unmake_null(pos);
    if (stopped(pos)) return 0;
    int v = -r;
    if (VerifyNullMove && v >= beta) {
      const int verify_depth = null_depth - 2;
      const u8 flags = st->material_flags;
      st->material_flags = u8(flags & ~3);
      if (verify_depth <= 1)
        v = Quiesce<White>(pos, beta, 0);
      else if (verify_depth <= 9)
        v = SearchLow<White>(pos, beta, verify_depth);
      else
        v = SearchCUT<White>(pos, beta, verify_depth);
      st->material_flags = flags;
      if (stopped(pos)) return 0;
    }
    if (v >= beta) {
      if (hash_move == 0) store_lower(pos, key, 0, depth, v, 0);
      return v;
    }
  }

  // 2. internal deepening: the sub-search leaves its cutoff move in the slot
  if (hash_move == 0 && depth >= 6) {
    const int d = depth - 4;
    int v = d <= 9 ? SearchLow<White>(pos, beta, d) : SearchCUT<White>(pos, beta, d);
    if (stopped(pos)) return 0;
    if (v >= beta) hash_move = (st + 1)->move;
  }

  // 3. singular extension of the hash move
  int singular = 0;
  if (depth >= 16 && hash_move != 0 && is_pseudo_legal<White>(pos, hash_move)) {
    if (singular_extension<White, false>(pos, beta, depth, hash_move, &singular)) return 0;
  }

  // 4. mode selection
  Picker picker;
  const int start = start_deep_picker<White>(pos, picker, hash_move, beta - eval, depth, 240);
  int n = start != 0 ? 1 : 0;

  // 5. margins
  const int m1 = margin_unit(depth);
  const int m2 = 2 * m1;

  // 6. move loop
  const Bitboard xray = S::our_xray(st);
  bool split_tried = false;
  for (;;) {
    if (!split_tried && SplitAtCUT && ThreadCount > 1 && IdleMask.load(std::memory_order_relaxed) &&
        depth >= SplitDepthCUT && picker.phase != 0 && picker.phase <= 5 && n > 0) {
      split_tried = true;
      int v = 0;
      bool split = TrySplit(pos, picker, depth, beta, beta, NodeCUT, &v);
      if (stopped(pos)) return 0;
      if (split) return v;
    }
    const Move m = next_move<White>(pos, picker);
    if (m == 0) break;

    // a. reverse-move skip
    if (beta > 0 && reverse_move(pos, m)) {
      n++;
      continue;
    }
    const int from = move_from(m);
    const int to = move_to(m);
    const int piece = pos.board[from];
    const bool ordinary = picker.phase == 5;
    const bool is_hash = hash_move != 0 && same_move(m, hash_move);

    // b. gain pruning (no exchange pruning in CUT nodes)
    if (depth < 20 && n > 5 && ordinary && kind_plain_or_castle(m) && !check_marked(m) &&
        !(xray & square_bb(from)) && eval + gain_of(pos, m) + m1 < beta + 2 * n + 35) {
      n++;
      continue;
    }

    // c. make
    PlyState* c = make_legal<White>(pos, m, beta - 300, beta + 300, depth);
    if (c == nullptr) continue;

    // d. extension
    int x = 0;
    if (is_hash) {
      if (piece == S::Pawn && S::rank(to) >= 3 && S::passed(pos, to)) x = 1;
      if (st->captured != 0 && move_to(st->move) == to) x++;
      if (singular > x) x = singular;
    } else if (piece == S::Pawn && S::rank(to) >= 5 && S::passed(pos, to)) {
      x = 1;
    }

    int v;
    if (c->eval_complete) {
      v = -c->eval;
    } else if (S::their_checkers(c)) {
      // e.
      v = -SearchALLCheck<!White>(pos, 1 - beta, depth + (x > 1 ? x : 1) - 2);
    } else {
      // f. quiet unextended moves: pruned, or first searched 6+ half plies shallower
      bool done = false;
      if (ordinary && x == 0) {
        if (n > 2 && depth < 20 && m2 - c->eval < beta + n - 15) {
          unmake_side<White>(pos, m);
          n++;
          continue;
        }
        const int r = depth - 6 - floor_log2(unsigned(n + 4));
        v = -all_child<!White>(pos, 1 - beta, r);
        done = v < beta;
      }
      // g. full depth
      if (!done) v = -all_child<!White>(pos, 1 - beta, depth + x - 2);
    }

    // h.
    {
      int result;
      if (zero_window_after<White, false>(pos, m, v, beta, depth, eval, key, n, &result))
        return result;
    }
  }

  // 7.
  if (n == 0 && start == 0) return 0;
  store_upper_cut(pos, key, depth, beta - 1);
  return beta - 1;
}

template int SearchALL<true>(Position&, int, int);
template int SearchALL<false>(Position&, int, int);
template int SearchExclude<true>(Position&, int, int, Move);
template int SearchExclude<false>(Position&, int, int, Move);
template int SearchCUT<true>(Position&, int, int);
template int SearchCUT<false>(Position&, int, int);

}  // namespace vornath
