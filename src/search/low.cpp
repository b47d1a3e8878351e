// Low-depth zero-window search (2..9 half plies): static cutoff, a null move
// verified by quiescence, captures-and-checks modes far below the bound.
#include "search/order.h"
#include "search/steps.h"

namespace vornath {

// ---- SearchLow: not in check ----

template <bool White>
int SearchLow(Position& pos, int beta, int depth) {
  using S = Side<White>;
  // Plies are counted in halves of a move pair's depth step: a quiet move costs 2 and a checking
  // move 1, until quiescence takes over.
  PlyState* st = pos.cur;
  if (pos.height >= MaxSearchHeight) return st->eval;

  // 1. entry checks
  if (beta < -ZeroWindowBound) return -ZeroWindowBound;
  if (beta > ZeroWindowBound) return ZeroWindowBound;
  (st + 1)->move = 0;
  if (int v; ends_at_entry<White, false>(pos, &v)) return v;

  // 2. probe: origin flags and age do not matter here
  const u64 key = st->key;
  Move hash_move = 0;
  {
    int v;
    if (probe_shallow<false, true, true>(pos, key, beta, depth, &hash_move, &v)) return v;
  }

  // 3. static cutoff
  const int eval = st->eval;
  // The margin grows with depth. At depth 4 it is 110, so eval 130 returns at once against beta
  // 20.
  if (eval - 10 * depth - 70 >= beta && beta >= -10000) return eval;

  // 4.
  int best = beta - 1 < eval ? beta - 1 : eval;

  // 5. null move, verified by quiescence
  if (eval >= beta && (st->material_flags & S::NullBit)) {
    const int null_depth = depth - null_reduction(eval, beta);
    make_null<White>(pos);
    int r = null_depth > 1 ? SearchLow<!White>(pos, 1 - beta, null_depth)
                           : Quiesce<!White>(pos, 1 - beta, 0);
    unmake_null(pos);
    if (stopped(pos)) return 0;
    int v = -r;
    if (VerifyNullMove && v >= beta) {
      const u8 flags = st->material_flags;
      // The low two flag bits are off while quiescence verifies, and are put back before the stop
      // test so that an early return leaves the state intact.
      st->material_flags = u8(flags & ~3);
      v = Quiesce<White>(pos, beta, 0);
      st->material_flags = flags;
      if (stopped(pos)) return 0;
    }
    if (v >= beta) {
      // This entry carries no move, so it is written only when the probe found none.
      if (hash_move == 0) store_lower(pos, key, 0, depth, v, 0);
      return v;
    }
  }

  // 6. mode and targets
  Picker picker;
  Bitboard targets = pos.bitboards[S::Their];
  int start = 0;
  // At depth 3 with eval 0, this mode starts at beta 75; pawns leave the targets at 171, minor
  // pieces at 496 and rooks at 696. `best` rises for what is left out, because the node's upper
  // bound must allow for captures it never tries. At depth 2 the thresholds are 139, 464 and 664
  // against sums of at most 125, 425 and 625, so `best` stays below `beta`.
  if (eval + 8 * depth + 50 < beta) {
    start = 7;
    if (beta >= eval + 32 * depth + 75) {
      targets &= ~pos.bitboards[S::TheirPawn];
      if (S::our_attacks(st) & pos.bitboards[S::TheirPawn]) best += 125;
    }
    if (depth <= 3 && beta >= eval + 32 * depth + 400) {
      targets &= ~(pos.bitboards[S::TheirKnight] | pos.bitboards[S::TheirLightBishop] |
                   pos.bitboards[S::TheirDarkBishop]);
      best += 300;
      if (beta >= eval + 32 * depth + 600) {
        targets &= ~pos.bitboards[S::TheirRook];
        best += 200;
      }
    }
    start_picker(picker, 7, hash_move, targets);
  } else if (depth <= 3 && eval + 4 * depth < beta) {
    // At depth 3 with eval 0 this covers beta 13 to 74, between the full node and the mode above.
    start = 12;
    start_picker(picker, 12, hash_move, 0, beta + 4 * depth - eval + 5);
  } else {
    start_picker(picker, 0, hash_move);
  }

  // 7.-8. move loop; i counts the moves tried, skipped and pruned
  const Bitboard xray = S::our_xray(st);
  const bool pieces = S::has_pieces(pos);
  int i = 0;
  Move m;
  while ((m = next_move<White>(pos, picker)) != 0) {
    // a. reverse-move skip
    if (beta > 0 && reverse_move(pos, m)) {
      if (best < 0) best = 0;
      i++;
      continue;
    }
    const int from = move_from(m);
    const bool from_xray = (xray & square_bb(from)) != 0;
    // b. gain pruning of late ordinary moves
    if (i >= depth && picker.phase == 5 && kind_plain_or_castle(m) && !check_marked(m) &&
        !from_xray && pieces && eval + 2 * depth + gain_of(pos, m) < beta + 2 * i + 40) {
      // The later the move, the more it must gain. At depth 4 with `i` 6, eval 0 and beta 20 the
      // test is 8 + gain < 72, so gains under 64 are dropped.
      i++;
      continue;
    }
    // c. exchange filter
    const bool is_hash = hash_move != 0 && same_move(m, hash_move);
    const int piece = pos.board[from];
    const bool captures = pos.board[move_to(m)] != Empty;
    // The exchange test stands last, so it runs only for moves that no cheaper condition lets
    // through. Up to depth 5 a capture must also pass `capture_class` to skip it.
    if (!(piece == S::King || (captures && (depth > 5 || capture_class(m))) || from_xray ||
          move_kind(m) == KindEnPassant || is_hash || see_ok<White>(pos, m))) {
      i++;
      continue;
    }
    // d. make
    make_side<White>(pos, m);
    evaluate_child(pos, beta - 150, beta + 150, m, depth);
    PlyState* c = pos.cur;
    const bool gives_check = S::their_checkers(c) != 0;
    // Legality is known only after the make. These moves leave `i` alone, so a node with no legal
    // move still ends with 0 and is seen as stalemate.
    if (S::our_checkers(c) || (picker.phase == 16 && gives_check)) {
      unmake_side<White>(pos, m);
      continue;
    }
    // e.-f. value
    int v;
    if (c->eval_complete) {
      v = -c->eval;
    } else if (gives_check) {
      v = -SearchLowCheck<!White>(pos, 1 - beta, depth - 1);
    } else if (i >= depth && 2 * depth - c->eval < beta + i) {
      // The child's eval is from the other side, so its sign is turned. At depth 4 with `i` 6 and
      // beta 20, the move goes when its score for us is under 18.
      unmake_side<White>(pos, m);
      i++;
      continue;
    } else {
      // Depth 3 drops straight into quiescence, while depth 4 still gets a search of depth 2.
      v = depth - 2 <= 1 ? -Quiesce<!White>(pos, 1 - beta, 0)
                         : -SearchLow<!White>(pos, 1 - beta, depth - 2);
    }
    // g.
    {
      int result;
      if (zero_window_after<White, false>(pos, m, v, beta, depth, eval, key, i, &result))
        return result;
    }
    if (v > best) best = v;
  }

  // 9. no move at all in a full node: stalemate
  if (i == 0 && start == 0) return 0;
  // In the reduced modes `i` may be 0 without stalemate, so `best` is kept as the bound.
  store_upper(pos, key, depth, best, 0);
  return best;
}

// ---- SearchLowCheck: in check ----

template <bool White>
int SearchLowCheck(Position& pos, int beta, int depth) {
  using S = Side<White>;
  PlyState* st = pos.cur;
  if (pos.height >= MaxSearchHeight) return st->eval;

  // 1. entry checks (the hash-move slot is left alone here)
  if (beta < -ZeroWindowBound) return -ZeroWindowBound;
  if (beta > ZeroWindowBound) return ZeroWindowBound;
  if (int v; ends_at_entry<White, true>(pos, &v)) return v;

  // 2. probe
  const u64 key = st->key;
  Move hash_move = 0;
  {
    int v;
    if (probe_shallow<true, false>(pos, key, beta, depth, &hash_move, &v)) return v;
  }
  // Castling can't answer a check, and a table move that doesn't fit this position must not be
  // played.
  if (hash_move != 0 &&
      (move_kind(hash_move) == KindCastle || !is_pseudo_legal<White>(pos, hash_move)))
    hash_move = 0;

  // 3. hash move first, then the ordered evasions
  int best = mated_score(pos.height);
  const int extra = ExtraExtendInCheck ? 1 : 0;
  int pruned = 0;
  EvasionStream moves;
  start_evasions(moves, hash_move);
  Move m;
  while ((m = next_evasion<White>(pos, moves, EvasionKeys::HalfHistory)) != 0) {
    const bool is_hash = hash_move != 0 && same_move(m, hash_move);
    // a. reverse-move skip
    if (beta > 0 && reverse_move(pos, m)) {
      // Raising `best` to 0 also keeps the node from reporting mate when such a move exists.
      if (best < 0) best = 0;
      continue;
    }
    // b. interpositions and pushes must not lose material
    if ((m & CheckFlag) && !(beta <= -DecisiveValue || is_hash || see_ok<White>(pos, m))) {
      // Counted because the move may be legal: the end of the node must know that not all evasions
      // were tried.
      pruned++;
      continue;
    }
    // c. make
    PlyState* c = make_legal<White>(pos, m, beta - 150, beta + 150, depth);
    if (c == nullptr) continue;
    int v;
    if (c->eval_complete) {
      v = -c->eval;
    } else if (S::their_checkers(c)) {
      // d.
      v = -SearchLowCheck<!White>(pos, 1 - beta, depth + extra - 1);
    } else {
      // e.
      const int d = depth + extra - 2;
      // With `extra` 0, depth 3 leaves 1 and goes to quiescence; with `extra` 1 it leaves 2 and is
      // searched.
      v = d > 1 ? -SearchLow<!White>(pos, 1 - beta, d) : -Quiesce<!White>(pos, 1 - beta, 0);
    }
    // f.
    unmake_side<White>(pos, m);
    if (stopped(pos)) return 0;
    if (v > best) {
      if (v >= beta) {
        // Replies to check can arrive with depth below 1, so the stored depth is held at 1 or
        // more.
        store_lower(pos, key, m, depth > 1 ? depth : 1, v, 0);
        return v;
      }
      best = v;
    }
  }

  // 5. never claim a mate when evasions were pruned
  const int result = best < -DecisiveValue && pruned > 0 ? beta - 1 : best;
  store_upper(pos, key, depth > 1 ? depth : 1, result, 0);
  return result;
}

template int SearchLow<true>(Position&, int, int);
template int SearchLow<false>(Position&, int, int);
template int SearchLowCheck<true>(Position&, int, int);
template int SearchLowCheck<false>(Position&, int, int);

}  // namespace vornath
