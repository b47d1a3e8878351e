#include "smp/threads.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/flags.h"
#include "base/settings.h"
#include "board/picker.h"
#include "memory/hash_tables.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/thread.h"
#include "search/search.h"
#include "smp/split_search.h"
#include "smp/timer_link.h"

namespace vornath {

Position Pool[MaxThreads][SlotsPerThread];
SplitPoint SplitPoints[SplitPointCount];
Lock SmpLock;
std::atomic<Position*> WorkSlot[MaxThreads];
WakeWord ThreadWake[MaxThreads];
std::atomic<bool> ExitRequest[MaxThreads];
Position IdleOwner;
ThreadStats Stats[MaxThreads];
Event TimerEvent;
Lock TimerLock;
Position IdleRoot;
std::atomic<Position*> IdleRecord[MaxThreads];

namespace {

bool PoolCreated = false;
Thread TimerThread;
Thread HelperThreads[MaxThreads];
// The record in whose idle loop each thread waits (IdleOwner for a helper
// between splits); written by the thread itself under SmpLock.
Position* WaitingFor[MaxThreads];
// Helpers may search the root (under SmpLock), and how many do.
std::atomic<bool> IdleOpen{false};
std::atomic<bool> IdlePaused{false};
// Threads 0 .. ActiveThreads - 1 search; the rest, past the processors, stay
// parked in their idle loop. Threads 0 .. SplitThreads - 1 of them take
// split work (SplittingThreads at most). Set while no helper runs.
int ActiveThreads = 1;
int SplitThreads = 1;
std::atomic<int> IdleRunning{0};

// The pacing's state, the timer thread's own (and StartThreads', with
// the timer stopped).
i64 PaceWall = 0, PaceCpu = 0;  // start of the current sample, microseconds
i64 PausedUntil = 0, PauseLength = 0;
constexpr i64 PaceSample = 100000;

void run_timer(void*) { timer_main(); }
constexpr std::size_t StackBytes = StackSize * sizeof(PlyState);
constexpr u64 bit(int t) { return u64(1) << t; }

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
  for (auto& w : WorkSlot) w.store(nullptr, std::memory_order_relaxed);
  store_relaxed(IdleOwner.helper_count, 123);
}

void helper_main(void* arg) {
  const int t = int(reinterpret_cast<std::intptr_t>(arg));
  lock_enter(SmpLock);
  StartedCount++;
  lock_leave(SmpLock);
  IdleLoop(IdleOwner, t);
}

// Thread t may be handed `p` only when it waits for nothing (a helper) or
// when `p` works, at any distance, for the record whose split t waits on:
// an owner must be free to resume its own node as soon as its helpers end.
bool may_help(int t, const Position& p) {
  const Position* waiting = WaitingFor[t];
  if (waiting == &IdleOwner) return true;
  for (const Position* x = &p; x; x = x->owner)
    if (x->owner == waiting) return true;
  return false;
}

// The first record of thread t that no search uses, or null.
Position* free_record(int t) {
  for (Position& p : Pool[t])
    if (!load_relaxed(p.busy)) return &p;
  return nullptr;
}

// The keys a split copy needs: those the repetition test can reach, back to
// the last irreversible move, and the current one.
void copy_for_split(Position& dst, const Position& src) {
  std::memcpy(static_cast<void*>(&dst), &src, offsetof(Position, cur));
  dst.stack[0] = src.cur[-1];
  dst.stack[1] = *src.cur;
  dst.cur = dst.stack + 1;
  const u64 top = src.key_count;
  const u64 back = std::min<u64>(top, src.cur->reversible);
  std::memcpy(dst.key_history + (top - back), src.key_history + (top - back),
              (back + 1) * sizeof(u64));
  dst.key_count = top;
}

// A worker's copy of the node `p` at split point `s`, for thread `t`.
void prepare_copy(Position& c, Position& p, int t, SplitPoint* s) {
  store_relaxed(c.busy, u8(1));
  store_relaxed(c.stop, u8(0));
  for (Position*& h : c.helpers) h = nullptr;
  copy_for_split(c, p);
  c.thread_index = u8(t);
  c.owner = &p;
  c.split_point = s;
}

// Gives idle thread t a copy at the deepest running split point that still
// has moves to hand out and that t may help (its own split point included),
// so that it need not wait for a new split. Called under SmpLock.
bool late_join(Position& waiting, int t) {
  Position* c = free_record(t);
  if (!c) return false;
  bool closed[SplitPointCount] = {};
  SplitPoint* best;
  for (;;) {
    best = nullptr;
    for (int i = 0; i < SplitPointCount; ++i) {
      SplitPoint& sp = SplitPoints[i];
      if (closed[i] || !load_relaxed(sp.in_use) || (best && sp.depth <= best->depth)) continue;
      Position& p = *sp.owner;
      if (load_relaxed(p.stop) || p.helpers[t] || (&p != &waiting && !may_help(t, p))) continue;
      best = &sp;
    }
    if (!best) return false;
    // it may have stopped or run out of moves meanwhile, and once its last
    // worker has left it takes nobody
    lock_enter(best->lock);
    const bool open =
        !load_relaxed(best->stop) && best->workers > 0 && best->picker->phase != PickerExhausted;
    if (open) best->workers++;
    lock_leave(best->lock);
    if (open) break;
    closed[best - SplitPoints] = true;
  }
  Position& p = *best->owner;
  prepare_copy(*c, p, t, best);
  lock_enter(p.lock);
  p.helpers[t] = c;
  store_relaxed(p.helper_count, load_relaxed(p.helper_count) + 1);
  lock_leave(p.lock);
  WorkSlot[t].store(c, std::memory_order_relaxed);
  Stats[t].joins.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool may_search_idle(const Position& owner, int t) {
  return &owner == &IdleOwner && t < ActiveThreads && IdleOpen.load(std::memory_order_relaxed) &&
         !IdlePaused.load(std::memory_order_relaxed) &&
         !HaltWorkers.load(std::memory_order_relaxed);
}

// Helper t searches the root on a free record of its own until a split
// takes it or the idle searches close. False: it had no record to do so.
bool search_idle(int t) {
  lock_enter(SmpLock);
  Position* r = WorkSlot[t].load(std::memory_order_relaxed) || !may_search_idle(IdleOwner, t)
                    ? nullptr
                    : free_record(t);
  if (r) {
    store_relaxed(r->busy, u8(1));
    store_relaxed(r->stop, u8(0));
    for (Position*& h : r->helpers) h = nullptr;
    r->owner = nullptr;
    r->split_point = nullptr;
    IdleRecord[t].store(r, std::memory_order_relaxed);
    IdleRunning.fetch_add(1);
  }
  lock_leave(SmpLock);
  if (!r) return false;
  // a split may stop the record meanwhile: the copy leaves `stop` alone
  copy_position(*r, IdleRoot);
  IdleSearch(*r, t);
  lock_enter(SmpLock);
  IdleRecord[t].store(nullptr, std::memory_order_relaxed);
  store_relaxed(r->busy, u8(0));
  IdleRunning.fetch_sub(1);
  lock_leave(SmpLock);
  return true;
}

// A waiter for work spins longer than one for a lock: a hand-off comes
// less often than a lock is let go, and a sleeper takes tens of
// microseconds to wake.
constexpr int WorkSpinPauses = 1024;
constexpr int WorkSpinYields = 8;

// Waits until thread t has work or the owner's helpers are done, or for a
// spurious return (the caller tests again). During a search it spins for a
// few microseconds first, then yields a few times, then sleeps; between
// searches it sleeps at once.
void wait_for_work(const Position& owner, int t) {
  auto ready = [&] {
    return WorkSlot[t].load(std::memory_order_relaxed) || load_relaxed(owner.helper_count) == 0 ||
           ExitRequest[t].load(std::memory_order_relaxed) || may_search_idle(owner, t);
  };
  if (!SearchIdle.load(std::memory_order_relaxed))
    for (Backoff b{WorkSpinPauses, WorkSpinYields}; backoff(b);)
      if (ready()) return;
  // the sleeping flag is raised before the word is read, and a waker bumps
  // the word before it reads the flag: one of the two sees the other
  WakeWord& w = ThreadWake[t];
  w.sleeping.store(1);
  const u32 seq = w.seq.load();
  if (!ready()) wait_on(w.seq, seq);
  w.sleeping.store(0, std::memory_order_relaxed);
}

}  // namespace

void wake_thread(int t) {
  WakeWord& w = ThreadWake[t];
  w.seq.fetch_add(1);
  if (w.sleeping.load()) wake_one(w.seq);
}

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
      p.node_check_at = ~u64(0);
      lock_init(p.lock);
    }
  event_init(TimerEvent);
  lock_init(TimerLock);
  for (SplitPoint& sp : SplitPoints) {
    lock_init(sp.lock);
    sp.in_use = 0;
  }
  std::memset(static_cast<void*>(&IdleRoot), 0, sizeof(Position));
  IdleRoot.stack = new_stack();
  IdleRoot.cur = IdleRoot.stack + 1;
  std::memset(static_cast<void*>(&IdleOwner), 0, sizeof(Position));
  lock_init(IdleOwner.lock);
  IdleOwner.helper_count = 123;
  for (Position*& w : WaitingFor) w = &IdleOwner;
}

