// Zero-window nodes whose side to move is in check: the CUT and ALL twins and
// the in-check exclusion search. The hash move goes first, then every other
// evasion ordered by captures, killers and history.
#include "search/order.h"
#include "search/steps.h"

namespace vornath {

namespace {

// One body for three node kinds, chosen at compile time. `excluded` is read only by the exclusion
// kind; the other wrappers pass 0.
template <bool White, ZwKind Kind>
int check_node(Position& pos, int beta, int depth, Move excluded) {
  using S = Side<White>;
  constexpr bool Cut = Kind == ZwKind::Cut;
  constexpr bool Exclude = Kind == ZwKind::Exclude;
  PlyState* st = pos.cur;
  if (pos.height >= MaxSearchHeight) return st->eval;

  // 1. entry checks and probe
  if (beta < -ZeroWindowBound) return -ZeroWindowBound;
  if (beta > ZeroWindowBound) return ZeroWindowBound;
  (st + 1)->move = 0;
  if (int v; ends_at_entry<White, true>(pos, &v)) return v;
  // The result without one move must not be taken for the result of the whole node, hence a
  // separate key.
  const u64 key = Exclude ? exclusion_key<White>(st->key, excluded) : st->key;
  Move hash_move = 0;
  {
    int v;
    if (probe_zero_window<White, Kind, true>(pos, key, beta, depth, &hash_move, &v)) return v;
  }
  if (hash_move != 0 &&
      (move_kind(hash_move) == KindCastle || !is_pseudo_legal<White>(pos, hash_move) ||
       (Exclude && same_move(hash_move, excluded))))
    hash_move = 0;

  // 2. singular extension of the hash move (CUT only)
  int singular = 0;
  if (Cut && depth >= 16 && hash_move != 0) {
    if (singular_extension<White, true>(pos, beta, depth, hash_move, &singular)) return 0;
  }

  // 3.-4. hash move, then the evasions
  const int extra = ExtraExtendInCheck ? 1 : 0;
  // Extra reduction for CUT nodes, growing with the logarithm of depth: 1 at depth 9, 3 at depth
  // 15, 4 at depth 23.
  const int f = Cut && depth >= 9 ? floor_log2(unsigned(depth - 7)) : 0;
  // Stays in place when no evasion is legal, so the loop needs no separate mate test.
  int best = mated_score(pos.height);
  int n = 0;
  EvasionStream moves;
  start_evasions(moves, hash_move);
  Move m;
  while ((m = next_evasion<White>(pos, moves, EvasionKeys::History15)) != 0) {
    // Not counted in `n`, so the first move that remains still gets the full-depth search.
    if (Exclude && same_move(m, excluded)) continue;
    if (beta > 0 && reverse_move(pos, m)) {
      // The skipped move counts as a score of 0, which is below `beta` here and so can't cut off,
      // but rules out a mated score.
      if (best < 0) best = 0;
      n++;
      continue;
    }
    const bool is_hash = hash_move != 0 && same_move(m, hash_move);
    const int ext = Cut && is_hash ? singular : 0;

    PlyState* c = make_legal<White>(pos, m, beta - 300, beta + 300, depth);
    if (c == nullptr) continue;
    int v;
    if (c->eval_complete) {
      v = -c->eval;
    } else if (S::their_checkers(c)) {
      // An extension of 1 gives depth - 1, the same as no extension; only 2 or more deepens a
      // checking move.
      const int d = ext > 0 ? depth + ext - 2 : depth - 1;
      if (Cut) {
        v = d > 9 ? -SearchALLCheck<!White>(pos, 1 - beta, d)
                  : -SearchLowCheck<!White>(pos, 1 - beta, d);
      } else {
        v = d > 9 ? -SearchCUTCheck<!White>(pos, 1 - beta, d)
                  : -SearchLowCheck<!White>(pos, 1 - beta, d);
      }
    } else {
      bool done = false;
      if (n > 0) {
        // Later moves are tried shallower first. At depth 16 with `extra` 0, the second move of a
        // CUT node gets 16 - 1 - 6 = 9 instead of 14; in the other kinds the third and later moves
        // get 12.
        const int r = depth + extra - (n < 2 ? n : 2) - (Cut ? f + 3 : 2);
        v = Cut ? -all_child<!White>(pos, 1 - beta, r) : -cut_child<!White>(pos, 1 - beta, r);
        done = v < beta;
      }
      if (!done) {
        if (Cut) {
          // The singular extension replaces `extra`; the two never add up.
          const int d = depth + ext - 2 + (ext == 0 ? extra : 0);
          v = -all_child<!White>(pos, 1 - beta, d);
        } else {
          v = -cut_child<!White>(pos, 1 - beta, depth + extra - 2);
        }
      }
    }
    unmake_side<White>(pos, m);
    // Tested after the unmake, so the board is restored, and before the stores, so a value from an
    // aborted search stays out of the table.
    if (stopped(pos)) return 0;
    n++;
    if (v >= beta) {
      const int d = depth > 1 ? depth : 1;
      if (Kind == ZwKind::All)
        store_lower_all(pos, key, m, d, v);
      else
        store_lower(pos, key, m, d, v, 0);
      return v;
    }
    if (v > best) best = v;
  }

  // 5. the mated score when no evasion was legal
  const int d = depth > 1 ? depth : 1;
  if (Cut)
    store_upper_cut(pos, key, d, best);
  else
    store_upper(pos, key, d, best, 0);
  return best;
}

}  // namespace

template <bool White>
int SearchCUTCheck(Position& pos, int beta, int depth) {
  return check_node<White, ZwKind::Cut>(pos, beta, depth, 0);
}

template <bool White>
int SearchALLCheck(Position& pos, int beta, int depth) {
  return check_node<White, ZwKind::All>(pos, beta, depth, 0);
}

template <bool White>
int SearchExcludeCheck(Position& pos, int beta, int depth, Move excluded) {
  return check_node<White, ZwKind::Exclude>(pos, beta, depth, excluded);
}

template int SearchCUTCheck<true>(Position&, int, int);
template int SearchCUTCheck<false>(Position&, int, int);
template int SearchALLCheck<true>(Position&, int, int);
template int SearchALLCheck<false>(Position&, int, int);
template int SearchExcludeCheck<true>(Position&, int, int, Move);
template int SearchExcludeCheck<false>(Position&, int, int, Move);

}  // namespace vornath
