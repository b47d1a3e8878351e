// Threads: start one on a routine, poll whether it still runs, join it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vornath {

using ThreadRoutine = void (*)(void* arg);

struct Thread {
  std::uintptr_t handle = 0;  // the system's thread id or handle
  ThreadRoutine routine = nullptr;
  void* arg = nullptr;
  std::atomic<bool> active{false};  // cleared when the routine has returned
  bool joinable = false;
};

// Search threads recurse deeply with their move lists on the stack.
constexpr std::size_t DefaultThreadStack = std::size_t(16) << 20;

// Starts `routine(arg)` on a new thread; false when the system refuses.
bool thread_start(Thread& t, ThreadRoutine routine, void* arg,
                  std::size_t stack_bytes = DefaultThreadStack);
// True while the routine has not returned (the exit-code poll).
inline bool thread_active(const Thread& t) { return t.active.load(std::memory_order_acquire); }
// Waits for the thread to end and releases it; nothing if it was never started.
void thread_join(Thread& t);

}  // namespace vornath
