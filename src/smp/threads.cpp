#include "smp/threads.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/flags.h"
#include "base/settings.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "smp/timer_link.h"

namespace vornath {

Position Pool[MaxThreads][SlotsPerThread];
SplitPoint SplitPoints[SplitPointCount];
Lock SmpLock;
Position* WorkSlot[MaxThreads];
Event ThreadEvent[MaxThreads];
std::atomic<bool> ExitRequest[MaxThreads];
Position IdleOwner;
Event TimerEvent;
Lock TimerLock;

namespace {

bool PoolCreated = false;
Thread TimerThread;

void run_timer(void*) { timer_main(); }
constexpr std::size_t StackBytes = StackSize * sizeof(PlyState);

// A zeroed 256 KB stack on a 64-byte boundary. A block this large comes
// straight from the system, already zero, so start-up touches no page of it.
PlyState* new_stack() {
  void* raw = std::calloc(1, StackBytes + 64);
  if (!raw) std::abort();  // start-up cannot go on without its stacks
  auto at = (reinterpret_cast<std::uintptr_t>(raw) + 63) & ~std::uintptr_t(63);
  return reinterpret_cast<PlyState*>(at);
}

void clear_counters(int threads) {
  for (int t = 0; t < threads; ++t)
    for (Position& p : Pool[t]) {
      store_relaxed(p.nodes, u64(0));
      store_relaxed(p.tb_hits, u64(0));
      store_relaxed(p.stop, u8(0));
      store_relaxed(p.busy, u8(0));
    }
}

void free_all_work() {
  for (SplitPoint& sp : SplitPoints) store_relaxed(sp.in_use, u8(0));
  for (Position*& w : WorkSlot) w = nullptr;
  IdleOwner.helper_count = 123;
}

}  // namespace

void InitThreads() {
  if (PoolCreated) return;
  PoolCreated = true;
  lock_init(SmpLock);
  for (int t = 0; t < MaxThreads; ++t)
    for (int s = 0; s < SlotsPerThread; ++s) {
      Position& p = Pool[t][s];
      std::memset(static_cast<void*>(&p), 0, sizeof(Position));
      p.stack = new_stack();
      p.cur = p.stack + 1;
      p.thread_index = u8(t);
      p.slot_index = u8(s);
      p.stop = 0;
      p.owner = nullptr;
      lock_init(p.lock);
    }
  for (Event& e : ThreadEvent) event_init(e);
  event_init(TimerEvent);
  lock_init(TimerLock);
  for (SplitPoint& sp : SplitPoints) {
    lock_init(sp.lock);
    sp.in_use = 0;
  }
  std::memset(static_cast<void*>(&IdleOwner), 0, sizeof(Position));
  lock_init(IdleOwner.lock);
}

i32 StartThreads() {
  // 1. stop what runs
  HaltWorkers = false;
  if (RunningThreads > 0) StopThreads();
  int n = std::clamp<int>(Threads, 1, MaxThreads);
  ThreadCount = n;
  // 2. timer event, nobody idle yet
  IdleMask = 0;
  // 3. clean records
  clear_counters(n);
  free_all_work();
  for (auto& e : ExitRequest) e = false;
  // 4. the timer thread; thread 0 is this one. The search runs on thread 0
  // alone: no helper threads are started, so no node ever splits.
  TimerExit = false;
  TimerExitAck = false;
  TimerReady = false;
  if (!thread_start(TimerThread, run_timer, nullptr)) std::abort();  // no timer, no search
  StartedCount = 1;
  // 5. wait for the handshake
  while (StartedCount < 1 || !TimerReady) sleep_ms(1);
  RunningThreads = 1;
  ThreadsReady = true;
  sleep_ms(1);
  return n;
}

void StopThreads() {
  // Helper threads would be ended here one by one; only the timer runs.
  TimerExit = true;
  TimerExitAck = false;
  event_signal(TimerEvent);
  while (!TimerExitAck) sleep_ms(1);
  thread_join(TimerThread);
  TimerExitAck = false;
  TimerExit = false;
  RunningThreads = 0;
}

void copy_position(Position& dst, const Position& src) {
  std::memcpy(static_cast<void*>(&dst), &src, offsetof(Position, cur));
  if (src.cur > src.stack)
    dst.stack[0] = src.cur[-1];
  else
    std::memset(static_cast<void*>(&dst.stack[0]), 0, sizeof(PlyState));
  dst.stack[1] = *src.cur;
  dst.cur = dst.stack + 1;
  std::memcpy(dst.key_history, src.key_history, sizeof(src.key_history));
  dst.key_count = src.key_count;
}

void BeginSearch(const Position& root) {
  Position& r = Pool[0][0];
  // 1. the root record
  copy_position(r, root);
  // 2. every record idle and counted from zero
  clear_counters(MaxThreads);
  store_relaxed(r.busy, u8(1));
  free_all_work();
  WorkSlot[0] = &r;
  r.owner = nullptr;
  HaltWorkers = false;
  // 3. timer handshake. The timer thread may still be leaving the loop of
  // the previous search: let it pass its idle wait, and wait until it has
  // left that loop before switching it on, so its running flag is fresh.
  SearchIdle = true;
  while (TimerRunning) sleep_ms(1);
  TimerOn = true;
  while (!TimerRunning) {
    event_signal(TimerEvent);
    sleep_ms(1);
  }
  SearchIdle = false;
}

void HaltAll() {
  HaltWorkers = true;
  for (;;) {
    for (Event& e : ThreadEvent) event_signal(e);
    for (auto& thread : Pool)
      for (Position& p : thread) store_relaxed(p.stop, u8(1));
    lock_enter(SmpLock);
    if (!TimerOn) break;
    lock_leave(SmpLock);
    std::this_thread::yield();
  }
  lock_leave(SmpLock);
  for (auto& thread : Pool)
    for (Position& p : thread) store_relaxed(p.busy, u8(0));
  for (SplitPoint& sp : SplitPoints) store_relaxed(sp.in_use, u8(0));
}

void clear_search_stacks() {
  for (int t = 0; t < RunningThreads; ++t)
    for (Position& p : Pool[t]) std::memset(static_cast<void*>(p.stack), 0, StackBytes);
}

u64 total_nodes() {
  u64 n = 0;
  for (int t = 0; t < ThreadCount; ++t)
    for (const Position& p : Pool[t]) n += load_relaxed(p.nodes);
  return n;
}

u64 total_tb_hits() {
  u64 n = 0;
  for (int t = 0; t < ThreadCount; ++t)
    for (const Position& p : Pool[t]) n += load_relaxed(p.tb_hits);
  return n;
}

}  // namespace vornath
