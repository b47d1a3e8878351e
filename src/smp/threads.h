// The pool of search threads, their position records and the split-point
// records; thread start and stop, search start and the halt of everything.
#pragma once

#include <atomic>

#include "board/position.h"
#include "platform/sync.h"
#include "smp/split_stub.h"

namespace vornath {

constexpr int MaxThreads = 8;
constexpr int SlotsPerThread = 8;
constexpr int SplitPointCount = 16;

// The shared record of a parallel split.
struct SplitPoint {
  i32 alpha;
  i32 beta;
  i32 depth;
  i32 node_type;  // 1 PV, 2 ALL, 3 CUT
  i32 value;
  i32 cutoff_move;
  i32 best_move;
  i32 workers;
  Picker* picker;
  u8 stop;
  u8 in_use;
  Lock lock;
};

// 8 records per thread, each with its own 2048-record state stack.
// Pool[0][0] is the root record of every search.
extern Position Pool[MaxThreads][SlotsPerThread];
extern SplitPoint SplitPoints[SplitPointCount];

// Scheduling state, under SmpLock (ThreadCount and IdleMask come with the
// split routine).
extern Lock SmpLock;
inline i32 RunningThreads = 0;  // threads actually started
extern Position* WorkSlot[MaxThreads];
extern Event ThreadEvent[MaxThreads];
extern std::atomic<bool> ExitRequest[MaxThreads];
extern Position IdleOwner;  // owner of a helper's idle loop; never runs out of helpers
inline std::atomic<i32> StartedCount{0};
inline std::atomic<bool> ThreadsReady{false};

// The halt request that the drivers and the root searches test.
inline std::atomic<bool> HaltWorkers{false};

// Creates the records, their stacks, locks and events; a second call does nothing.
void InitThreads();
// (Re)starts the timer thread and the search threads for the Threads option.
i32 StartThreads();
// Ends the search threads and the timer thread.
void StopThreads();
// Copies `root` into the root record, clears the counters and wakes the timer.
void BeginSearch(const Position& root);
// Stops every search record; returns once the driver has switched the timer off.
void HaltAll();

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
