// The root searches: one iteration over the root move list.
#pragma once

#include <atomic>

#include "board/position.h"

namespace vornath {

// One line of the multi-PV table; entry i is the (i+1)-th best line.
struct MultiPvEntry {
  u32 move;
  i32 score;
  i32 alpha;
  i32 beta;
  i32 depth;  // half-plies
};
constexpr int MultiPvTableSize = 256;
inline MultiPvEntry MultiPvTable[MultiPvTableSize];  // ended by a 0 move

// The multi-PV root search fills MultiPvTable; otherwise one line is reported.
inline bool MultiPvSearch = false;

// Flags read by the time check.
inline std::atomic<bool> EasyMove{false};
inline std::atomic<bool> BattleMove{false};
inline std::atomic<bool> BadMove{false};

// The idle searches of the helper threads (IdleSearch): the iteration the
// main search is in, and the root moves they search, taken from the root
// list once it is built. Limited strength keeps its helpers waiting.
inline std::atomic<i32> IdleDepth{0};
void begin_idle_search();
void idle_search(Position& pos, int t);

// The moves of the main search's iteration after its first, shared out to
// the helpers one at a time: a move is free, taken by a helper, finished by
// one, or reached by the main search (which searches it anyway, finding the
// helper's work in the hash); helpers take free moves only.
enum IdleClaimState : u8 { ClaimFree, ClaimHelper, ClaimDone, ClaimMain };
// Called as the main search starts an iteration (or a re-search of one):
// every move of the root list but the first becomes free.
void publish_idle_round(int depth, int alpha, int beta, bool game);
// The first free move of the round's `count`, now the caller's; `count` when none is free.
int claim_idle_move(int count);
// A helper is done with move i: finished, or taken back by a split (free again).
void release_idle_move(int i, bool finished);
void main_reaches_idle_move(int i);

// One iteration at depth (half-plies) with window (alpha, beta); 0 when stopped.
template <bool White>
int game_root_search(Position& pos, int alpha, int beta, int depth);
template <bool White>
int analysis_root_search(Position& pos, int alpha, int beta, int depth);
template <bool White>
int multipv_root_search(Position& pos, int depth);

}  // namespace vornath
