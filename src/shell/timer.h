// Supervision of a running search: the timer thread, the time checks,
// halt, ponderhit and the periodic status line.
#pragma once

#include <atomic>

#include "board/position.h"
#include "smp/timer_link.h"

namespace vornath {

inline std::atomic<bool> PonderHit{false};     // a ponderhit arrived during this search
inline i64 CpuBase = 0;                        // process CPU time at the last status line

// Iteration 0 from the timer thread, else the iteration just finished (plies).
// May halt the search, and on the timer thread reads and dispatches input.
void time_check(Position& root, int iteration);
// The node limit of `go nodes`, tested where the search counts its nodes
// (NodeCheck of board/make.h): stops every record once the count summed over
// the threads reaches NodeLimit.
void node_limit_check(Position& pos);
// Stops the search: from the timer thread (iteration 0) it halts every thread.
void halt_search(int iteration);
// The ponderhit command: the pondered search goes on under the clock.
void ponder_hit();
// The "info time" status line for elapsed time t (µs).
void periodic_info(i64 t);

}  // namespace vornath