i32 StartThreads() {
  // 1. stop what runs
  HaltWorkers = false;
  if (RunningThreads > 0) StopThreads();
  const int n = std::clamp<int>(Threads, 1, MaxThreads);
  ThreadCount = n;
  ActiveThreads =
      ParkSpareThreads.load(std::memory_order_relaxed) ? std::min(n, processor_count()) : n;
  SplitThreads = std::min(ActiveThreads, SplittingThreads);
  // a parked thread evaluates nothing: its slice of the evaluation cache
  // would only shrink the others'
  set_eval_slices(ActiveThreads);
  // 2. nobody idle yet
  IdleMask = 0;
  // 3. clean records
  clear_counters(n);
  free_all_work();
  for (auto& e : ExitRequest) e = false;
  for (Position*& w : WaitingFor) w = &IdleOwner;
  // the timer thread is stopped: its pacing starts afresh
  PaceWall = PausedUntil = PauseLength = 0;
  IdlePaused = false;
  // 4. the timer thread, then the helpers; thread 0 is this one
  TimerExit = false;
  TimerExitAck = false;
  TimerReady = false;
  if (!thread_start(TimerThread, run_timer, nullptr)) std::abort();  // no timer, no search
  StartedCount = 1;
  for (int t = 1; t < n; ++t)
    if (!thread_start(HelperThreads[t], helper_main, reinterpret_cast<void*>(std::intptr_t(t))))
      std::abort();  // a thread the option promised cannot be had
  // 5. wait for the handshake
  while (StartedCount < n || !TimerReady) sleep_ms(1);
  RunningThreads = n;
  ThreadsReady = true;
  sleep_ms(1);
  return n;
}

