// Quiescence searches: captures, a few quiet checks and (on the principal
// variation) strongly gaining quiet moves until the position is quiet.
#include "search/order.h"
#include "search/steps.h"

namespace vornath {

namespace {

// Enemy pieces left as capture targets when the stand-pat value lies far below
// the bound: pawns always go, then minors, then rooks.
template <bool White>
Bitboard reduced_targets(const Position& pos, bool drop_minors, bool drop_rooks) {
  using S = Side<White>;
  // The king, queens and whatever is not removed below stay targets.
  Bitboard t = pos.bitboards[S::Their] & ~pos.bitboards[S::TheirPawn];
  if (drop_minors) {
    t &= ~(pos.bitboards[S::TheirKnight] | pos.bitboards[S::TheirLightBishop] |
           pos.bitboards[S::TheirDarkBishop]);
    // Rooks go only together with the minors; drop_rooks alone has no effect.
    if (drop_rooks) t &= ~pos.bitboards[S::TheirRook];
  }
  return t;
}

// Evasion mask that keeps every empty square and king flight but drops the
// enemy pieces that are no capture targets.
template <bool White>
Bitboard evasion_mask(const Position& pos, Bitboard targets) {
  // With all enemy pieces as targets the inner set is empty and the mask covers the whole board.
  return ~(pos.bitboards[Side<White>::Their] & ~targets);
}

// Starting value of a node in check against `bound`: mated, unless the
// evaluation lies far enough below it; far below, only pieces stay targets.
template <bool White>
VORNATH_STEP int in_check_floor(const Position& pos, int eval, int bound, Bitboard* targets) {
  // Without pieces, or close to the bound, the node starts from mate and must find a real evasion.
  if (eval + 10 >= bound || !Side<White>::has_pieces(pos)) return mated_score(pos.height);
  // With bound 100, an eval of 95 starts as mated, while -50 starts at -40 with all targets kept.
  if (eval + 10 >= bound - 200) return eval + 10;
  *targets = reduced_targets<White>(pos, eval + 210 < bound - 500, false);
  // With bound 100 and eval -200 the start is 10, which allows for the pawn captures left out. It
  // always stays below the bound, so the floor alone cannot fail high.
  return eval + 210;
}

}  // namespace

// ---- Quiesce: zero window, not in check ----

template <bool White>
int Quiesce(Position& pos, int beta, int qdepth) {
  using S = Side<White>;
  PlyState* st = pos.cur;
  if (pos.height >= MaxSearchHeight) return st->eval;

  // 1. entry checks
  if (beta < -ZeroWindowBound) return -ZeroWindowBound;
  if (beta > ZeroWindowBound) return ZeroWindowBound;
  if (int v; ends_at_entry<White, false>(pos, &v)) return v;

  // 2. probe: any stored depth will do
  const u64 key = st->key;
  Move hash_move = 0;
  {
    int v;
    // The required depth is 0, so a bound from any search can serve.
    if (probe_shallow<false, false>(pos, key, beta, 0, &hash_move, &v)) return v;
  }

  // 3. stand pat
  int best = stand_pat(st);
  // The side to move need not capture, so its static value is a lower limit. This holds only
  // because it is not in check.
  if (best >= beta) return best;

  // 4. targets
  Bitboard targets = pos.bitboards[S::Their];
  // With beta 300, a best below 140 drops pawns as targets, below -200 minors too, and below -500
  // rooks as well.
  if (best < beta - 160 && S::has_pieces(pos)) {
    targets = reduced_targets<White>(pos, best < beta - 500, best < beta - 800);
    // If a pawn was there to be taken, its capture is credited instead of searched. Best was more
    // than 160 below beta, so it still cannot reach it.
    if (S::our_attacks(st) & pos.bitboards[S::TheirPawn]) best += 160;
  }

  // 5.-6. captures, best first
  Move list[256];
  Move* end = gen_captures<White>(pos, list, targets);
  mark_hash_move(list, end, hash_move, 0xFFFF0000u);
  const Bitboard xray = S::our_xray(st);
  for (int i = 0; list[i] != 0; ++i) {
    Move m = select_largest(list, i);
    bool is_hash = hash_move != 0 && same_move(m, hash_move);
    // see_ok comes last, so it runs only for captures not yet accepted. A piece on an x-ray square
    // may uncover a check, so its captures are tried even if they lose material.
    if (!capture_class(m) && !is_hash && !(xray & square_bb(move_from(m))) &&
        !see_ok<White>(pos, m))
      continue;
    int result;
    if (quiesce_move<White>(pos, m, beta, qdepth, qdepth - 1, key, best, &result)) return result;
  }

  // 7. quiet checks near the horizon only
  if (qdepth >= -1 && st->eval >= beta - (12 << (qdepth + 4)) - 100) {
    end = gen_quiet_checks<White>(pos, list, targets);
    for (Move* p = list; p < end; ++p) {
      Move m = *p;
      int result;
      if (quiesce_move<White>(pos, m, beta, qdepth, qdepth - 1, key, best, &result)) return result;
    }
  }

  // 8.
  store_upper(pos, key, 1, best, 0);
  return best;
}

// ---- QuiesceCheck: zero window, in check ----

template <bool White>
int QuiesceCheck(Position& pos, int beta, int qdepth) {
  using S = Side<White>;
  PlyState* st = pos.cur;
  if (pos.height >= MaxSearchHeight) return st->eval;

  // 1. entry checks and probe
  if (beta < -ZeroWindowBound) return -ZeroWindowBound;
  if (beta > ZeroWindowBound) return ZeroWindowBound;
  if (int v; ends_at_entry<White, true>(pos, &v)) return v;

  const u64 key = st->key;
  Move hash_move = 0;
  {
    int v;
    if (probe_shallow<true, false>(pos, key, beta, 0, &hash_move, &v)) return v;
  }

  // 2. best value and targets
  const int eval = st->eval;
  Bitboard targets = pos.bitboards[S::Their];
  int best = in_check_floor<White>(pos, eval, beta, &targets);

  // 3. evasions
  Move list[256];
  Move* end = gen_evasions<White>(pos, list, evasion_mask<White>(pos, targets));
  mark_hash_move(list, end, hash_move, 0xFFF00000u);
  // A single evasion is forced and costs no qdepth, so such a line is followed further.
  const int child_qdepth = end - list > 1 ? qdepth - 1 : qdepth;

  // 4.
  int skipped = 0;
  const bool pieces = S::has_pieces(pos);
  for (int i = 0; list[i] != 0; ++i) {
    Move m = select_largest(list, i);
    bool is_hash = hash_move != 0 && same_move(m, hash_move);
    // Checking evasions that lose the exchange are left out, except when beta is near a mate
    // score, where every defence has to be tried.
    if ((m & CheckFlag) && !(beta <= -DecisiveValue || is_hash || see_ok<White>(pos, m))) {
      skipped++;
      continue;
    }
    // A quiet evasion must promise enough: with eval 100 and beta 150 its recorded gain has to be
    // 75 or more. A side with only king and pawns skips this test.
    if (!is_hash && pieces && quiet_before(pos, m) &&
        !(eval + gain_of(pos, m) >= beta + 25 || beta <= -DecisiveValue)) {
      skipped++;
      continue;
    }
    int result;
    if (quiesce_move<White>(pos, m, beta, qdepth, child_qdepth, key, best, &result)) return result;
  }

  // 5. never claim a mate when moves were left out
  if (best < -DecisiveValue && skipped > 0) best = beta - 1;
  // After the correction above, the stored value is just under beta, so no false mate gets into
  // the table.
  store_upper(pos, key, 1, best, 0);
  return best;
}

// ---- QuiescePV: open window, not in check ----

template <bool White>
int QuiescePV(Position& pos, int alpha, int beta, int qdepth) {
  using S = Side<White>;
  PlyState* st = pos.cur;
  if (pos.height >= MaxSearchHeight) return st->eval;

  // 1.
  if (int v; ends_at_entry<White, false>(pos, &v)) return v;
  if (beta < -ValueMate) return -ValueMate;
  if (alpha > ValueMate) return ValueMate;

  // 2. probe
  const u64 key = st->key;
  Move hash_move = 0;
  {
    int v;
    if (probe_quiesce_pv<false>(pos, key, alpha, beta, &hash_move, &v)) return v;
  }

  // 3. stand pat and targets
  const int eval = st->eval;
  int best = stand_pat(st);
  if (best >= beta) return best;
  Bitboard targets = pos.bitboards[S::Their];
  // Standing pat can raise alpha without a move, so best_move stays empty and the final store is
  // then an upper bound.
  if (best > alpha) {
    alpha = best;
  } else if (best < alpha - 160 && S::has_pieces(pos)) {
    targets = reduced_targets<White>(pos, best < alpha - 500, best < alpha - 800);
    // Unlike in Quiesce, the credit is given without checking that a pawn can be taken; best still
    // ends below alpha.
    best += 160;
  }

  // Set only when a move beats alpha without reaching beta; it decides at the end between an exact
  // store and an upper bound.
  Move best_move = 0;
  // Searches one move; returns 1 on a cutoff (value in `cut`), -1 when stopped.
  auto try_move = [&](Move m, bool gainer, int& cut) -> int {
    make_side<White>(pos, m);
    evaluate_child(pos, EvalNoLow, EvalNoHigh, m, qdepth);
    PlyState* c = pos.cur;
    // A check on our own king means the move was illegal. Gainers that give check are dropped, as
    // the margins ensure that the quiet-check stage has run before them, and so are gainers whose
    // evaluation still misses alpha.
    if (S::our_checkers(c) || (gainer && (S::their_checkers(c) || -c->eval < alpha))) {
      unmake_side<White>(pos, m);
      return 0;
    }
    int v;
    if (c->eval_complete)
      v = -c->eval;
    else if (S::their_checkers(c))
      v = -QuiescePVCheck<!White>(pos, -beta, -alpha, qdepth - 1);
    else
      v = -QuiescePV<!White>(pos, -beta, -alpha, qdepth - 1);
    // Undone before the stop test, so every exit from the lambda leaves the position restored.
    unmake_side<White>(pos, m);
    if (stopped(pos)) return -1;
    if (v > best) {
      best = v;
      if (v > alpha) {
        // A gainer is stored as soon as it beats alpha, other moves only on a cutoff; the two
        // tests keep one move from being stored twice.
        if (gainer) store_lower(pos, key, m, 1, v, 0);
        if (v >= beta) {
          if (!gainer) store_lower(pos, key, m, 1, v, 0);
          cut = v;
          return 1;
        }
        alpha = v;
        best_move = m;
      }
    }
    return 0;
  };

  // 4. captures, hash move first; exchange losers wait
  Move list[256];
  Move deferred[256];
  int deferred_count = 0;
  Move* end = gen_captures<White>(pos, list, targets);
  mark_hash_move(list, end, hash_move, 0xFFFF0000u);
  int cut = 0;
  for (int i = 0; list[i] != 0; ++i) {
    Move m = select_largest(list, i);
    bool is_hash = hash_move != 0 && same_move(m, hash_move);
    if (!capture_class(m) && !is_hash && !see_ok<White>(pos, m)) {
      // Losers keep their sorted order here, and no see_ok call is needed when they come up again.
      deferred[deferred_count++] = m;
      continue;
    }
    int r = try_move(m, false, cut);
    if (r < 0) return 0;
    if (r > 0) return cut;
  }

  // 5. deferred captures only while qdepth is left
  if (qdepth > 0) {
    // SearchPV enters with qdepth 1, so these are searched in the first layer, or deeper only
    // while forced single evasions have used up no qdepth.
    for (int i = 0; i < deferred_count; ++i) {
      int r = try_move(deferred[i], false, cut);
      if (r < 0) return 0;
      if (r > 0) return cut;
    }
  }

  // 6. quiet checks
  if (qdepth >= -5 && eval >= alpha - (16 << (qdepth + 5))) {
    // Alpha may have risen during the captures, which tightens this test. The margin is 1024 at
    // qdepth 1, 512 at 0 and 16 at -5.
    end = gen_quiet_checks<White>(pos, list, targets);
    for (Move* p = list; p < end; ++p) {
      int r = try_move(*p, false, cut);
      if (r < 0) return 0;
      if (r > 0) return cut;
    }
  }

  // 7. gainers
  if (qdepth >= -4 && eval >= alpha - (2 << (qdepth + 4))) {
    // The generator is asked for the missing gain plus 5: alpha 100 and eval 80 require 25. The
    // margin is narrow, 32 at qdepth 0 and 2 at -4.
    end = gen_gain_moves<White>(pos, list, alpha - eval + 5);
    for (Move* p = list; p < end; ++p) {
      int r = try_move(*p, true, cut);
      if (r < 0) return 0;
      if (r > 0) return cut;
    }
  }

  // 8.
  if (best_move != 0)
    store_exact(pos, key, best_move, 1, best, ExactPV);
  else
    store_upper(pos, key, 1, best, 0);
  return best;
}

// ---- QuiescePVCheck: open window, in check ----

template <bool White>
int QuiescePVCheck(Position& pos, int alpha, int beta, int qdepth) {
  using S = Side<White>;
  PlyState* st = pos.cur;
  if (pos.height >= MaxSearchHeight) return st->eval;

  // 1.
  if (int v; ends_at_entry<White, true>(pos, &v)) return v;
  if (beta < -ValueMate) return -ValueMate;
  if (alpha > ValueMate) return ValueMate;

  const u64 key = st->key;
  Move hash_move = 0;
  {
    int v;
    if (probe_quiesce_pv<true>(pos, key, alpha, beta, &hash_move, &v)) return v;
  }

  // 2. best value and targets
  const int eval = st->eval;
  Bitboard targets = pos.bitboards[S::Their];
  // The floor is measured against alpha, since a value must pass alpha to matter in an open
  // window.
  int best = in_check_floor<White>(pos, eval, alpha, &targets);

  // 3. every evasion, hash move first
  Move list[256];
  Move* end = gen_evasions<White>(pos, list, evasion_mask<White>(pos, targets));
  mark_hash_move(list, end, hash_move, 0xFFF00000u);
  // The count is taken before legality is known, so an illegal second evasion still costs a unit.
  const int child_qdepth = end - list > 1 ? qdepth - 1 : qdepth;
  Move best_move = 0;
  for (int i = 0; list[i] != 0; ++i) {
    Move m = select_largest(list, i);
    PlyState* c = make_legal<White>(pos, m, EvalNoLow, EvalNoHigh, qdepth);
    // Illegal evasions leave best at its floor, which is the mated score if the evaluation was
    // close to alpha or no pieces are left.
    if (c == nullptr) continue;
    int v;
    if (c->eval_complete)
      v = -c->eval;
    else if (S::their_checkers(c))
      v = -QuiescePVCheck<!White>(pos, -beta, -alpha, child_qdepth);
    else
      v = -QuiescePV<!White>(pos, -beta, -alpha, child_qdepth);
    unmake_side<White>(pos, m);
    if (stopped(pos)) return 0;
    if (v > best) {
      if (v > alpha) {
        // Each rise of alpha is stored as a lower bound right away; if no cutoff follows, the
        // exact store at the end covers the last of these moves.
        store_lower(pos, key, m, 1, v, 0);
        if (v >= beta) return v;
        alpha = v;
        best_move = m;
      }
      best = v;
    }
  }

  // 4.
  if (best_move != 0)
    store_exact(pos, key, best_move, 1, best, ExactPV);
  else
    store_upper(pos, key, 1, best, 0);
  return best;
}

// Callers in other sources see only declarations, so both colours of each search are instantiated
// here; the local helpers follow from their use.
template int Quiesce<true>(Position&, int, int);
template int Quiesce<false>(Position&, int, int);
template int QuiesceCheck<true>(Position&, int, int);
template int QuiesceCheck<false>(Position&, int, int);
template int QuiescePV<true>(Position&, int, int, int);
template int QuiescePV<false>(Position&, int, int, int);
template int QuiescePVCheck<true>(Position&, int, int, int);
template int QuiescePVCheck<false>(Position&, int, int, int);

}  // namespace vornath
