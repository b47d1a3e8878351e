// The PV node: open window, its own internal deepening, generous extensions,
// zero-window tests for every move but the hash move, exact stores.
#include "base/flags.h"
#include "search/node.h"
#include "search/order.h"
#include "search/steps.h"
#include "smp/split.h"

namespace vornath {

// Searches a node with an open window and returns its value from the side to move. Entry checks
// and the table probe can end it early; otherwise calls to itself at lower depth find a hash move,
// exclusion searches may extend that move, and the loop makes, searches and unmakes the moves one
// by one. Child values are negated, and alpha rises as moves improve on it. The best move travels
// back through the move slot of the next ply record, which the deepening step reads. After a stop
// the returned 0 means nothing, so callers test stopped() before they use a result.
template <bool White>
int SearchPV(Position& pos, int alpha, int beta, int depth, bool in_check) {
  using S = Side<White>;
  PlyState* st = pos.cur;
  if (pos.height >= MaxSearchHeight) return st->eval;

  // 1.-2.
  if (beta < -ValueMate) return -ValueMate;
  if (alpha > ValueMate) return ValueMate;
  // A plain move costs two units of depth, so at 1 or less no full ply is left and quiescence
  // takes over.
  if (depth <= 1)
    return in_check ? QuiescePVCheck<White>(pos, alpha, beta, 1)
                    : QuiescePV<White>(pos, alpha, beta, 1);

  // 3. stop, fifty moves, repetition
  if (stopped(pos)) return 0;
  if (st->reversible >= 100) {
    // Exactly 100 plies while in check still needs the mate test, because a checkmate on the board
    // outranks the fifty-move draw.
    if (!in_check || st->reversible > 100) return 0;
    return fifty_mate_test<White>(pos);
  }
  if (repeated(pos)) return 0;

  // 4. probe: only bounds of PV origin cut a PV node
  const u64 key = st->key;
  Move hash_move = 0;
  int deepest = 0;  // U: the deepest bound among the matching slots
  (st + 1)->move = 0;
  {
    HashEntry* b = bucket_of(key);
    const u32 check = u32(key >> 32);
    int hash_depth = 0;
    for (int i = 0; i < 4; ++i) {
      HashSlot e = hash_read(b[i]);
      if (e.check != check) continue;
      // A position without legal moves stays so at every depth, so this mark needs no depth or
      // window test.
      if (e.flags & NoLegalMoves) return in_check ? mated_score(pos.height) : 0;
      if (e.move != 0 && e.lower_depth > hash_depth) {
        hash_move = e.move;
        hash_depth = e.lower_depth;
      }
      const int d = e.lower_depth > e.upper_depth ? e.lower_depth : e.upper_depth;
      if (d > deepest) deepest = d;
      if ((e.flags & ExactPV) && d >= depth) {
        // In analysis mode the exact entry does not end the node, but its move and depth have
        // already been taken over above.
        if (AnalysisMode && TryPVinAnalysis) continue;
        refresh_age(b[i], pos);
        return e.lower_value;
      }
      if (e.lower_depth > e.upper_depth) {
        if ((e.flags & LowerFromPV) && d >= depth && e.lower_value >= beta) {
          refresh_age(b[i], pos);
          // The window edge is returned here, not the stored value, which may lie beyond it.
          return beta;
        }
      } else if ((e.flags & UpperFromPV) && d >= depth && e.upper_value <= alpha) {
        refresh_age(b[i], pos);
        return alpha;
      }
    }
  }
  (st + 1)->move = u16(hash_move);

  // 5.
  if (in_check && hash_move != 0 && move_kind(hash_move) == KindCastle) hash_move = 0;

  // 6. internal deepening with a widened window
  {
    // With alpha 10, beta 30 and depth 12 the helper searches use the window -2 to 42, so a
    // slightly lower value still yields a move.
    const int lo = alpha - depth, hi = beta + depth;
    if (hash_move == 0 && depth >= 6) {
      bool deeper = true;
      if (depth >= 10) {
        // From depth 10 a search at depth - 8 comes first; if even that fails low, the dearer one
        // at depth - 4 is skipped. Depths 6 to 9 go straight to depth - 4.
        int v = SearchPV<White>(pos, lo, hi, depth - 8, in_check);
        if (stopped(pos)) return 0;
        // The slot is read only after a result above lo, since an inner node that failed low has
        // no best move to hand over.
        if (v > lo) hash_move = (st + 1)->move;
        deeper = v > lo;
      }
      if (deeper) {
        int v = SearchPV<White>(pos, lo, hi, depth - 4, in_check);
        if (stopped(pos)) return 0;
        if (v > lo) hash_move = (st + 1)->move;
      }
    } else if (hash_move != 0 && depth >= 10 && depth > deepest + 8) {
      // The hash move comes from a search that is too shallow: at depth 20 with deepest 10, it is
      // checked again at 12 and, if that holds, at 16.
      int v = SearchPV<White>(pos, lo, hi, depth - 8, in_check);
      if (stopped(pos)) return 0;
      if (v > lo) {
        hash_move = (st + 1)->move;
        v = SearchPV<White>(pos, lo, hi, depth - 4, in_check);
        if (stopped(pos)) return 0;
        if (v > lo) hash_move = (st + 1)->move;
      }
    }
  }

  // 7. move source and the single-reply extension
  Picker picker;
  int reply_ext = 0;
  if (!in_check) {
    start_picker(picker, 0, hash_move);
  } else {
    start_picker(picker, 11, hash_move);
    Move* end = gen_evasions<White>(pos, picker.moves, ~Bitboard(0));
    // Evasions are counted as generated, before make_legal rejects any. One reply earns 2 units,
    // which also rules out the singular test below, and two replies earn 1.
    const long count = end - picker.moves;
    reply_ext = count <= 1 ? 2 : count == 2 ? 1 : 0;
    // Nothing is dropped from the list; the hash move gets the top key and so sorts first.
    order_evasions(pos, picker.moves, end, 0, hash_move, EvasionKeys::History15);
  }

  // 8. singular extension of the hash move
  if (depth >= 16 && hash_move != 0 && reply_ext < 2 && is_pseudo_legal<White>(pos, hash_move)) {
    // The cut is half the depth but at most 12: depth 20 is tested at 10, depth 30 at 18.
    const int reduced = depth - (depth / 2 < 12 ? depth / 2 : 12);
    // If all other moves stay below this bound, the hash move stands alone. With alpha 50 and
    // depth 20 the bound is 40, and a second test at 30 decides between 1 and 2 units.
    const int bound = alpha - depth / 2;
    int v = in_check ? SearchExcludeCheck<White>(pos, bound, reduced, hash_move)
                     : SearchExclude<White>(pos, bound, reduced, hash_move);
    if (stopped(pos)) return 0;
    if (v < bound) {
      v = in_check ? SearchExcludeCheck<White>(pos, alpha - depth, reduced, hash_move)
                   : SearchExclude<White>(pos, alpha - depth, reduced, hash_move);
      if (stopped(pos)) return 0;
      reply_ext = v < alpha - depth ? 2 : 1;
    }
  }

  // 9. loop state
  int best = ValueUnset;
  Move best_move = 0;
  int k = 0;
  bool split_tried = false;
  const int base_ext = in_check ? 1 : 0;
  const int eval = st->eval;

  for (;;) {
    // 10. split test
    if (!split_tried && !in_check && ThreadCount > 1 && IdleMask.load(std::memory_order_relaxed) &&
        depth >= SplitDepthPV && best != ValueUnset) {
      // Set before the attempt, so a refused split is not tried again at this node.
      split_tried = true;
      int v = 0;
      bool split = TrySplit(pos, picker, depth, beta, alpha, NodePV, &v);
      if (stopped(pos)) return 0;
      if (split) {
        // The split's value is final if it beats alpha or if no earlier move had raised alpha.
        if (v > alpha || best_move == 0) return v;
        // nothing at the split beat the moves searched before it
        best = v;
        break;
      }
    }
    const Move m = next_move<White>(pos, picker);
    if (m == 0) break;

    // a. reverse-move skip
    if (alpha > 0 && reverse_move(pos, m)) {
      // The skipped move counts as a draw. This also keeps best from staying unset, which would be
      // taken for mate or stalemate below.
      if (best < 0) best = 0;
      k++;
      continue;
    }

    // b. exchange status
    const int from = move_from(m);
    const int to = move_to(m);
    const int piece = pos.board[from];
    // The exchange test needs the board before the move, so it runs ahead of make_legal.
    bool sound;
    if (move_kind(m) == KindEnPassant || piece == S::King)
      sound = true;
    else if (pos.board[to] != Empty)
      sound = capture_class(m) || see_ok<White>(pos, m);
    else
      sound = see_ok<White>(pos, m);

    // c. make
    PlyState* c = make_legal<White>(pos, m, EvalNoLow, EvalNoHigh, depth);
    // An illegal move leaves k and best untouched; if every move ends here, best stays unset and
    // the node is scored as having no legal moves.
    if (!c) continue;
    const bool gives_check = S::their_checkers(c) != 0;
    const bool captured = c->captured != 0 || move_kind(m) == KindEnPassant;

    // d. extension
    int e = base_ext;
    if (sound && (captured || gives_check)) {
      e = 1;
      // Taking anything but a pawn gives 2 units, which offsets the normal cost of a ply.
      if (c->captured != 0 && kind_of(c->captured) != 1) e = 2;
    }
    if (kind_of(piece) == 1) {
      const bool passed = S::passed(pos, to);
      if (sound && !captured && !gives_check && S::rank(to) >= 3 && passed) e = 1;
      // This holds even for a move that loses the exchange. The pawn sets are those after the
      // move, so a pawn just captured no longer blocks.
      if (S::rank(to) >= 5 && passed) e = 2;
    }
    if (c->captured != 0 && kind_of(c->captured) != 1 && (c->material & 0xff) == 0) e = 6;

    // e. late-move reduction
    int lmr = 0;
    // Evasions start with e = 1 and are never reduced. The reduction grows slowly: k = 3 gives 1,
    // k = 7 gives 2, k = 15 gives 3.
    if (e == 0 && k >= 3 && picker.phase == 5 && beta - alpha < 100 && depth >= 10)
      lmr = floor_log2(unsigned(k + 1)) - 1;

    // f. child depth
    const bool is_hash = hash_move != 0 && same_move(m, hash_move);
    const int ext = is_hash && reply_ext > e ? reply_ext : e;
    // For example, depth 12 with no extension and k = 7 leaves 12 - 2 - 2 = 8.
    const int cd = ext + depth - lmr - 2;

    // g. value
    int v;
    // A complete evaluation needs no search; it is seen from the child's side, hence the sign.
    if (c->eval_complete) {
      v = -c->eval;
    } else if (is_hash || cd <= 1) {
      v = -SearchPV<!White>(pos, -beta, -alpha, cd, gives_check);
    } else {
      if (cd > 9)
        v = gives_check ? -SearchCUTCheck<!White>(pos, -alpha, cd)
                        : -SearchCUT<!White>(pos, -alpha, cd);
      else
        v = gives_check ? -SearchLowCheck<!White>(pos, -alpha, cd)
                        : -SearchLow<!White>(pos, -alpha, cd);
      // The zero-window test only showed that the move beats alpha. Its true value comes from the
      // open window, with the reduction given back.
      if (v > alpha && !stopped(pos))
        v = -SearchPV<!White>(pos, -beta, -alpha, cd + lmr, gives_check);
    }

    // h.
    const bool quiet = quiet_after(c, m);
    // The move is taken back before the stop test, so an abort leaves the position as it was.
    unmake_side<White>(pos, m);
    if (stopped(pos)) return 0;
    // If the evaluation was already 50 or more below alpha, the failure says little about this
    // move and its history is kept.
    if (v <= alpha && quiet && eval > alpha - 50) history_decrease(pos, m, depth);

    // i.
    if (v > best) {
      best = v;
      if (v > alpha) {
        best_move = m;
        // Stored at once, so the bound survives even if a later move is interrupted.
        store_lower(pos, key, m, depth, v, LowerFromPV);
        if (v >= beta) {
          if (quiet) {
            history_increase(pos, m, depth);
            killers_update(pos, m);
          }
          return v;
        }
        alpha = v;
      }
    }
    // j.
    k++;
  }

  // 12. also after a split that found nothing better: the split left its own
  // (empty) result in the record, and the caller reads the node's best move
  (st + 1)->move = u16(best_move);

  // 13.
  if (best == ValueUnset) {
    const int v = in_check ? mated_score(pos.height) : 0;
    // The mark lets later probes of this position return at once.
    store_exact(pos, key, 0, depth, v, ExactPV | NoLegalMoves);
    return v;
  }
  if (best_move != 0) {
    if (quiet_before(pos, best_move)) {
      history_increase(pos, best_move, depth);
      killers_update(pos, best_move);
    }
    store_exact(pos, key, best_move, depth, best, ExactPV);
    return best;
  }
  // No move raised alpha, so best is only an upper bound and there is no move to store.
  store_upper(pos, key, depth, best, UpperFromPV);
  return best;
}

// The template body lives in this source file, so both sides must be instantiated here for other
// sources to link.
template int SearchPV<true>(Position&, int, int, int, bool);
template int SearchPV<false>(Position&, int, int, int, bool);

}  // namespace vornath
