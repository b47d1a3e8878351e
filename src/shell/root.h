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

// One iteration at depth (half-plies) with window (alpha, beta); 0 when stopped.
template <bool White>
int game_root_search(Position& pos, int alpha, int beta, int depth);
template <bool White>
int analysis_root_search(Position& pos, int alpha, int beta, int depth);
template <bool White>
int multipv_root_search(Position& pos, int depth);

}  // namespace vornath