void StopThreads() {
  for (int t = 1; t < RunningThreads; ++t) {
    ExitRequest[t] = true;
    wake_thread(t);
    thread_join(HelperThreads[t]);
    ExitRequest[t] = false;
  }
  TimerExit = true;
  TimerExitAck = false;
  event_signal(TimerEvent);
  while (!TimerExitAck) sleep_ms(1);
  thread_join(TimerThread);
  TimerExitAck = false;
  TimerExit = false;
  RunningThreads = 0;
  IdleMask = 0;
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
  // The timer thread may still be leaving the loop of the previous search,
  // perhaps in its halt, which frees every record on its way out: wait until
  // it has left that loop before this search marks its root record busy.
  // Its running flag then stays clear until step 3 switches it on.
  while (TimerRunning) sleep_ms(1);
  close_idle_search();
  // 1. the root record
  copy_position(r, root);
  copy_position(IdleRoot, root);
  // 2. every record idle and counted from zero
  lock_enter(SmpLock);
  clear_counters(MaxThreads);
  store_relaxed(r.busy, u8(1));
  free_all_work();
  WorkSlot[0].store(&r, std::memory_order_relaxed);
  r.owner = nullptr;
  HaltWorkers = false;
  lock_leave(SmpLock);
  // 3. timer handshake: let the timer pass its idle wait, then switch it on.
  SearchIdle = true;
  TimerOn = true;
  while (!TimerRunning) {
    event_signal(TimerEvent);
    sleep_ms(1);
  }
  SearchIdle = false;
}

