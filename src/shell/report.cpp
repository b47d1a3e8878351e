#include "shell/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/print.h"
#include "board/make.h"
#include "board/movetext.h"
#include "board/validity.h"
#include "search/search.h"
#include "search/tt.h"
#include "shell/driver.h"
#include "shell/options.h"
#include "shell/root.h"
#include "shell/wdl.h"
#include "smp/threads.h"

namespace vornath {

namespace {

constexpr int PvMaxMoves = 250;
constexpr int PvTextSize = 2048;
constexpr int PvMaxKeys = 256;

bool king_attacked(const Position& pos, bool white) {
  return (white ? pos.cur->white_checkers : pos.cur->black_checkers) != 0;
}

bool pseudo_legal(const Position& pos, Move m) { return is_pseudo_legal(pos, m); }

// Is the current key among the earlier keys of the reversible stretch? The
// key history holds the game's positions before the root (in analysis only
// those met twice already) and the positions of the line walked so far.
bool repeats_game(const Position& pos) {
  const i64 top = i64(pos.key_count);
  const i64 from = std::max<i64>(0, top - pos.cur->reversible);
  for (i64 i = from; i < top; ++i)
    if (pos.key_history[i] == pos.cur->key) return true;
  return false;
}

// The line after `first`, walked through the PV hash and the main table;
// the position is restored before returning.
void build_pv(Position& pos, Move first, char* out) {
  u64 keys[PvMaxKeys];
  Move made[PvMaxMoves + 1];
  int nkeys = 0, nmade = 0;
  char* p = out;
  char text[8];
  p += std::sprintf(p, "%s ", move_to_text(first, text));
  keys[nkeys++] = pos.cur->key;
  make(pos, first);
  compute_attacks(pos);
  made[nmade++] = first;
  int count = 0;
  for (;;) {
    const u64 key = pos.cur->key;
    bool seen = false;
    for (int i = 0; i < nkeys; ++i) seen |= keys[i] == key;
    if (seen) break;  // a repetition would loop for ever
    // A position the game has met before since its last capture or pawn move
    // is a repetition too: the line ends there, as the search scored it.
    if (repeats_game(pos)) break;
    if (nkeys < PvMaxKeys) keys[nkeys++] = key;
    Move m = hash_walk_move(key);
    if (!m || !pseudo_legal(pos, m)) break;
    // At a hundred reversible plies the game is drawn: no move after that.
    if (++count > PvMaxMoves || pos.cur->reversible >= 100) break;
    // The key history and the stack must hold the walk.
    if (pos.key_count + 2 >= KeyHistorySize) break;
    bool white = pos.white_to_move;
    make(pos, m);
    compute_attacks(pos);
    // A stale entry may hold a move that leaves the king en prise.
    if (king_attacked(pos, white)) {
      unmake(pos, m);
      break;
    }
    made[nmade++] = m;
    p += std::sprintf(p, "%s ", move_to_text(m, text));
  }
  if (p > out) p[-1] = 0;
  while (nmade) {
    --nmade;
    unmake(pos, made[nmade]);
  }
}

// Pawns 1, minor pieces 3, rooks 5, queens 9, over both sides.
int material_left(const Position& pos) {
  constexpr int Worth[8] = {0, 1, 3, 0, 3, 3, 5, 9};  // by kind: P N K B B R Q
  int sum = 0;
  for (int code = 1; code < 16; ++code)
    if (code != 8) sum += Worth[code & 7] * popcount(pos.bitboards[code]);
  return sum;
}

void score_text(int s, char* out) {
  if (s > MateReport)
    std::sprintf(out, "mate %d", (30064 - s) / 128);
  else if (s < -MateReport)
    std::sprintf(out, "mate %d", (-s - 30000) / 128);
  else
    std::sprintf(out, "cp %d", RootTablebaseDraw ? 0 : s);
}

}  // namespace

void pv_info_line(Position& pos, i64 elapsed, int alpha, int score, int beta) {
  // 1. quiet until the output delay has passed
  if (elapsed < i64(OutputDelay) * 1000) return;
  OutputStarted = true;
  // 2.
  u64 nodes = total_nodes();
  u64 tbhits = total_tb_hits();
  i64 ms = elapsed / 1000;
  i64 nps = ms ? i64(nodes / u64(ms)) * 1000 : 0;
  // 3. one line from the arguments, or the table the multi-PV search keeps
  int lines = MultiPV;
  if (MultiPV == 1 || !MultiPvSearch) {
    MultiPvTable[0] = MultiPvEntry{RootBestMove, score, alpha, beta, RootDepth};
    lines = 1;
  }
  // 4.
  char tb[32] = "";
  if (tbhits) std::snprintf(tb, sizeof tb, " tbhits %llu", (unsigned long long)tbhits);
  for (int i = 0; i < lines && i < MultiPvTableSize && MultiPvTable[i].move; ++i) {
    const MultiPvEntry e = MultiPvTable[i];
    char pv[PvTextSize];
    build_pv(pos, e.move, pv);
    char st[32];
    score_text(e.score, st);
    char wdl[32];
    wdl_text(e.score, material_left(pos), RootTablebaseDraw, wdl, sizeof wdl);
    const char* bound = e.score <= e.alpha ? " upperbound" : e.score >= e.beta ? " lowerbound" : "";
    print("info multipv %d time %lld nodes %llu nps %lld%s score %s%s%s depth %d pv %s\n", i + 1,
          (long long)ms, (unsigned long long)nodes, (long long)nps, tb, st, wdl, bound, e.depth / 2,
          pv);
  }
}

void print_bestmove(Position& root) {
  // 1.
  const Move best = RootBestMove;
  if (!best) {
    print("bestmove 0000\n");  // the protocol's null move: no legal move at the root
    return;
  }
  // 2.
  make(root, best);
  compute_attacks(root);
  // 3.
  if (SendHash) print("hash %lld\n", (long long)root.cur->key);
  // 4. the expected reply, from the PV hash
  Move ponder = pv_hash_move(root.cur->key);
  // 5. or from a few short searches when we will ponder on it
  if (Ponder && !ponder) {
    const bool white = root.white_to_move;
    const bool in_check = king_attacked(root, white);
    for (int d = 2; d <= 10; d += 2) {
      if (white)
        SearchPV<true>(root, -32750, 32750, d, in_check);
      else
        SearchPV<false>(root, -32750, 32750, d, in_check);
    }
    ponder = root.cur[1].move;
  }
  // 6. it must be legal
  if (ponder) {
    const bool white = root.white_to_move;
    if (!pseudo_legal(root, ponder)) {
      ponder = 0;
    } else {
      const Move m = ponder;
      make(root, m);
      compute_attacks(root);
      if (king_attacked(root, white)) ponder = 0;
      unmake(root, m);
    }
  }
  // 7.
  unmake(root, best);
  // no ponder token at all when there is nothing to ponder on
  char b[8], q[8];
  if (ponder)
    print("bestmove %s ponder %s\n", move_to_text(best, b), move_to_text(ponder, q));
  else
    print("bestmove %s\n", move_to_text(best, b));
}

}  // namespace vornath
