// Supervision of a running search: the timer thread, the time checks,
// halt, ponderhit and the periodic status line.
#pragma once

#include <atomic>

#include "board/position.h"
#include "platform/sync.h"

namespace vornath {

inline std::atomic<bool> PonderHit{false};     // a ponderhit arrived during this search
inline std::atomic<bool> TimerOn{false};       // the timer thread makes time checks
inline std::atomic<bool> TimerRunning{false};  // it is inside its checking loop
inline std::atomic<bool> TimerReady{false};    // it has passed its first idle wait
inline std::atomic<bool> TimerExit{false};     // request: end the timer thread
inline std::atomic<bool> TimerExitAck{false};  // the timer thread has ended
inline i64 CpuBase = 0;                        // process CPU time at the last status line
extern Event TimerEvent;
extern Lock TimerLock;

// Iteration 0 from the timer thread, else the iteration just finished (plies).
// May halt the search, and on the timer thread reads and dispatches input.
// Halt and ponderhit are halt_search and ponder_hit of shell/hooks.h.
void time_check(Position& root, int iteration);
// The node limit of `go nodes`, tested where the search counts its nodes
// (NodeCheck of board/make.h): stops every record once the count summed over
// the threads reaches NodeLimit.
void node_limit_check(Position& pos);
// The "info time" status line for elapsed time t (µs).
void periodic_info(i64 t);
// Entry of the timer thread.
void timer_main();

}  // namespace vornath
