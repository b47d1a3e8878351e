// The pool of search threads, their position records and the split-point
// records; thread start and stop, search start, the idle loop, the split and
// its stop propagation, and the halt of everything.
#pragma once

#include <atomic>

#include "board/position.h"
#include "platform/sync.h"
#include "platform/wait.h"
#include "smp/split.h"

namespace vornath {

struct Picker;

constexpr int SlotsPerThread = 8;  // nested split points one thread can work at
constexpr int SplitPointCount = 2 * MaxThreads;
// A split takes at most MaxSplitHelpers helpers besides its owner, so that
// more split points run at once: one split point has too few moves to keep
// many idle threads busy, and fewer workers contend for its lock. The
// threads it leaves idle join it later or take the next split. (At 8
// threads, two reached depth 16 in 0.91 of the time of no limit.)
constexpr int MaxSplitHelpers = 2;
// Threads from SplittingThreads on never work at a split point: they search
// the root on records of their own, uninterrupted, filling the shared hash.
// Past eight threads the split points had too little to share out, and each
// split that took such a thread back cut its root search short.
constexpr int SplittingThreads = 8;
// No move is left for anyone once a split point's picker reports this phase.
constexpr int PickerExhausted = 17;

// The shared record of a parallel split. `stop` is polled outside the lock;
// every other field is read and written under `lock`.
struct alignas(64) SplitPoint {
  i32 alpha;  // ALL and CUT: equal to beta
  i32 beta;
  i32 depth;
  i32 node_type;  // 1 PV, 2 ALL, 3 CUT
  i32 value;
  i32 cutoff_move;
  i32 best_move;  // PV: the move that last raised alpha
  i32 workers;    // copies assigned and not yet finished
  Picker* picker;
  Position* owner;  // the record that split
  u8 stop;
  u8 in_use;
  Lock lock;
};

// SlotsPerThread records per thread, each with its own state stack.
// Pool[0][0] is the root record of every search.
extern Position Pool[MaxThreads][SlotsPerThread];
extern SplitPoint SplitPoints[SplitPointCount];

// Scheduling state, under SmpLock. A thread's WorkSlot is also polled by the
// thread itself while it waits.
extern Lock SmpLock;
inline i32 RunningThreads = 0;  // threads actually started
extern std::atomic<Position*> WorkSlot[MaxThreads];
// What a waiting thread sleeps on: whoever changes what thread t waits for
// (its work slot, the helper count of the split it owns, its exit request, a
// halt) bumps `seq` through `wake_thread`, which enters the kernel only
// when t is asleep.
struct alignas(64) WakeWord {
  std::atomic<u32> seq{0};
  std::atomic<u32> sleeping{0};
};
extern WakeWord ThreadWake[MaxThreads];
void wake_thread(int t);
extern std::atomic<bool> ExitRequest[MaxThreads];
extern Position IdleOwner;  // owner of a helper's idle loop; never runs out of helpers
inline std::atomic<i32> StartedCount{0};
inline std::atomic<bool> ThreadsReady{false};

// Successful splits (the owner counts), copies handed to a thread as a
// helper when a split begins, and late joins of running split points, per
// thread, for the speed runs and tests.
struct alignas(64) ThreadStats {
  std::atomic<u64> splits{0};
  std::atomic<u64> handed{0};
  std::atomic<u64> joins{0};
};
extern ThreadStats Stats[MaxThreads];
u64 total_splits();
u64 total_handed();
u64 total_joins();

// The halt request that the drivers and the root searches test.
inline std::atomic<bool> HaltWorkers{false};

// A helper that finds no split point to work at searches the root on a record
// of its own instead of waiting, one or two iterations ahead of the main
// search, so that its core fills the shared hash with what the main search
// is about to need. A split takes the thread back at once: TrySplit stops
// that record. The search itself is the shell's (it knows the root moves);
// it returns once its record is stopped.
using IdleSearchFn = void (*)(Position& pos, int t);
inline IdleSearchFn IdleSearch = nullptr;
// The root of the running search, as BeginSearch received it.
extern Position IdleRoot;
// The record each thread searches the root on, or null.
extern std::atomic<Position*> IdleRecord[MaxThreads];
// The root moves are known: waiting helpers may start searching the root.
void open_idle_search();
// No more idle searches; returns once every running one has ended.
void close_idle_search();
// Called by the timer thread every millisecond of a search. Idle searches
// are worth a core only when the core is free: when the process gets
// clearly fewer cores than it runs searching threads (other programs),
// they pause, for 1 s at first and up to 16 s while the
// machine stays busy, so that the threads with real work keep their cores.
void pace_idle_search();
// Whether the pacing has paused the idle searches; tests switch it off.
bool idle_search_paused();
inline std::atomic<bool> IdlePacing{true};

// Threads past the processors this process may run on (its affinity mask,
// read when the threads start) stay parked: they never announce themselves
// idle, take work or search the root, so Threads 8 on four processors
// searches as Threads 4 does. A preempted thread holding a split's moves or
// lock only stalls the threads that have a core. Tests of the split
// mechanics on more threads than processors switch it off.
inline std::atomic<bool> ParkSpareThreads{true};
// The threads that search, parked ones left out; set when the threads start.
int searching_threads();

// Creates the records, their stacks, locks and events; a second call does nothing.
void InitThreads();
// (Re)starts the timer thread and the search threads for the Threads option.
i32 StartThreads();
// Ends the search threads and the timer thread.
void StopThreads();
// Copies `root` into the root record, clears the counters and wakes the timer.
void BeginSearch(const Position& root);
// Arms the `go nodes` budget of a search that has begun: every record first
// checks it after its share of `limit`; 0 disarms it.
void set_node_budget(u64 limit);
// A record's share of `remaining` nodes: all of them on one thread (the check
// then falls on the exact node), else an equal part for every record the
// threads may count on, so that together they cannot run far past the budget.
u64 node_share(u64 remaining);
// Stops every search record; returns once the driver has switched the timer off.
void HaltAll();

// Thread t waits for and does work until the owner's helpers are all done
// (a split owner) or an exit is requested (a helper, with IdleOwner).
void IdleLoop(Position& owner, int t);
// A worker `r` failed high with `move` at `s`: the split point stops, takes
// beta and the move, and every other worker's copy and the copies below stop.
void SplitCutoff(SplitPoint& s, Position& r, Move move);
// Sets `stop` on a record and on every copy working for it, recursively.
void StopTree(Position& r);

// Zeroes the state stacks of the running search threads' records, so that
// nothing (killers) carries over into the first search of a new game.
void clear_search_stacks();

// Node and tablebase-hit counts summed over every record of every thread.
u64 total_nodes();
u64 total_tb_hits();

// Copies what a search needs of `src` into `dst`: board to height, the
// current and previous state records (as dst's first two), the key history.
void copy_position(Position& dst, const Position& src);

}  // namespace vornath