void IdleLoop(Position& owner, int t) {
  lock_enter(SmpLock);
  Position* const outer = WaitingFor[t];
  WaitingFor[t] = &owner;
  lock_leave(SmpLock);
  for (;;) {
    // 1. join a running split point, or announce, unless work is already
    // waiting; a parked thread does neither (announced, it would have every
    // node try to split for it), nor does one past the splitting threads
    lock_enter(SmpLock);
    if (t < SplitThreads && !WorkSlot[t].load(std::memory_order_relaxed) &&
        (load_relaxed(owner.helper_count) == 0 || !late_join(owner, t)))
      IdleMask.fetch_or(bit(t));
    lock_leave(SmpLock);
    // 2. wait
    while (!WorkSlot[t].load(std::memory_order_relaxed) && load_relaxed(owner.helper_count) != 0) {
      if (ExitRequest[t]) {
        lock_enter(SmpLock);
        IdleMask.fetch_and(~bit(t));
        WaitingFor[t] = outer;
        lock_leave(SmpLock);
        return;
      }
      // still counted idle, so that the next split takes this thread
      if (may_search_idle(owner, t) && search_idle(t)) continue;
      wait_for_work(owner, t);
    }
    // 3. take the work, or resume the owner's node once its helpers are done
    lock_enter(SmpLock);
    IdleMask.fetch_and(~bit(t));
    Position* r = WorkSlot[t].load(std::memory_order_relaxed);
    if (!r) {
      if (&owner != &IdleOwner && load_relaxed(owner.helper_count) == 0) {
        WorkSlot[t].store(&owner, std::memory_order_relaxed);
        WaitingFor[t] = outer;
        lock_leave(SmpLock);
        return;
      }
      lock_leave(SmpLock);
      continue;
    }
    lock_leave(SmpLock);
    // 4.-5. search at the split point (the worker was counted when assigned)
    SplitPoint& s = *r->split_point;
    split_search(*r);
    // 6. the last worker out stores the node's result
    lock_enter(s.lock);
    const bool last = --s.workers == 0 && !load_relaxed(s.stop) && !load_relaxed(r->stop);
    const int type = s.node_type, depth = s.depth, value = s.value, best = s.best_move;
    lock_leave(s.lock);
    if (last) store_split_result(*r, type, depth, value, Move(best));
    // 7. hand the copy back
    Position& o = *r->owner;
    lock_enter(SmpLock);
    lock_enter(o.lock);
    o.helpers[t] = nullptr;
    const i32 left = load_relaxed(o.helper_count) - 1;
    store_relaxed(o.helper_count, left);
    // read while held: once the lock is let go the owner may resume and its
    // record be handed out again
    const int owner_thread = o.thread_index;
    lock_leave(o.lock);
    WorkSlot[t].store(nullptr, std::memory_order_relaxed);
    store_relaxed(r->busy, u8(0));
    lock_leave(SmpLock);
    // the owner resumes its node; woken outside the lock, which the others need
    if (left == 0) wake_thread(owner_thread);
  }
}

