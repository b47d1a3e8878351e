// Waiting that gives the core up: a pause for a short spin, a yield to any
// other thread that wants the core, and a sleep on a 32-bit word until
// another thread changes it and wakes the sleepers.
#pragma once

#include <immintrin.h>

#include <atomic>
#include <cstdint>

namespace vornath {

// One step of a spin loop: the core slows the loop down and lets its twin
// hyperthread run.
inline void cpu_relax() { _mm_pause(); }

// Offers the core to another thread that is ready to run; returns at once
// when there is none.
void yield_core();

// Sleeps while `word` holds `expected`. It may return early and without a
// wake, so the caller tests its own condition again.
void wait_on(std::atomic<std::uint32_t>& word, std::uint32_t expected);
// Wakes one, or every, thread asleep in `wait_on` on `word`.
void wake_one(std::atomic<std::uint32_t>& word);
void wake_all(std::atomic<std::uint32_t>& word);

// How long a waiter keeps its core before it sleeps. On a machine with a
// core for every thread the awaited change mostly comes within the spin; on
// one with fewer, the spin must end within microseconds, or a waiter takes
// the time slice of a thread that has work, and the yields must be few, or
// a core that only yields never falls idle and the scheduler never moves a
// thread with work there.
struct Backoff {
  int pauses = 256;  // about 8 us on current cores
  int yields = 8;
  int step = 0;
};
// One step of the wait: true while the caller should test its condition
// again, false once it should sleep.
inline bool backoff(Backoff& b) {
  if (b.step >= b.pauses + b.yields) return false;
  if (b.step++ < b.pauses)
    cpu_relax();
  else
    yield_core();
  return true;
}

}  // namespace vornath
