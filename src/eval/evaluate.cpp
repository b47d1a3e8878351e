// The evaluation driver: material, cache, tablebase, pawn entry, pawn
// endings, lazy exit, full evaluation, final value and gain update.
#include "eval/evaluate.h"

#include <algorithm>
#include <cstdlib>

#include "base/settings.h"
#include "board/make.h"
#include "board/tables.h"
#include "eval/caches.h"
#include "eval/draw_rules.h"
#include "eval/eval_internal.h"
#include "eval/king_safety.h"
#include "eval/masks.h"
#include "eval/pawn_endings.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/tablebase_link.h"

namespace vornath {

namespace {

// Scores the position in the current PlyState, trying cheap answers before costly ones: cached
// value, tablebase, pawn ending, lazy estimate, then the full sum over pawns, pieces and king
// safety. Each route returns early and leaves eval from the side to move's view, while positional
// is kept from white's view without material. The next ply reads positional and eval_stage from
// its predecessor for its own lazy estimate and gain update, so plies must be evaluated in stack
// order. The Shared switch removes every shared cache and the lazy exit for the console command.
constexpr ScorePair S(int o, int e) { return score_pair(o, e); }

// What the root record's predecessor would hold: no positional score yet,
// no lazy chain.
const PlyState NoPreviousState{};

struct MaterialInfo {
  int value;  // white's view
  int scale;  // out of 128
};

// 1. Material entry, with the fallback for counts the table cannot index.
inline MaterialInfo material_entry(Position& pos, PlyState* st) {
  u32 mat = st->material;
  // Bit 31 asks for a recount. If both sides are within the table's piece limits the bit is
  // cleared in the record too, so the table serves; otherwise value and flags are worked out by
  // hand.
  if (mat & 0x80000000u) {
    const u64* bb = pos.bitboards;
    auto n = [&](int code) { return popcount(bb[code]); };
    bool regular = true;
    for (int side = 0; side <= 8; side += 8)
      regular = regular && n(side + WQ) <= 1 && n(side + WR) <= 2 && n(side + WBL) <= 1 &&
                n(side + WBD) <= 1 && n(side + WN) <= 2;
    if (regular) {
      mat &= 0x7fffffffu;
      st->material = mat;
    } else {
      int v = 975 * (n(WQ) - n(BQ)) + 500 * (n(WR) - n(BR)) + 100 * (n(WP) - n(BP)) +
              325 * (n(WBL) + n(WBD) + n(WN) - n(BBL) - n(BBD) - n(BN));
      if (bb[WBL] && bb[WBD]) v += 50;
      if (bb[BBL] && bb[BBD]) v -= 50;
      v = (v * MaterialWeighting) >> 10;
      // Bits 2 and 1 say that White or Black has a piece besides king and pawns; 0x20 and 0x40
      // that the side has at most bishops of one square colour. Bit 0x80 and the ending class bits
      // stay clear here, so the corner drive and the rook and queen ending terms do not apply.
      int flags = 0;
      if (bb[WN] | bb[WBL] | bb[WBD] | bb[WR] | bb[WQ]) flags |= 2;
      if (bb[BN] | bb[BBL] | bb[BBD] | bb[BR] | bb[BQ]) flags |= 1;
      if (!(bb[WN] | bb[WR] | bb[WQ]) && !(bb[WBL] && bb[WBD])) flags |= 0x20;
      if (!(bb[BN] | bb[BR] | bb[BQ]) && !(bb[BBL] && bb[BBD])) flags |= 0x40;
      st->material_flags = u8(flags);
      return {v, 128};
    }
  }
  // The low byte of the material word is the phase, so the index starts at bit 8. An entry packs a
  // signed 16-bit value, an 8-bit scale and 8 flag bits.
  const u32 e = MaterialTable[(mat >> 8) & 0x7FFFF];
  st->material_flags = u8(e >> 24);
  return {i16(e & 0xFFFF), int((e >> 16) & 0xFF)};
}

inline void store_eval_cache(u64 key, int value, int thread) {
  if (!EvalHashTable) return;
  // The cast through u16 keeps a negative value out of the key bits: -5 is stored as 0xFFFB and
  // read back through i16 as -5.
  store_relaxed(*eval_slot(key, thread), (key & EvalCacheKeyMask) | u16(i16(value)));
}

// 12. The largest recent positional change a quiet move of this piece
// between these squares brought its mover, decaying by one per miss.
inline void update_gain(Position& pos, const PlyState* prev, const PlyState* st, u16 move) {
  // A non-zero stage means the previous positional score was estimated or absent, so the
  // difference would say nothing about this move.
  if (!move || prev->eval_stage || st->captured) return;
  int g = prev->positional - st->positional;
  // Scores are white's view and the mover is the side not to move. If White's move lifts
  // positional from 10 to 34, g is -24 and becomes 24; a slot holding 30 then drops to 29.
  if (!pos.white_to_move) g = -g;
  i16& slot = gain_at(pos.thread_index, pos.board[move_to(move)], move & 0xFFF);
  const int old = load_relaxed(slot);
  store_relaxed(slot, i16(g >= old ? std::clamp(g, -32768, 32767) : old - 1));
}

// 10.3 Drive the lone king towards a corner the bishop controls.
inline int corner_distance(int king, bool light_bishop) {
  const int f = file_of(king), r = rank_of(king);
  auto cheb = [&](int c) { return std::max(std::abs(f - file_of(c)), std::abs(r - rank_of(c))); };
  // A white king on e4 against a dark bishop is 4 from both a1 and h8 and 3 from the edge, giving
  // 80 + 30 = 110; a king in the right corner gives 0.
  const int dc = light_bishop ? std::min(cheb(A8), cheb(H1)) : std::min(cheb(A1), cheb(H8));
  const int de = std::min({f, 7 - f, r, 7 - r});
  return 20 * dc + 10 * de;
}

inline int random_noise(int thread) {
  u64& s = EvalRandom[thread];
  s = s * 0x7913CC52088A6CFULL + 0x99F2E6BB0313CA0DULL;
  u32 x = u32(s >> 18);
  const int b = RandomBits;
  const u32 m = (1u << b) - 1;
  int noise = 0;
  // Each round uses RandomBits bits as magnitude and the next as sign. With 3 bits, binary 1101
  // gives +5.
  for (int i = 0; i < RandomCount; i++) {
    const u32 t = x >> b;
    noise += (t & 1) ? int(x & m) : -int(x & m);
    x = t >> 1;
  }
  return noise;
}

// Shared = false: the `eval` command's evaluation, which reads and writes no
// shared cache and skips the lazy exit.
template <bool Shared>
void evaluate_impl(Position& pos, i32 low, i32 high, u16 move, int depth) {
  PlyState* st = pos.cur;
  const PlyState* prev = st == pos.stack ? &NoPreviousState : st - 1;
  const bool wtm = pos.white_to_move != 0;
  const u64* bb = pos.bitboards;

  // 1. material
  st->eval_complete = 0;
  // Needed even on a cache hit, because the cache holds neither the material value nor the flags.
  const MaterialInfo mi = material_entry(pos, st);
  const int phase = st->material & 0xFF;

  // 2. evaluation cache
  if constexpr (Shared) {
    if (EvalHashTable) {
      const u64 e = load_relaxed(*eval_slot(st->key, pos.thread_index));
      if (!((st->key ^ e) & EvalCacheKeyMask)) {
        const int v = i16(e & 0xFFFF);
        st->eval_stage = 0;
        compute_attacks(pos);
        st->eval = v;
        st->positional = (wtm ? v : -v) - mi.value;
        update_gain(pos, prev, st, move);
        // Zero marks a tablebase draw here, since the other storing paths turn 0 into 1 first.
        if (v > 15000 || v < -15000 || v == 0) st->eval_complete = 1;
        return;
      }
    }
  }

  // 3. tablebase
  bool cacheable = true;
  // (at a fifty-move count of 100 the game is drawn unless this is mate,
  // which the search's own rule decides)
  if (load_relaxed(WdlLoaded) && load_relaxed(TablebaseUse) && depth >= WdlWeakProbeDepthHalfPly &&
      st->reversible < 100) {
    // A white pawn with a black pawn directly in front is left out, so each such blocked pair
    // counts as one man.
    const int men = popcount(bb[Occupied] ^ (bb[WP] & (bb[BP] >> 8)));
    if (men <= MaxWdlPieces) {
      compute_attacks(pos);
      int r = 0;
      const bool definite =
          depth < WdlDefiniteProbeDepthHalfPly && pos.height > WdlDefiniteProbeHeight;
      if (wdl_probe(pos, r, definite, false) && (r == 0 || !load_relaxed(WdlDrawsOnly))) {
        // Fewer men and a smaller height score higher: 5 men at height 10 give 21000 - 640 - 640 =
        // 19720 before material.
        const int v = 21000 - 128 * popcount(bb[Occupied]) - 64 * pos.height;
        st->eval = r == 0 ? 0 : (r > 0 ? v : -v) + (wtm ? mi.value : -mi.value);
        st->eval_stage = 1;
        st->positional = 0;
        if constexpr (Shared) store_eval_cache(st->key, st->eval, pos.thread_index);
        st->eval_complete = 1;
        return;
      }
      // The cache is consulted before the tablebase, so storing the full evaluation now would keep
      // later visits from probing again.
      cacheable = false;
    }
  }

  // 4. pawn entry
  PawnEntry pe;
  if constexpr (Shared) {
    // The complement can never equal pawn_key, so valid_pawns() recognises the miss and does the
    // pawn work only if a later step asks for it.
    if (!probe_pawn_entry(st->pawn_key, pe)) pe.key = ~st->pawn_key;
  } else {
    compute_pawn_entry(pos, pe);
  }
  auto valid_pawns = [&]() -> const PawnEntry& {
    if (pe.key != st->pawn_key) evaluate_pawns(pos, pe);
    return pe;
  };

  // 5. pawn endings
  if (phase == 0) {
    evaluate_pawn_ending(pos, mi.value, mi.scale, pe);
    // Stage 1 stops the next ply from deriving a gain from this zero positional score and widens
    // its lazy margin by 16.
    st->eval_stage = 1;
    st->positional = 0;
    if (st->eval == 0) st->eval = 1;
    if constexpr (Shared) store_eval_cache(st->key, st->eval, pos.thread_index);
    return;
  }

  // 6. lazy exit: the previous positional score plus the moved piece's
  // square change, when it lies far enough outside the window
  const int flags = st->material_flags;
  if constexpr (Shared) {
    // The estimate omits the corner drive and the draw rules, so positions where these may decide
    // the score go on to the full evaluation.
    bool lazy = !(flags & 0x80);
    if (lazy && (flags & 0x20) && valid_pawns().white_pawn_files <= 1) lazy = false;
    if (lazy && (flags & 0x40) && valid_pawns().black_pawn_files <= 1) lazy = false;
    if (lazy) {
      const int from = move_from(move), to = move_to(move);
      const int p = pos.board[to], c = st->captured;
      const ScorePair d = pst_at(p, to) - pst_at(p, from) - (c ? pst_at(c, to) : 0);
      const int w = prev->positional + interpolate(d, phase);
      const i64 l = i64(mi.value) + w;
      const i64 margin = 16 * i64(prev->eval_stage);
      // The window belongs to the side that just moved, so it is mirrored when White is to move.
      // With low 20, high 60 and stage 1, the exit needs l below -76 or above -4.
      const bool out = wtm ? (l < -i64(high) - margin || l > margin - i64(low))
                           : (l < i64(low) - margin || l > i64(high) + margin);
      if (out) {
        st->eval = int(wtm ? l : -l);
        // Each estimate built on another one adds 16 to the next margin, as the errors can add up.
        st->eval_stage = u8(prev->eval_stage + 1);
        st->positional = w;
        compute_attacks(pos);
        return;
      }
    }
  }

  // 7. full evaluation
  const PawnEntry& pawns = valid_pawns();
  EvalContext c{pos, st, pawns};
  c.occ = bb[Occupied];
  c.wpa = white_pawn_attacks(bb[WP]);
  c.bpa = black_pawn_attacks(bb[BP]);
  c.wz = KingAttacks[pos.white_king];
  c.bz = KingAttacks[pos.black_king];
  c.u = weighted(st->psq, StaticWeighting) + pawns.score;
  st->white_xray = 0;
  st->white_attacks = c.wpa;
  st->black_attacks = c.bpa;
  // A white pawn checks the black king from exactly the squares a black pawn on the king's square
  // would attack, hence the table of the opposite colour.
  st->black_checkers = bb[WP] & PawnAttacksBlack[pos.black_king];
  st->white_checkers = bb[BP] & PawnAttacksWhite[pos.white_king];
  // Pawns add one attack unit but no weight: alone they cause no danger, yet they raise the scale
  // applied to the pieces' weights.
  c.attack_on_black = (c.wpa & c.bz) ? 65536 : 0;
  c.attack_on_white = (c.bpa & c.wz) ? 65536 : 0;
  // Shifting the occupancy down puts the square ahead onto the pawn itself, so this counts blocked
  // white pawns.
  c.mob = -S(3, 10) * popcount(bb[WP] & (c.occ >> 8));

  // 8. pieces, white then black, then king safety
  piece_loops<true>(c);
  st->black_xray = 0;
  c.mob += S(3, 10) * popcount(bb[BP] & (c.occ << 8));
  piece_loops<false>(c);
  c.u += weighted(c.mob, MobilityWeighting);
  king_safety(c);

  // 9. passed pawns with pieces
  c.u += passed_pawn_terms(c);

  // 10. final value
  int p = (interpolate(c.u, phase) + mi.value) * mi.scale / 128;
  // Only the first 100 points shrink: p = 250 with draw_white = 32 becomes 250 - 50 = 200.
  if (p > 0)
    p -= std::min(p, 100) * pawns.draw_white / 64;
  else
    p += std::min(-p, 100) * pawns.draw_black / 64;
  if (flags & 0x80) {
    if (p <= 0)
      p += corner_distance(pos.white_king, bb[BBL] != 0);
    else
      p -= corner_distance(pos.black_king, bb[WBL] != 0);
  }
  // A counter beyond 114 would turn the sign over; such positions are drawn.
  if (st->reversible > 50) p = p * std::max(114 - int(st->reversible), 0) / 64;
  p = apply_draw_rules(pos, p);
  if (RandomCount > 0) p += random_noise(pos.thread_index);
  // Clears a side's piece flag when its pieces reach no square free of enemy attack. This must
  // follow king_safety, which adds the king zones to the attack sets.
  if (!(c.reach_white & ~st->black_attacks)) st->material_flags &= u8(~2);
  if (!(c.reach_black & ~st->white_attacks)) st->material_flags &= u8(~1);
  if (p == 0) p = 1;

  // 11. store
  st->eval = wtm ? p : -p;
  st->positional = p - mi.value;
  st->eval_stage = 0;
  if constexpr (Shared) {
    if (cacheable) store_eval_cache(st->key, st->eval, pos.thread_index);
    update_gain(pos, prev, st, move);
  }
}

}  // namespace

void evaluate(Position& pos, i32 low, i32 high, u16 move, int depth) {
  evaluate_impl<true>(pos, low, high, move, depth);
}

int evaluate_uncached(Position& pos) {
  const u64 saved[8] = {EvalRandom[0], EvalRandom[1], EvalRandom[2], EvalRandom[3],
                        EvalRandom[4], EvalRandom[5], EvalRandom[6], EvalRandom[7]};
  // Depth 255 is meant to pass the tablebase depth threshold, and the generators are put back
  // afterwards so that printing a score does not shift the search's noise.
  evaluate_impl<false>(pos, EvalNoLow, EvalNoHigh, 0, 255);
  for (int i = 0; i < 8; i++) EvalRandom[i] = saved[i];
  return pos.cur->eval;
}

}  // namespace vornath