bool TrySplit(Position& p, Picker& picker, int depth, int beta, int alpha, int node_type,
              int* out) {
  const int me = p.thread_index;
  // an idle search of the root is what a split would interrupt
  if (IdleRecord[me].load(std::memory_order_relaxed) == &p) return false;
  // 1. a stopped node or no thread free to help: no split
  lock_enter(SmpLock);
  u64 helpers = 0;
  if (!load_relaxed(p.stop))
    for (int j = 0, n = 0; j < SplitThreads && n < MaxSplitHelpers; ++j)
      if (j != me && !WorkSlot[j].load(std::memory_order_relaxed) && may_help(j, p)) {
        helpers |= bit(j);
        ++n;
      }
  if (!helpers) {
    lock_leave(SmpLock);
    return false;
  }
  // 3. a free split point
  SplitPoint* s = nullptr;
  for (SplitPoint& sp : SplitPoints)
    if (!load_relaxed(sp.in_use)) {
      s = &sp;
      break;
    }
  if (!s) {
    lock_leave(SmpLock);
    return false;
  }
  // 4. a copy of the node for the owner and for each helper that has a free record
  Position* copies[MaxThreads] = {};
  int count = 0;
  bool other = false;
  lock_enter(p.lock);
  for (int j = 0; j < RunningThreads; ++j) {
    p.helpers[j] = nullptr;
    if (j != me && !(helpers & bit(j))) continue;
    Position* c = free_record(j);
    if (!c) continue;
    copies[j] = c;
    other |= j != me;
    count++;
  }
  if (!other) {
    // 5. nobody to share with
    lock_leave(p.lock);
    lock_leave(SmpLock);
    return false;
  }
  for (int j = 0; j < RunningThreads; ++j) {
    Position* c = copies[j];
    if (!c) continue;
    prepare_copy(*c, p, j, s);
    p.helpers[j] = c;
  }
  store_relaxed(p.helper_count, count);
  lock_leave(p.lock);
  lock_enter(s->lock);
  s->alpha = alpha;
  s->beta = beta;
  s->depth = depth;
  s->node_type = node_type;
  s->value = node_type == NodePV ? alpha : beta - 1;
  s->cutoff_move = s->best_move = 0;
  s->workers = count;
  s->picker = &picker;
  s->owner = &p;
  store_relaxed(s->stop, u8(0));
  store_relaxed(s->in_use, u8(1));
  lock_leave(s->lock);
  // 6. hand out the copies; a thread handed work is no longer idle. An owner
  // left without a free record only waits: its slot must not offer its own
  // record back to it as work.
  if (!copies[me]) WorkSlot[me].store(nullptr, std::memory_order_relaxed);
  for (int j = 0; j < RunningThreads; ++j) {
    if (!copies[j]) continue;
    WorkSlot[j].store(copies[j], std::memory_order_relaxed);
    if (j == me) continue;
    if (Position* idle = IdleRecord[j].load(std::memory_order_relaxed))
      store_relaxed(idle->stop, u8(1));
    IdleMask.fetch_and(~bit(j));
    Stats[j].handed.fetch_add(1, std::memory_order_relaxed);
  }
  lock_leave(SmpLock);
  // helpers asleep are woken outside the lock: a wake is a system call
  for (int j = 0; j < RunningThreads; ++j)
    if (copies[j] && j != me) wake_thread(j);
  Stats[me].splits.fetch_add(1, std::memory_order_relaxed);
  // 7. the owner works until its helpers are done
  IdleLoop(p, me);
  // 8. the result, read once every worker has left; the node's caller reads
  // the cutoff or best move from the record above the node
  lock_enter(SmpLock);
  lock_enter(s->lock);
  *out = s->value;
  Move result = 0;
  if (node_type == NodePV)
    result = Move(s->best_move);
  else if (s->value >= s->beta)
    result = Move(s->cutoff_move);
  (p.cur + 1)->move = u16(result);
  store_relaxed(s->in_use, u8(0));
  lock_leave(s->lock);
  lock_leave(SmpLock);
  return true;
}

// Records change places in the tree from one split to the next, so their
// locks are never nested: each is held only to set its flag and read its list.
// The SMP lock, held by every caller, keeps the lists from changing meanwhile.
namespace {
int helpers_of(Position& r, Position** out) {
  int n = 0;
  lock_enter(r.lock);
  for (Position* h : r.helpers)
    if (h) out[n++] = h;
  lock_leave(r.lock);
  return n;
}
}  // namespace

void StopTree(Position& r) {
  lock_enter(r.lock);
  store_relaxed(r.stop, u8(1));
  lock_leave(r.lock);
  Position* below[MaxThreads];
  const int n = helpers_of(r, below);
  for (int i = 0; i < n; ++i) StopTree(*below[i]);
}

void SplitCutoff(SplitPoint& s, Position& r, Move move) {
  // 1. the first fail high wins; a stopped worker's result does not count
  lock_enter(s.lock);
  if (load_relaxed(s.stop) || load_relaxed(r.stop)) {
    lock_leave(s.lock);
    return;
  }
  store_relaxed(s.stop, u8(1));
  s.cutoff_move = i32(move);
  s.value = s.beta;
  s.alpha = s.beta;  // a PV worker still running can no longer raise it
  const int depth = s.depth, beta = s.beta, type = s.node_type;
  lock_leave(s.lock);
  // 2.-3. history and the bound, at beta: the other moves are unproven
  store_split_cutoff(r, type, depth, beta, move);
  // 4. stop the other workers and everything below them
  lock_enter(SmpLock);
  if (!load_relaxed(r.stop)) {
    Position* others[MaxThreads];
    const int n = helpers_of(*r.owner, others);
    for (int i = 0; i < n; ++i)
      if (others[i] != &r) StopTree(*others[i]);
  }
  lock_leave(SmpLock);
}

