// What the pool needs of the timer thread that supervises a search: the pool
// starts, wakes and ends it through these flags and this entry, and the
// supervision in the shell implements the entry and answers the handshake.
#pragma once

#include <atomic>

#include "platform/sync.h"

namespace vornath {

inline std::atomic<bool> TimerOn{false};       // the timer thread makes time checks
inline std::atomic<bool> TimerRunning{false};  // it is inside its checking loop
inline std::atomic<bool> TimerReady{false};    // it has passed its first idle wait
inline std::atomic<bool> TimerExit{false};     // request: end the timer thread
inline std::atomic<bool> TimerExitAck{false};  // the timer thread has ended
extern Event TimerEvent;
extern Lock TimerLock;

// Entry of the timer thread.
void timer_main();

}  // namespace vornath
