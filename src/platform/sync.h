// Locks and auto-reset events: the small subset of threading the engine uses.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/wait.h"

namespace vornath {

// A critical section: a non-recursive lock for short sections. A waiter
// spins briefly on a plain read (so the line stays shared until the holder
// lets go), then yields, then sleeps in the kernel: a holder that has lost
// its core gets one back from the sleepers instead of being spun at for a
// time slice. `state`: 0 free, 1 held, 2 held with sleepers to wake.
struct Lock {
  std::atomic<std::uint32_t> state{0};
  Lock() = default;
  // a record copied with its lock gets a lock of its own, free
  Lock(const Lock&) {}
  Lock& operator=(const Lock&) { return *this; }
};
inline void lock_init(Lock& l) { l.state.store(0, std::memory_order_relaxed); }
inline bool lock_try(Lock& l) {
  std::uint32_t free = 0;
  return l.state.compare_exchange_strong(free, 1, std::memory_order_acquire,
                                         std::memory_order_relaxed);
}
inline void lock_enter(Lock& l) {
  if (lock_try(l)) return;
  for (Backoff b; backoff(b);)
    if (l.state.load(std::memory_order_relaxed) == 0 && lock_try(l)) return;
  // from here on the holder's leave must wake someone: this thread may sleep
  while (l.state.exchange(2, std::memory_order_acquire) != 0) wait_on(l.state, 2);
}
inline void lock_leave(Lock& l) {
  if (l.state.exchange(0, std::memory_order_release) == 2) wake_one(l.state);
}

// An auto-reset event: one signal releases one wait, then it resets itself.
// The system's object behind it is made by event_init; the engine's events
// live as long as the process, and event_destroy releases a shorter-lived one.
struct Event {
  void* system = nullptr;
};
void event_init(Event& e);
void event_destroy(Event& e);
void event_signal(Event& e);
void event_wait(Event& e);
// Waits at most `ms` milliseconds; returns true when the event was signalled.
bool event_wait_for(Event& e, int ms);

}  // namespace vornath
