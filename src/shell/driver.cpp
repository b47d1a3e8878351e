#include "shell/driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "board/validity.h"
#include "memory/hash_tables.h"
#include "platform/clock.h"
#include "search/search.h"
#include "search/tt.h"
#include "shell/commands.h"
#include "shell/flags.h"
#include "shell/go.h"
#include "shell/options.h"
#include "shell/report.h"
#include "shell/root.h"
#include "shell/strength.h"
#include "shell/tb_calls.h"
#include "shell/timer.h"
#include "smp/threads.h"

namespace vornath {

namespace {

// Is the king of side White attacked in the current record?
template <bool White>
bool checked(const Position& pos) {
  return (White ? pos.cur->white_checkers : pos.cur->black_checkers) != 0;
}

// 2. Keys of the reversible stretch, oldest first, for the repetition test.
void copy_repetition_keys(Position& root) {
  PlyState* cur = root.cur;
  if (cur->reversible > 110) return;
  PlyState* first = cur - cur->reversible;
  if (first < root.stack) first = root.stack;
  int count = 0;
  for (PlyState* r = first; r <= cur; ++r) root.key_history[count++] = r->key;
  root.key_count = u64(count - 1);
  if (!AnalysisMode) return;
  // In analysis only a position met twice already ends a line as a draw.
  for (int j = 0; j < count - 1; ++j) {
    bool again = false;
    for (int k = j + 2; k < count; k += 2)
      if (root.key_history[k] == root.key_history[j]) again = true;
    if (!again) root.key_history[j] = 0;
  }
  for (PlyState* r = first + 1; r <= cur; ++r) r->move = 0;
}

// 3. The current record becomes the first real one; the rest is cleared.
void rebase_stack(Position& root) {
  PlyState current = *root.cur;
  std::memset(static_cast<void*>(root.stack), 0, sizeof(PlyState) * StackSize);
  root.stack[1] = current;
  root.cur = root.stack + 1;
  root.height = 0;
}

constexpr int OrderValue[8] = {0, 1, 3, 0, 3, 3, 5, 9};  // by kind: P N K B B R Q

// Root move list: generated, filtered for legality (and by the tablebases
// when they know the root), ordered for the first iteration.
template <bool White, bool Game>
bool build_root_list(Position& pos) {
  // 1. candidate moves
  compute_attacks(pos);
  bool in_check = checked<White>(pos);
  Move list[MoveListSize];
  if (in_check) {
    gen_evasions<White>(pos, list, ~Bitboard(0));
  } else {
    Move* end = gen_captures<White>(pos, list, ~Bitboard(0));
    gen_ordinary<White>(pos, end);
  }
  // 2. hash move and exact entry of the root
  u64 key = pos.cur->key;
  HashEntry* bucket = hash_bucket(key);
  u32 hash_move = 0;
  int hash_depth = 0;
  bool have_exact = false;
  int exact_depth = 0, exact_score = 0;
  u32 exact_move = 0;
  for (int i = 0; i < BucketSize; ++i) {
    HashSlot s = hash_read(bucket[i]);
    if (s.check != hash_check(key)) continue;
    if (s.move && s.lower_depth && s.lower_depth > hash_depth) {
      hash_move = s.move;
      hash_depth = s.lower_depth;
    }
    if (Game && (s.flags & ExactPV)) {
      have_exact = true;
      exact_depth = s.lower_depth;
      exact_move = s.move;
      exact_score = s.upper_value;
    }
  }
  // 3. instant move: a deep exact entry whose move stands out from the rest
  if (Game && have_exact && exact_depth >= PreviousDepth - 6 && exact_move == hash_move &&
      exact_move && !Ponder && InstantMoveAllowed && PreviousDepth > 17 &&
      AllowInstantMoveFromHash && is_pseudo_legal<White>(pos, exact_move) && exact_score > -25000 &&
      exact_score < 25000) {
    InstantMoveAllowed = false;
    RootScore = exact_score;
    RootDepth = exact_depth;
    RootBestMove = exact_move;
    int bound = exact_score - 50;
    int v = in_check ? SearchExcludeCheck<White>(pos, bound, PreviousDepth - 6, exact_move)
                     : SearchExclude<White>(pos, bound, PreviousDepth - 6, exact_move);
    if (v < bound) return false;
  }
  // A normal search: the next one may play from the hash again, so instant
  // moves alternate and never follow each other.
  InstantMoveAllowed = true;
  // 4. the tablebases' verdict on the root
  RootTablebaseDraw = false;
  bool root_probed = false;
  int t = 0;
  if (WdlLoaded && popcount(pos.bitboards[Occupied]) <= MaxWdlPieces &&
      wdl_probe(pos, t, false, true)) {
    root_probed = true;
    if (t == 0) RootTablebaseDraw = true;
  }
  bool restricted = !Game && AnalysisMode && SearchMovesGiven;
  // 5. first pass: legality, the search-move list, the tablebase filter
  struct Candidate {
    Move move;
    bool probed;
    int value;
  };
  Candidate kept[256];
  int n = 0, legal = 0;
  for (Move* m = list; *m; ++m) {
    Move mv = move_id(*m);
    make(pos, mv);
    compute_attacks(pos);
    bool keep = !checked<White>(pos);
    legal += keep;
    bool probed = false;
    int v = 0;
    if (keep && restricted) {
      keep = false;
      for (const Move* s = SearchMoves; *s; ++s)
        if (same_move(*s, mv)) keep = true;
    } else if (keep && root_probed) {
      int child;
      if (wdl_probe(pos, child, false, true)) {
        probed = true;
        v = -child;
        if (t > 0) {
          keep = v > 0;
        } else if (t == 0) {
          keep = v >= 0;
          if (v > 0) t = 1;
        } else {
          if (v > 0)
            t = 1;
          else if (v == 0)
            t = 0;
        }
      }
    }
    unmake(pos, mv);
    if (keep) kept[n++] = {mv, probed, v};
  }
  // 6. second pass with the final verdict
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const Candidate& c = kept[i];
    bool keep =
        !c.probed || !root_probed || (t > 0 && c.value > 0) || (t == 0 && c.value >= 0) || t < 0;
    if (keep) RootMoveList[count++] = RootMove{c.move, 0, 0};
  }
  RootMoveList[count].move = 0;
  // 7. ordering keys: hash move, then captures by victim and attacker
  for (int i = 0; i < count; ++i) {
    u32 mv = RootMoveList[i].move;
    int from = move_from(mv), to = move_to(mv), kind = move_kind(mv);
    u32 key16 = 0;
    if (same_move(mv, hash_move)) {
      key16 = 0xFFFF;
    } else if (kind != KindCastle && (pos.board[to] || kind == KindEnPassant)) {
      int victim = kind == KindEnPassant ? 1 : OrderValue[kind_of(pos.board[to])];
      key16 = 0xFF00 + 16 * victim - OrderValue[kind_of(pos.board[from])];
    }
    RootMoveList[i].move = mv | (key16 << 16);
  }
  for (int i = 1; i < count; ++i) {
    RootMove x = RootMoveList[i];
    int j = i;
    for (; j > 0 && RootMoveList[j - 1].move < x.move; --j) RootMoveList[j] = RootMoveList[j - 1];
    RootMoveList[j] = x;
  }
  // 8. mated or stalemated
  if (count == 0) {
    RootScore = in_check ? -30000 : 0;
    RootBestMove = 0;
    RootDepth = 0;
    // GUIs show the result from a score: give one before the null move
    if (legal == 0)
      print(in_check ? "info depth 0 score mate 0%s\n" : "info depth 0 score cp 0%s\n",
            !UCI_ShowWDL ? ""
            : in_check   ? " wdl 0 0 1000"
                         : " wdl 0 1000 0");
    return false;
  }
  return true;
}

// One iteration at depth d inside an aspiration window around RootScore.
template <typename Search>
void aspiration(Search&& search, int d) {
  int delta = 8;
  int alpha = RootScore - 8, beta = RootScore + 8;
  if (alpha < -25000) alpha = -30000;
  if (beta > 25000) beta = 30000;
  for (;;) {
    int v = search(alpha, beta);
    if (HaltWorkers || (alpha < v && v < beta)) break;
    if (v <= alpha) {
      RootScore = alpha;
      alpha -= delta;
    }
    if (v >= beta) {
      RootScore = beta;
      beta += delta;
    }
    delta += delta / 2;
  }
}

template <bool White>
void game_deepening(Position& pos) {
  if (!build_root_list<White, true>(pos)) return;
  begin_idle_search();
  for (int d = 2; d <= 250; d += 2) {
    IdleDepth.store(d, std::memory_order_relaxed);
    // 1.
    BadMove = false;
    BattleMove = false;
    // 2., 3.
    auto search = [&](int a, int b) { return game_root_search<White>(pos, a, b, d); };
    int score = RootScore;
    if (d < 14 || score > 25000 || score < -25000) {
      search(-30000, 30000);
      if (d == 2) EasyMove = true;
    } else {
      aspiration(search, d);
    }
    // 4.
    PreviousIterationScore = RootScore.load();
    if (HaltWorkers) return;
    time_check(RootPosition, d / 2);
    if (HaltWorkers) return;
  }
}

template <bool White>
void analysis_deepening(Position& pos) {
  if (!build_root_list<White, false>(pos)) return;
  begin_idle_search();
  for (int d = 2; d <= 250; d += 2) {
    IdleDepth.store(d, std::memory_order_relaxed);
    auto search = [&](int a, int b) { return analysis_root_search<White>(pos, a, b, d); };
    int score = RootScore;
    if (d < 14 || score > 25000 || score < -25000 || MultiPV != 1)
      search(-30000, 30000);
    else
      aspiration(search, d);
    if (UCI_LimitStrength && !HaltWorkers) strength_iteration_done();
    PreviousIterationScore = RootScore.load();
    if (HaltWorkers) return;
    time_check(RootPosition, d / 2);
    if (HaltWorkers) return;
  }
}

// Reads commands on this thread until `done` holds (stop, ponderhit). The
// rest wait in the queue as during the search: a position or go now would
// change or re-enter the root whose move is still to be reported.
template <typename Done>
void hold_bestmove(Done&& done) {
  HoldingBestmove = true;
  while (!done()) read_held_input();
}

}  // namespace

