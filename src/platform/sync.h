// Locks and auto-reset events: the small subset of threading the engine uses.
#pragma once

#include <immintrin.h>

#include <atomic>
#include <thread>

namespace vornath {

// A critical section: a non-recursive lock for short sections. A waiter
// spins on a plain read (so the line stays shared until the holder lets go),
// and yields its core only when the holder is slow, for instance descheduled:
// a sleeping waiter would need tens of microseconds to wake.
struct Lock {
  std::atomic<bool> held{false};
  Lock() = default;
  // a record copied with its lock gets a lock of its own, free
  Lock(const Lock&) {}
  Lock& operator=(const Lock&) { return *this; }
};
inline void lock_init(Lock& l) { l.held.store(false, std::memory_order_relaxed); }
inline void lock_enter(Lock& l) {
  while (l.held.exchange(true, std::memory_order_acquire)) {
    for (int spin = 0; l.held.load(std::memory_order_relaxed); ++spin) {
      if (spin < 2048)
        _mm_pause();
      else
        std::this_thread::yield();
    }
  }
}
inline void lock_leave(Lock& l) { l.held.store(false, std::memory_order_release); }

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
