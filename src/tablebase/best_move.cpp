// The move the distance tables recommend, and the root answered from them
// before a search starts.
#include "base/print.h"
#include "base/settings.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "eval/evaluate.h"
#include "memory/hash_tables.h"
#include "tablebase/tablebase.h"

namespace vornath {

namespace {

// The root is evaluated under an altered key so that its cache entry is its own.
constexpr u64 RootEvalKeyMix = 0xFA73E65B089C41D2ULL;

// A line may go two plies deeper than the position asked about.
inline bool stack_room(const Position& pos) { return pos.cur + 3 < pos.stack + StackSize; }

struct TablebaseMove {
  Move move;
  int code;
  int flag;
};

bool find_best_move(Position& pos, TablebaseMove& best) {
  // 1.
  int c = 0;
  if (pos.cur->castling || !stack_room(pos) || !omni_probe(pos, c) || c == OmniMated) return false;

  // 2.
  Move list[MoveListSize];
  const bool white = pos.white_to_move;
  const bool in_check = white ? pos.cur->white_checkers : pos.cur->black_checkers;
  if (in_check)
    gen_evasions(pos, list, ~0ULL);
  else
    gen_ordinary(pos, gen_captures(pos, list, ~0ULL));
  int longest = 0, quickest = 255;
  bool found = false;
  // A lost position whose every defence meets a capture or a special reply
  // still resists: the longest such defence, when no quiet one is found.
  TablebaseMove fallback{};
  int fallback_longest = 0;

  // 3.
  for (const Move* p = list; *p; p++) {
    const Move m = move_id(*p);
    pos.key_count = 0;
    make(pos, m);
    pos.key_count = 1;
    compute_attacks(pos);
    if (white ? pos.cur->white_checkers : pos.cur->black_checkers) {
      unmake(pos, m);
      continue;
    }
    int k = 0;
    if (!omni_probe(pos, k)) {
      unmake(pos, m);
      return false;
    }
    const int captured = pos.cur->captured;
    const bool special = move_kind(m) != KindNormal;
    if (c >= OmniMated) {
      // lost: resist longest, preferring quiet moves met by quiet replies
      TablebaseMove reply;
      if (!find_best_move(pos, reply)) {
        unmake(pos, m);
        return false;
      }
      const bool quiet =
          !captured && !special && !reply.flag && move_kind(reply.move) == KindNormal;
      if (longest < reply.code && (quiet || c < 5)) {
        best = {m, reply.code, captured};
        longest = reply.code;
        found = true;
      } else if (fallback_longest < reply.code) {
        fallback = {m, reply.code, captured};
        fallback_longest = reply.code;
      }
    }
    unmake(pos, m);
    if (c == OmniDraw && k == OmniDraw) {
      best = {m, OmniDraw, 0};
      return true;
    }
    if (c == OmniWin && k >= OmniMated) {
      // won: a capture or special move converts at once, else mate quickest
      if (captured || special) {
        best = {m, k, 1};
        return true;
      }
      if (k < quickest) {
        best = {m, k, 0};
        quickest = k;
        found = true;
      }
    }
  }
  // 4.
  if (!found && fallback_longest > 0) {
    best = fallback;
    return true;
  }
  return found;
}

// Plies of the fifty-move rule that are left after `m` is played.
int fifty_plies_after(Position& pos, Move m) {
  pos.key_count = 0;
  make(pos, m);
  const int left = 100 - pos.cur->reversible;
  unmake(pos, m);
  return left;
}

}  // namespace

bool tb_best_move(Position& pos, Move& move, int& code, int& flag) {
  TablebaseMove best;
  if (!find_best_move(pos, best)) return false;
  move = best.move;
  code = best.code;
  flag = best.flag;
  return true;
}

namespace {

// 3.-4. of the root resolution: the distance tables' answer, printed.
bool answer_from_distances(Position& pos, Move& best_move) {
  if (!load_relaxed(OmniRegistered)) return false;
  const Bitboard* bb = pos.bitboards;
  if (popcount(bb[Occupied] ^ (bb[WP] & (bb[BP] >> 8))) > 6) return false;
  int c = 0;
  if (!omni_probe(pos, c)) return false;
  // The walk reuses the first repetition slot; the search needs the keys as they were.
  const u64 saved_count = pos.key_count, saved_key = pos.key_history[1];
  TablebaseMove best;
  const bool found = find_best_move(pos, best);
  // A distance is a mate only when it comes before the fifty-move rule can
  // be claimed (a mate on the hundredth ply still counts); the tables know
  // no counter, so a longer one is left to the search.
  bool certain = c == OmniDraw;
  if (found && c == OmniWin)
    certain = 2 * (best.code - OmniMated) <= fifty_plies_after(pos, best.move);
  else if (found && c >= OmniMated)
    certain = 2 * (c - OmniMated) <= 100 - pos.cur->reversible;
  pos.key_count = saved_count;
  pos.key_history[1] = saved_key;
  if (!found || !certain) return false;

  char text[8];
  move_to_text(best.move, text);
  const int hits = int(u32(pos.tb_hits));
  const int men = popcount(bb[Occupied]);
  // the tables know the result: the odds are certainties
  const char* wdl = !UCI_ShowWDL    ? ""
                    : c == OmniDraw ? " wdl 0 1000 0"
                    : c == OmniWin  ? " wdl 1000 0 0"
                                    : " wdl 0 0 1000";
  if (c == OmniDraw)
    print("info multipv 1 depth 0 score cp 0%s tbhits %d pv %s\n", wdl, hits, text);
  else if (c == OmniWin)
    print("info multipv 1 depth 0 score cp %d%s tbhits %d pv %s\n", 28000 - 1000 * men - best.code,
          wdl, hits, text);
  else if (c >= OmniMated)
    print("info multipv 1 depth 0 score cp %d%s tbhits %d pv %s\n", best.code + 1000 * men - 28000,
          wdl, hits, text);
  else
    return false;
  best_move = best.move;
  return true;
}

// The bitbases call the root won or lost.
bool root_decided(Position& pos) {
  if (!load_relaxed(WdlLoaded)) return false;
  const Bitboard* bb = pos.bitboards;
  if (popcount(bb[Occupied] ^ (bb[WP] & (bb[BP] >> 8))) > MaxWdlPieces) return false;
  int r = 0;
  return wdl_probe(pos, r, false, true) && r != 0;
}

}  // namespace

bool resolve_root(Position& pos, Move& best_move) {
  // 1. evaluate the root, probing the bitbases
  store_relaxed(TablebaseUse, u8(1));
  store_relaxed(WdlDrawsOnly, u8(0));
  PlyState* st = pos.cur;
  st->key ^= RootEvalKeyMix;
  evaluate(pos, EvalNoLow, EvalNoHigh, 0, 255);
  st->key ^= RootEvalKeyMix;
  const bool definite = st->eval_complete;

  // 3.-4.
  if (answer_from_distances(pos, best_move)) {
    // 2. a definite root needs no probes below it
    store_relaxed(TablebaseUse, u8(definite ? 0 : 1));
    return true;
  }
  // A root left to the search keeps its probes. Where the bitbases call it
  // won or lost, their verdict below tells no move from another, so the
  // search finds the way with its own evaluation and takes from the
  // bitbases only their draws; scores the evaluation cache kept from them
  // are dropped.
  if (root_decided(pos)) {
    store_relaxed(WdlDrawsOnly, u8(1));
    ClearEvalHash();
  }
  return false;
}

}  // namespace vornath