void new_game(Position& root) {
  reset_game(root);
  PreviousDepth = 1000;
  InstantMoveAllowed = false;
  ClearHash();
  ClearPvHash();
  ClearPawnHash();
  ClearEvalHash();
  ClearWdlHash();
  tb_reset_counters();
}

void search_driver(Position& root) {
  // 1. search-wide values; the first search of a game finds clean stacks
  if (FreshGame) clear_search_stacks();
  SearchCount = FreshGame ? 0 : SearchCount + 1;
  FreshGame = false;
  SearchIdle = false;
  InputBlocked = false;
  StartTime = tick();
  CpuBase.store(process_cpu_time(), std::memory_order_relaxed);
  PonderHit = false;
  root.nodes = 0;
  root.tb_hits = 0;
  root.key_count = 0;
  RootScore = 0;
  RootDepth = 0;
  RootBestMove = 0;
  OutputStarted = false;
  // 2. repetition keys; 3. re-base the stack
  copy_repetition_keys(root);
  rebase_stack(root);
  // 4. generation of the transposition table
  if (FixedAgeAnalysis && AnalysisMode)
    HashAge = 0;
  else
    HashAge = u8(HashAge + 1);
  for (int i = 0; i < 256; ++i) root.stack[i].tt_age = HashAge;
  // 5. the tablebases may answer the root outright
  TablebaseUse = true;
  InputBlocked = true;
  MaxWdlPieces = tb_max_wdl_pieces();
  u32 tb_move = 0;
  if (resolve_root(root, tb_move)) {
    RootBestMove = tb_move;
  } else {
    // 6.
    InputBlocked = false;
    if (DO_PONDER && std::strcmp(LoadOnWeakProbe, "AllWays") != 0)
      tb_pause_loader();
    else
      tb_allow_loader();
    // 7.
    PreviousIterationScore = -30000;
    EasyMove = false;
    SearchRunning = true;
    BeginSearch(root);
    set_node_budget(NodeLimit);
    // A limited strength searches a few lines and picks one of them.
    const i32 lines = MultiPV;
    bool choose = false;
    if (UCI_LimitStrength) {
      const int wanted = strength_begin(!Infinite && !DO_PONDER);
      MultiPV = std::max<i32>(MultiPV, wanted);
      choose = wanted > 1;
    }
    // 8. a choice among lines needs the multi-PV root search of the analysis
    Position& pos = Pool[0][0];
    bool analysis = AnalysisMode || AlwaysAnalyze || choose;
    if (pos.white_to_move)
      analysis ? analysis_deepening<true>(pos) : game_deepening<true>(pos);
    else
      analysis ? analysis_deepening<false>(pos) : game_deepening<false>(pos);
    close_idle_search();
    // 9. timer off, final report
    InputBlocked = true;
    take_input_from_timer();
    set_node_budget(0);
    PreviousDepth = RootDepth;
    SearchRunning = false;
    pv_info_line(pos, tick() - StartTime, -32767, RootScore, 32767);
    if (UCI_LimitStrength) {
      if (u32 m = strength_move()) RootBestMove = m;
      MultiPV = lines;
    }
  }
  // 10. infinite and ponder searches wait for their end
  InputBlocked = false;
  if (Infinite && !StopSearch) hold_bestmove([] { return bool(StopSearch); });
  if (DO_PONDER && !StopSearch && !PonderHit) hold_bestmove([] { return StopSearch || PonderHit; });
  // 11.
  HoldingBestmove = false;
  InputBlocked = true;
  print_bestmove(root);
  InputBlocked = false;
  SearchIdle = true;
  // 12. a ucinewgame sent during the search waits in the queue
  // 13.
  if (SearchWaiter) {
    print("complete-search\n");
    while (SearchWaiter) sleep_ms(1);
  }
}

void go_command(Position& root, const char* text) {
  parse_go(root, text);
  // A GUI waits for a bestmove after every go, even on a position we refused.
  if (!PositionValid) {
    print("bestmove 0000\n");
    return;
  }
  search_driver(root);
}

}  // namespace vornath