u64 node_share(u64 remaining) {
  const u64 parts = ThreadCount > 1 ? u64(ThreadCount) * SlotsPerThread : 1;
  return std::max<u64>(1, remaining / parts);
}

void set_node_budget(u64 limit) {
  const u64 first = limit ? node_share(limit) : ~u64(0);
  for (auto& thread : Pool)
    for (Position& p : thread) store_relaxed(p.node_check_at, first);
}

void HaltAll() {
  HaltWorkers = true;
  for (;;) {
    for (int t = 0; t < MaxThreads; ++t) wake_thread(t);
    for (auto& thread : Pool)
      for (Position& p : thread) store_relaxed(p.stop, u8(1));
    lock_enter(SmpLock);
    if (!TimerOn) break;
    lock_leave(SmpLock);
    std::this_thread::yield();
  }
  for (auto& thread : Pool)
    for (Position& p : thread) store_relaxed(p.busy, u8(0));
  for (SplitPoint& sp : SplitPoints) store_relaxed(sp.in_use, u8(0));
  lock_leave(SmpLock);
}

void open_idle_search() {
  if (ActiveThreads < 2 || !IdleSearch) return;
  lock_enter(SmpLock);
  IdleOpen.store(true, std::memory_order_relaxed);
  lock_leave(SmpLock);
  for (int t = 1; t < RunningThreads; ++t) wake_thread(t);
}

namespace {
void stop_idle_records() {
  for (auto& r : IdleRecord)
    if (Position* p = r.load(std::memory_order_relaxed)) store_relaxed(p->stop, u8(1));
}
}  // namespace

void pace_idle_search() {
  if (ActiveThreads < 2 || !IdlePacing.load(std::memory_order_relaxed)) return;
  const i64 now = micro_tick();
  if (IdlePaused.load(std::memory_order_relaxed)) {
    if (now < PausedUntil) return;
    IdlePaused.store(false, std::memory_order_relaxed);
    for (int t = 1; t < RunningThreads; ++t) wake_thread(t);
    PaceWall = 0;
  }
  if (!IdleOpen.load(std::memory_order_relaxed)) {
    PaceWall = 0;  // a sample covers one search's idle searches only
    return;
  }
  if (PaceWall == 0 || now < PaceWall) {
    PaceWall = now;
    PaceCpu = process_cpu_time();
    return;
  }
  if (now - PaceWall < PaceSample) return;
  const i64 cpu = process_cpu_time();
  const double cores = double(cpu - PaceCpu) / double(now - PaceWall);
  PaceWall = now;
  PaceCpu = cpu;
  if (cores < 0.85 * ActiveThreads) {
    PauseLength = std::clamp<i64>(2 * PauseLength, 1000000, 16000000);
    PausedUntil = now + PauseLength;
    lock_enter(SmpLock);
    IdlePaused.store(true, std::memory_order_relaxed);
    stop_idle_records();
    lock_leave(SmpLock);
  } else {
    PauseLength /= 2;
  }
}

bool idle_search_paused() { return IdlePaused.load(std::memory_order_relaxed); }

int searching_threads() { return ActiveThreads; }

void close_idle_search() {
  lock_enter(SmpLock);
  IdleOpen.store(false, std::memory_order_relaxed);
  stop_idle_records();
  lock_leave(SmpLock);
  // a stopped search unwinds within microseconds
  for (Backoff b{256, 8}; IdleRunning.load() != 0;)
    if (!backoff(b)) sleep_ms(1);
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

namespace {
u64 summed(std::atomic<u64> ThreadStats::*figure) {
  u64 n = 0;
  for (const ThreadStats& s : Stats) n += (s.*figure).load(std::memory_order_relaxed);
  return n;
}
}  // namespace

u64 total_splits() { return summed(&ThreadStats::splits); }
u64 total_handed() { return summed(&ThreadStats::handed); }
u64 total_joins() { return summed(&ThreadStats::joins); }

}  // namespace vornath
