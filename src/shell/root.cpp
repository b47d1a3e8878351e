#include "shell/root.h"

#include <algorithm>
#include <cstring>

#include "base/print.h"
#include "board/make.h"
#include "board/movetext.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "search/search.h"
#include "search/tt.h"
#include "shell/driver.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/report.h"
#include "smp/threads.h"

namespace vornath {

namespace {

template <bool White>
void make_side(Position& pos, Move m) {
  if constexpr (White)
    make_white(pos, m);
  else
    make_black(pos, m);
}
template <bool White>
void unmake_side(Position& pos, Move m) {
  if constexpr (White)
    unmake_white(pos, m);
  else
    unmake_black(pos, m);
}

i64 elapsed() { return tick() - StartTime; }

bool halted(const Position& pos) { return HaltWorkers || load_relaxed(pos.stop); }

// The child of a root move, made and evaluated.
struct Child {
  bool gives_check;
  int ext;        // half-plies
  bool complete;  // the evaluation is definite
  int value;      // its value for the root side
};

template <bool White>
Child prepare(Position& pos, Move m, int depth) {
  // 1. make and evaluate
  bool pawn = kind_of(pos.board[move_from(m)]) == WP;
  make_side<White>(pos, m);
  evaluate(pos, EvalNoLow, EvalNoHigh, u16(m), depth);
  const PlyState& c = *pos.cur;
  Child child;
  // 2. the side now to move is in check
  child.gives_check = (White ? c.black_checkers : c.white_checkers) != 0;
  // 3. captures, checks and free pawns on the far half of the board
  int to = move_to(m);
  bool free_pawn = false;
  if (pawn && (White ? to >= 24 : to <= 39))
    free_pawn = White ? !(PassedMaskWhite[to] & pos.bitboards[BP])
                      : !(PassedMaskBlack[to] & pos.bitboards[WP]);
  child.ext = (c.captured || child.gives_check || free_pawn) ? 1 : 0;
  // 4. a definite evaluation needs no search
  child.complete = c.eval_complete != 0;
  child.value = -c.eval;
  return child;
}

template <bool White>
void remake(Position& pos, Move m, int depth) {
  make_side<White>(pos, m);
  evaluate(pos, EvalNoLow, EvalNoHigh, u16(m), depth);
}

// Zero-window test of the child (its side to move is !White) against bound.
template <bool White>
int zero_window(Position& pos, int bound, int depth, bool in_check) {
  constexpr bool Them = !White;
  if (depth >= 10)
    return in_check ? SearchCUTCheck<Them>(pos, bound, depth) : SearchCUT<Them>(pos, bound, depth);
  return in_check ? SearchLowCheck<Them>(pos, bound, depth) : SearchLow<Them>(pos, bound, depth);
}

template <bool White>
int pv_search(Position& pos, int alpha, int beta, int depth, bool in_check) {
  return SearchPV<!White>(pos, alpha, beta, depth, in_check);
}

void strip_keys() {
  for (RootMove* rm = RootMoveList; rm->move; ++rm) rm->move &= 0x7fff;
}

int list_size() {
  int n = 0;
  while (RootMoveList[n].move) ++n;
  return n;
}

// Stable insertion sort of list entries [first, last) by a key, largest first.
template <typename Key>
void sort_list(int first, int last, Key key) {
  for (int i = first + 1; i < last; ++i) {
    RootMove x = RootMoveList[i];
    int j = i;
    for (; j > first && key(RootMoveList[j - 1]) < key(x); --j)
      RootMoveList[j] = RootMoveList[j - 1];
    RootMoveList[j] = x;
  }
}

void print_currmove(Move m, int number) {
  char text[8];
  print("info currmove %s currmovenumber %d\n", move_to_text(m, text), number);
}

bool search_moves_in_force() { return AnalysisMode && SearchMovesGiven; }

// The game search reduces the zero-window test of late quiet root moves.
int root_reduction(const Child& c, int count, int depth) {
  return c.ext == 0 && count >= 3 && depth >= 10 ? (count < 6 ? 1 : 2) : 0;
}

// A ladder of cheap PV tests at dd - 12, dd - 8, ... dd before committing
// to the full depth: true when every one beats `bound`.
template <bool White>
bool ladder_holds(Position& pos, int bound, int dd, bool gives_check) {
  for (int w = dd - 12; w <= dd; w += 4)
    if (-pv_search<White>(pos, -bound - 1, -bound, w, gives_check) <= bound) return false;
  return true;
}

// A root move after the first: a zero-window test against alpha (in
// analysis a ladder of cheap PV tests first), and the re-searches of a fail
// high. `main` marks the main search, whose fail highs set the time flags.
template <bool White, bool Game>
int later_root_move(Position& pos, const Child& c, int alpha, int beta, int dd, int research,
                    bool main) {
  if (!Game && AnalysisMode && dd >= 16 && ladder_holds<White>(pos, alpha, dd, c.gives_check))
    return -pv_search<White>(pos, -beta, -alpha, dd, c.gives_check);
  int v = -zero_window<White>(pos, -alpha, dd, c.gives_check);
  if (v > alpha) {
    if (Game && main) {
      BattleMove = true;
      EasyMove = false;
    }
    v = -pv_search<White>(pos, -alpha - 1, -alpha, research, c.gives_check);
    if (v > alpha) v = -pv_search<White>(pos, -beta, -alpha, research, c.gives_check);
  }
  return v;
}

// What the main search is doing at the root, for the helpers that search the
// moves it has not reached yet (under IdleLock, but for the atomics).
struct IdleRound {
  Move moves[RootMoveListSize];
  int count = 0;
  int depth = 0;
  int beta = 0;
  bool game = false;
  u32 seq = 0;
};
Lock IdleLock;
IdleRound IdleShared;
std::atomic<u32> IdleSeq{0};
std::atomic<int> IdleAlpha{0};  // the main search's alpha at the root
// What each move of the round is to the helpers (IdleClaimState). A move
// whose helper a split took back is free again: its search goes on from
// what the hash kept, and no move the main search will need is dropped.
std::atomic<u8> IdleClaim[RootMoveListSize];

}  // namespace

void publish_idle_round(int depth, int alpha, int beta, bool game) {
  if (ThreadCount < 2) return;
  lock_enter(IdleLock);
  int n = 0;
  for (; RootMoveList[n].move; ++n) IdleShared.moves[n] = Move(RootMoveList[n].move & 0x7fff);
  IdleShared.count = n;
  IdleShared.depth = depth;
  IdleShared.beta = beta;
  IdleShared.game = game;
  IdleShared.seq = IdleSeq.load(std::memory_order_relaxed) + 1;
  IdleAlpha.store(alpha, std::memory_order_relaxed);
  IdleClaim[0].store(ClaimMain, std::memory_order_relaxed);
  for (int i = 1; i < n; ++i) IdleClaim[i].store(ClaimFree, std::memory_order_relaxed);
  IdleSeq.store(IdleShared.seq, std::memory_order_release);
  lock_leave(IdleLock);
}

namespace {

// The one-line root search of game and analysis (no multi-PV).
template <bool White, bool Game>
int single_root_search(Position& pos, int alpha, int beta, int depth) {
  // 1.
  beta = std::min(beta, 30000);
  alpha = std::max(alpha, -30000);
  const int alpha0 = alpha;
  if (OutputStarted) print("info depth %d\n", depth / 2);
  strip_keys();
  int best = -32750, count = 0;
  const u64 key = pos.cur->key;
  const int generation = pos.cur->tt_age;
  publish_idle_round(depth, alpha, beta, Game);
  // 2.
  for (RootMove* rm = RootMoveList; rm->move; ++rm) {
    const Move m = rm->move;
    main_reaches_idle_move(int(rm - RootMoveList));
    const u64 before = total_nodes();
    Child c = prepare<White>(pos, m, depth);
    int r = root_reduction(c, count, depth);
    int dd = depth + c.ext - 2 - (Game ? r : 0);
    int research = dd + r;  // re-searches of a fail high
    if (OutputStarted && (Game ? SendCurrmove && depth >= 22 : AnalysisMode && depth >= 24))
      print_currmove(m, count + 1);
    int v;
    if (c.complete) {
      v = c.value;
    } else if (best == -32750 || depth <= 2) {
      v = -pv_search<White>(pos, -beta, -alpha, dd, c.gives_check);
    } else {
      v = later_root_move<White, Game>(pos, c, alpha, beta, dd, research, true);
      v = std::max(v, alpha);
    }
    unmake_side<White>(pos, m);
    ++count;
    if (load_relaxed(pos.stop)) return 0;
    rm->score = v > alpha ? v : alpha0;
    rm->nodes = total_nodes() - before;
    if (v > best) {
      best = v;
      if (v > alpha) {
        HashStoreLower(key, m, depth, v, LowerFromPV, pos.height, generation);
        RootBestMove = m;
        RootScore = v;
        RootDepth = depth;
        if (alpha < v && v < beta) pv_info_line(pos, elapsed(), alpha0, v, beta);
        if (Game) {
          if (v < PreviousIterationScore - 25) {
            BadMove = true;
            EasyMove = false;
          } else {
            BadMove = false;
          }
        }
      }
    }
    if (v > alpha) {
      alpha = v;
      IdleAlpha.store(alpha, std::memory_order_relaxed);
    }
    if (v >= beta) break;
  }
  // 3. next iteration's order: best first, the rest by effort
  int n = list_size();
  sort_list(0, n, [](const RootMove& x) { return x.score; });
  sort_list(1, n, [](const RootMove& x) { return x.nodes; });
  // 4.
  RootDepth = depth;
  if (best > alpha0) {
    if (best < beta && (Game || !search_moves_in_force()))
      HashStoreExact(key, RootBestMove, depth, best, ExactPV, pos.height, generation);
  } else if (Game || !search_moves_in_force()) {
    HashStoreUpper(key, depth, alpha0, UpperFromPV, pos.height, generation);
  }
  // 5.
  pv_info_line(pos, elapsed(), alpha0, best, beta);
  return best;
}

int table_find(Move m) {
  for (int i = 0; i < MultiPvTableSize && MultiPvTable[i].move; ++i)
    if (same_move(MultiPvTable[i].move, m)) return i;
  return -1;
}

int table_free_slot() {
  for (int i = 0; i < MultiPvTableSize - 1; ++i)
    if (!MultiPvTable[i].move) return i;
  return MultiPvTableSize - 2;
}

RootMove IdleMoves[RootMoveListSize];  // ended by a 0 move

// Root move i of the main search's round, searched as the main search will
// search it, so that it finds the result in the hash when it gets there.
template <bool White>
void idle_root_move(Position& pos, const IdleRound& round, int i, int alpha) {
  const Move m = round.moves[i];
  Child c = prepare<White>(pos, m, round.depth);
  if (!c.complete) {
    const int r = root_reduction(c, i, round.depth);
    const int dd = round.depth + c.ext - 2 - (round.game ? r : 0);
    if (round.game)
      later_root_move<White, true>(pos, c, alpha, round.beta, dd, dd + r, false);
    else
      later_root_move<White, false>(pos, c, alpha, round.beta, dd, dd + r, false);
  }
  unmake_side<White>(pos, m);
}

// One iteration of a helper's own search of the root: no report, no root
// entry; what counts is what it leaves in the shared tables. The main
// search's best move goes first; the others start at a place of the
// thread's own, so that helpers at one depth spread over the moves.
// `seq`: the round the thread has seen; a new one ends the iteration, since
// the main search's moves come first.
template <bool White>
void idle_iteration(Position& pos, int depth, int t, u32 seq) {
  Move order[RootMoveListSize];
  int n = 0;
  const Move lead = Move(RootBestMove.load(std::memory_order_relaxed) & 0x7fff);
  int count = 0;
  while (IdleMoves[count].move) ++count;
  for (int i = 0; i < count; ++i)
    if (same_move(IdleMoves[i].move, lead)) order[n++] = lead;
  for (int i = 0; i < count; ++i) {
    const Move m = Move(IdleMoves[(i + t) % count].move);
    if (!same_move(m, lead)) order[n++] = m;
  }
  int alpha = -30000;
  constexpr int beta = 30000;
  for (int i = 0; i < n; ++i) {
    const Move m = order[i];
    Child c = prepare<White>(pos, m, depth);
    const int dd = depth + c.ext - 2;
    int v = c.value;
    if (!c.complete) {
      if (i == 0) {
        v = -pv_search<White>(pos, -beta, -alpha, dd, c.gives_check);
      } else {
        v = -zero_window<White>(pos, -alpha, dd, c.gives_check);
        if (v > alpha && !load_relaxed(pos.stop))
          v = -pv_search<White>(pos, -beta, -alpha, dd, c.gives_check);
      }
    }
    unmake_side<White>(pos, m);
    if (load_relaxed(pos.stop) || IdleSeq.load(std::memory_order_relaxed) != seq) return;
    alpha = std::max(alpha, v);
  }
}

}  // namespace

template <bool White>
int game_root_search(Position& pos, int alpha, int beta, int depth) {
  MultiPvSearch = false;
  return single_root_search<White, true>(pos, alpha, beta, depth);
}

template <bool White>
int analysis_root_search(Position& pos, int alpha, int beta, int depth) {
  if (MultiPV != 1) return multipv_root_search<White>(pos, depth);
  MultiPvSearch = false;
  return single_root_search<White, false>(pos, alpha, beta, depth);
}

template <bool White>
int multipv_root_search(Position& pos, int d) {
  const int lines = MultiPV;
  MultiPvSearch = true;
  // 1.
  if (d < 14) std::memset(MultiPvTable, 0, sizeof MultiPvTable);
  if (OutputStarted) print("info depth %d\n", d / 2);
  strip_keys();
  int tau = -30000;  // the bar a move must beat
  int c = 0;         // lines found in this iteration
  const u64 key = pos.cur->key;
  const int generation = pos.cur->tt_age;
  // 2.
  for (RootMove* rm = RootMoveList; rm->move; ++rm) {
    const Move m = rm->move;
    const u64 before = total_nodes();
    int prev = table_find(m);
    int centre = 0, delta = 30000;
    if (prev >= 0 && MultiPvTable[prev].score != -32750) {
      centre = MultiPvTable[prev].score;
      delta = 8;
    }
    int floor = c >= 1 ? MultiPvTable[0].score - MultiCentiPawnPV : -32750;
    Child ch = prepare<White>(pos, m, d);
    int dd = d + ch.ext - 2;
    if (OutputStarted && AnalysisMode && d >= 24) print_currmove(m, int(rm - RootMoveList) + 1);
    int v = 0;
    if (ch.complete) {
      v = ch.value;
    } else if (c < lines || d <= 2) {
      // The move still competes for a line: search it with its own window.
      for (;;) {
        int lo = std::max(centre - delta, floor), hi = centre + delta;
        v = -pv_search<White>(pos, -hi, -lo, dd, ch.gives_check);
        if (halted(pos) || (lo < v && v < hi) || (c != 0 && v <= floor)) break;
        int slot = table_find(m);
        if (slot < 0) slot = table_free_slot();
        MultiPvTable[slot] = MultiPvEntry{m, v, lo, hi, d};
        unmake_side<White>(pos, m);
        pv_info_line(pos, elapsed(), lo, v, hi);
        remake<White>(pos, m, d);
        centre += v >= hi ? delta / 2 : -(delta / 2);
        delta += delta / 2;
        if (centre + delta >= 25000 || centre - delta <= -25000) {
          centre = 0;
          delta = 30000;
        }
      }
    } else {
      // Enough lines: does the move beat the weakest of them?
      if (AnalysisMode && dd >= 16 && ladder_holds<White>(pos, tau, dd, ch.gives_check))
        v = tau + 1;  // beaten at every rung: searched in full below
      else
        v = -zero_window<White>(pos, -tau, dd, ch.gives_check);
      if (v > tau) {
        v = -pv_search<White>(pos, -tau - 1, -tau, dd, ch.gives_check);
        int step = 8;
        while (v > tau) {
          int hi = std::min(tau + step, 30000);
          v = -pv_search<White>(pos, -hi, -tau, dd, ch.gives_check);
          if (v < hi || halted(pos)) break;
          step += step / 2;
        }
      }
    }
    unmake_side<White>(pos, m);
    if (load_relaxed(pos.stop)) return 0;
    rm->nodes = total_nodes() - before;
    if (v > tau) {
      rm->score = v;
      if (c == 0 || v > MultiPvTable[0].score)
        HashStoreLower(key, m, d, v, LowerFromPV, pos.height, generation);
      // Insert the new line, keeping the table sorted (stable).
      int i = c++;
      while (i > 0 && MultiPvTable[i - 1].score < v) {
        MultiPvTable[i] = MultiPvTable[i - 1];
        --i;
      }
      MultiPvTable[i] = MultiPvEntry{m, v, -30000, 30000, d};
      tau = c < lines ? std::max(MultiPvTable[0].score - MultiCentiPawnPV, -30000)
                      : MultiPvTable[lines - 1].score;
      RootBestMove = MultiPvTable[0].move;
      RootScore = MultiPvTable[0].score;
      pv_info_line(pos, elapsed(), -30000, RootScore, 30000);
    } else {
      rm->score = tau;
    }
  }
  // 3. the table ends after this iteration's lines; the list follows it
  for (int i = c; i < MultiPvTableSize; ++i) MultiPvTable[i] = MultiPvEntry{};
  int n = list_size();
  for (int i = 0; i < c; ++i)
    for (int j = i; j < n; ++j)
      if (same_move(RootMoveList[j].move, MultiPvTable[i].move)) {
        std::swap(RootMoveList[i], RootMoveList[j]);
        break;
      }
  sort_list(c, n, [](const RootMove& x) { return x.nodes; });
  // 4.
  RootDepth = d;
  if (c == 0) return RootScore;
  if (!search_moves_in_force())
    HashStoreExact(key, MultiPvTable[0].move, d, MultiPvTable[0].score, ExactPV, pos.height,
                   generation);
  pv_info_line(pos, elapsed(), -30000, MultiPvTable[0].score, 30000);
  return MultiPvTable[0].score;
}

int claim_idle_move(int count) {
  for (int i = 1; i < count; ++i) {
    u8 free = ClaimFree;
    if (IdleClaim[i].load(std::memory_order_relaxed) == ClaimFree &&
        IdleClaim[i].compare_exchange_strong(free, ClaimHelper))
      return i;
  }
  return count;
}

void release_idle_move(int i, bool finished) {
  u8 mine = ClaimHelper;
  IdleClaim[i].compare_exchange_strong(mine, finished ? ClaimDone : ClaimFree);
}

void main_reaches_idle_move(int i) { IdleClaim[i].store(ClaimMain, std::memory_order_relaxed); }

void begin_idle_search() {
  // The last round was the previous search's, perhaps stopped with moves
  // still free: a helper must not make them on this root. No helper runs
  // now, and none can claim a settled move until the first round frees them.
  for (auto& c : IdleClaim) c.store(ClaimDone, std::memory_order_relaxed);
  if (UCI_LimitStrength) return;
  int n = 0;
  for (; RootMoveList[n].move; ++n) IdleMoves[n] = RootMove{RootMoveList[n].move & 0x7fff, 0, 0};
  IdleMoves[n].move = 0;
  IdleDepth.store(2, std::memory_order_relaxed);
  open_idle_search();
}

void idle_search(Position& pos, int t) {
  compute_attacks(pos);
  IdleRound round;
  // one or two iterations ahead of the main search, by the thread's parity
  const int ahead = t & 1 ? 4 : 2;
  for (int depth = 0; !load_relaxed(pos.stop);) {
    // first the moves of the main search's iteration that it has not reached
    if (IdleSeq.load(std::memory_order_acquire) != round.seq) {
      lock_enter(IdleLock);
      round = IdleShared;
      lock_leave(IdleLock);
    }
    const int i = round.seq ? claim_idle_move(round.count) : round.count;
    if (i < round.count && IdleSeq.load(std::memory_order_relaxed) != round.seq) {
      release_idle_move(i, false);  // taken from the next round's moves
      continue;
    }
    if (i < round.count) {
      const int alpha = IdleAlpha.load(std::memory_order_relaxed);
      if (pos.white_to_move)
        idle_root_move<true>(pos, round, i, alpha);
      else
        idle_root_move<false>(pos, round, i, alpha);
      // a claim of an older round is not this round's to settle
      if (IdleSeq.load(std::memory_order_relaxed) == round.seq)
        release_idle_move(i, !load_relaxed(pos.stop));
      continue;
    }
    depth = std::min(250, std::max(depth + 2, IdleDepth.load(std::memory_order_relaxed) + ahead));
    if (pos.white_to_move)
      idle_iteration<true>(pos, depth, t, round.seq);
    else
      idle_iteration<false>(pos, depth, t, round.seq);
  }
}

template int game_root_search<true>(Position&, int, int, int);
template int game_root_search<false>(Position&, int, int, int);
template int analysis_root_search<true>(Position&, int, int, int);
template int analysis_root_search<false>(Position&, int, int, int);
template int multipv_root_search<true>(Position&, int);
template int multipv_root_search<false>(Position&, int);

}  // namespace vornath
