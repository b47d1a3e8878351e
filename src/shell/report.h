// Search reports: the principal-variation line and the bestmove line.
#pragma once

#include <atomic>

#include "board/position.h"

namespace vornath {

// Set once OutputDelay has passed; until then the search prints nothing.
inline std::atomic<bool> OutputStarted{false};

// One "info multipv" line per reported line, rebuilt from the hash tables.
void pv_info_line(Position& pos, i64 elapsed, int alpha, int score, int beta);
// The "bestmove ... ponder ..." line for the root.
void print_bestmove(Position& root);

}  // namespace vornath
