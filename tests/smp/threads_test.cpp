// The thread pool: records, the timer handshake at search start, the halt
// that waits for the driver to switch the timer off, the helper threads that
// the Threads option starts and ends, and searches on several threads.
#include "smp/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "board/picker.h"
#include "platform/clock.h"
#include "search/search_fixture.h"
#include "shell/driver.h"
#include "shell/flags.h"
#include "shell/options.h"
#include "shell/timer.h"
#include "support/pinned.h"

namespace vornath {
namespace {

// Threads of this process, as the system counts them.
int live_threads() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++n;
  }
  return n;
}

// Restarts the pool with `n` threads and waits until every helper that is
// not parked waits for work.
void restart(int n) {
  Threads = n;
  ASSERT_EQ(StartThreads(), n);
  // threads past the splitting ones never wait for split work
  const int splitting = std::min(searching_threads(), SplittingThreads);
  const u64 helpers = ((u64(1) << splitting) - 1) & ~u64(1);
  for (int i = 0; i < 5000 && IdleMask.load() != helpers; ++i) sleep_ms(1);
  ASSERT_EQ(IdleMask.load(), helpers);
}

// A search of `b` begun on the pool's root record as the driver begins one,
// and the pool left as the driver leaves it.
void begin_on_pool(test::SearchBoard& b) {
  RootBestMove = 0;
  SearchIdle = false;
  BeginSearch(b.pos);
}
void end_on_pool() {
  TimerOn = false;
  SearchIdle = true;
}

// Iterative deepening to `depth` on the pool's root record, as the driver runs it.
int deepen_on_pool(test::SearchBoard& b, int depth) {
  begin_on_pool(b);
  Position& r = Pool[0][0];
  int v = 0;
  for (int d = 2; d <= depth; d += 2)
    v = r.white_to_move ? SearchPV<true>(r, -ValueMate, ValueMate, d, false)
                        : SearchPV<false>(r, -ValueMate, ValueMate, d, false);
  end_on_pool();
  return v;
}

class SmpThreadPool : public ::testing::Test {
 protected:
  // The split mechanics on as many threads as each test asks for, whatever
  // the machine: no thread is parked past the processors.
  static void SetUpTestSuite() {
    ParkSpareThreads = false;
    InitThreads();
    StartThreads();
  }
  static void TearDownTestSuite() { ParkSpareThreads = true; }
  void SetUp() override {
    RootBestMove = 0;  // the timer's checks then return at once
    SearchRunning = false;
  }
};

TEST_F(SmpThreadPool, RecordsHaveTheirOwnStacks) {
  InitThreads();  // a second call changes nothing
  for (int t = 0; t < MaxThreads; ++t)
    for (int s = 0; s < SlotsPerThread; ++s) {
      const Position& p = Pool[t][s];
      EXPECT_EQ(p.thread_index, t);
      EXPECT_EQ(p.slot_index, s);
      ASSERT_NE(p.stack, nullptr);
      EXPECT_EQ(p.cur, p.stack + 1);
      if (s > 0) {
        EXPECT_NE(p.stack, Pool[t][s - 1].stack);
      }
    }
}

TEST_F(SmpThreadPool, TimerThreadIsReady) {
  EXPECT_TRUE(TimerReady);
  EXPECT_FALSE(TimerRunning);
  EXPECT_EQ(ThreadCount, std::clamp<int>(Threads, 1, MaxThreads));
  EXPECT_EQ(RunningThreads, ThreadCount);
}

TEST_F(SmpThreadPool, BeginSearchCopiesTheRootAndStartsTheTimer) {
  static PlyState stack[StackSize];
  Position root{};
  root.stack = stack;
  root.cur = stack + 1;
  root.board[4] = WK;
  root.white_to_move = 1;
  root.height = 0;
  stack[0].key = 11;
  stack[1].key = 22;
  root.key_history[0] = 11;
  root.key_history[1] = 22;
  root.key_count = 1;
  Pool[0][0].nodes = 99;
  Pool[3][5].stop = 1;
  SearchIdle = false;
  BeginSearch(root);
  const Position& r = Pool[0][0];
  EXPECT_EQ(r.board[4], WK);
  EXPECT_EQ(r.stack[0].key, 11u);
  EXPECT_EQ(r.stack[1].key, 22u);
  EXPECT_EQ(r.cur, r.stack + 1);
  EXPECT_EQ(r.key_count, 1u);
  EXPECT_EQ(r.key_history[1], 22u);
  EXPECT_EQ(r.nodes, 0u);
  EXPECT_EQ(r.busy, 1);
  EXPECT_EQ(Pool[3][5].stop, 0);
  EXPECT_EQ(WorkSlot[0], &r);
  EXPECT_FALSE(SearchIdle);
  EXPECT_TRUE(TimerOn);
  EXPECT_TRUE(TimerRunning);

  // HaltAll stops every record and returns only once the timer is off.
  std::atomic<bool> returned{false};
  std::thread halting([&] {
    HaltAll();
    returned = true;
  });
  sleep_ms(20);
  EXPECT_FALSE(returned);
  EXPECT_TRUE(HaltWorkers);
  EXPECT_EQ(load_relaxed(Pool[7][7].stop), 1);
  TimerOn = false;
  halting.join();
  EXPECT_TRUE(returned);
  SearchIdle = true;
  // The timer thread leaves its loop and waits for the next search.
  for (int i = 0; i < 1000 && TimerRunning; ++i) sleep_ms(1);
  EXPECT_FALSE(TimerRunning);
  HaltWorkers = false;
}

TEST_F(SmpThreadPool, SearchesFollowEachOtherWithoutLosingTheTimer) {
  static PlyState stack[StackSize];
  Position root{};
  root.stack = stack;
  root.cur = stack + 1;
  for (int i = 0; i < 20; ++i) {
    SearchIdle = false;
    BeginSearch(root);
    ASSERT_TRUE(TimerRunning) << i;
    TimerOn = false;
    SearchIdle = true;  // no wait: the next search starts at once
  }
}

TEST_F(SmpThreadPool, ThreadsOptionStartsAndEndsHelpers) {
  // Every count between searches: the old helpers end before the new set
  // starts, so the process holds exactly the timer and Threads - 1 helpers.
  const int saved = Threads;
  restart(1);
  const int base = live_threads();
  for (int n : {8, 3, 1, 14, 4, MaxThreads, 2}) {
    restart(n);
    EXPECT_EQ(live_threads(), base + n - 1) << n << " threads";
    EXPECT_TRUE(TimerReady);
  }
  restart(saved);
}

TEST_F(SmpThreadPool, OneThreadNeverSplits) {
  restart(1);
  test::SearchBoard b;
  b.set("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  test::clear_all_tables();
  const u64 splits = total_splits(), joins = total_joins();
  deepen_on_pool(b, 22);
  EXPECT_GT(total_nodes(), 100000u);  // deep enough for nodes that may split
  EXPECT_EQ(total_splits(), splits);
  EXPECT_EQ(total_joins(), joins);
  EXPECT_EQ(IdleMask.load(), 0u);
}

TEST_F(SmpThreadPool, SplitLeavesItsResultMoveWhereTheCallerReadsIt) {
  // Rxd5 wins the queen and is the only move above 500. Whichever thread
  // takes it, the node's value and its cutoff or best move are the split's,
  // and the move lands in the record above the node (not in the node's own,
  // which holds the move that led to it).
  // With `full`, every other record of the owner's thread is in use: the
  // owner gets no copy and only waits while the helper searches, and its own
  // record comes back to it untouched, still in use.
  restart(2);
  // the PV children (depth 13 after Rxd5's extension) must not split again:
  // the test counts this one split
  struct PvDepth {
    i32 saved = SplitDepthPV;
    PvDepth() { SplitDepthPV = 14; }
    ~PvDepth() { SplitDepthPV = saved; }
  } pv_depth;
  struct Case {
    int type, alpha, beta, value;  // value 0: at least alpha + 1
    bool move, full;
  };
  for (const Case c :
       {Case{NodeALL, 500, 500, 500, true, false}, Case{NodeCUT, 500, 500, 500, true, false},
        Case{NodeALL, 2000, 2000, 1999, false, false}, Case{NodePV, 100, 2000, 0, true, false},
        Case{NodePV, 1500, 2000, 1500, false, false}, Case{NodeALL, 500, 500, 500, true, true}}) {
    test::clear_all_tables();
    test::SearchBoard b;
    b.set("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
    begin_on_pool(b);
    Position& p = Pool[0][0];
    const u16 led_here = p.cur->move;
    p.cur[1].move = 0x1234;
    for (int s = 1; s < SlotsPerThread; ++s) store_relaxed(Pool[0][s].busy, u8(c.full));
    Picker picker;
    start_picker(picker, 0, 0);
    int v = 0;
    const u64 splits = total_splits();
    const bool split = TrySplit(p, picker, 14, c.beta, c.alpha, c.type, &v);
    end_on_pool();
    for (int s = 1; s < SlotsPerThread; ++s) store_relaxed(Pool[0][s].busy, u8(0));
    ASSERT_TRUE(split);
    EXPECT_EQ(load_relaxed(p.busy), 1) << c.full;
    EXPECT_EQ(WorkSlot[0].load(), &p) << c.full;
    EXPECT_EQ(total_splits(), splits + 1);
    if (c.value)
      EXPECT_EQ(v, c.value) << c.type;
    else
      EXPECT_GT(v, c.alpha) << c.type;
    EXPECT_EQ(p.cur[1].move, c.move ? b.parse("d2d5") & 0x7fff : 0) << c.type;
    EXPECT_EQ(p.cur->move, led_here);
  }
}

TEST_F(SmpThreadPool, SplitTakesAtMostTwoHelpers) {
  // Every helper waits when the split begins: the split takes two of them
  // at any thread count, and each one there is when fewer wait.
  for (const int n : {2, 3, 8, 12}) {
    restart(n);
    test::clear_all_tables();
    test::SearchBoard b;
    b.set("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    begin_on_pool(b);
    const u64 handed = total_handed();
    Picker picker;
    start_picker(picker, 0, 0);
    int v = 0;
    const bool split = TrySplit(Pool[0][0], picker, 10, 2000, 2000, NodeALL, &v);
    end_on_pool();
    ASSERT_TRUE(split);
    EXPECT_EQ(v, 1999);
    EXPECT_EQ(total_handed() - handed, u64(std::min(n - 1, MaxSplitHelpers))) << n;
  }
}

// Nodes a second of a parallel search of the middlegame board to `depth`.
double parallel_nps(int threads, int depth) {
  restart(threads);
  test::clear_all_tables();
  test::SearchBoard b;
  b.set("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  const std::int64_t start = micro_tick();
  deepen_on_pool(b, depth);
  return double(total_nodes()) / double(std::max<std::int64_t>(1, micro_tick() - start));
}

TEST_F(SmpThreadPool, TwiceAsManyThreadsAsCoresKeepTheirSpeed) {
  // On a shared machine the engine often has fewer cores than threads. A
  // thread that waits (for work, a lock or its split's helpers) must give
  // its core to one that has work: waiters that spin for milliseconds make
  // eight threads on two cores three to four times slower than two here
  // (fifteen times, eight on four cores, in a release build). All eight
  // search here (the suite parks none); parking has a test of its own.
  const int saved = Threads;
  {
    testing::Pinned two(2);  // the pool's threads inherit it
    if (two.count < 2) GTEST_SKIP() << "needs two processors";
    double per_core = 0, twice = 0;
    for (int round = 0; round < 2; ++round) {  // interleaved, the better of two
      per_core = std::max(per_core, parallel_nps(2, 20));
      twice = std::max(twice, parallel_nps(8, 20));
    }
    EXPECT_GT(twice, 0.6 * per_core)
        << "8 threads on 2 cores: " << twice << " nodes/us, 2 threads: " << per_core;
  }
  restart(saved);
}

TEST_F(SmpThreadPool, IdleHelpersGiveTheirCoresUpDuringASearch) {
  // The helpers a split takes come back from it to wait, beside those that
  // waited throughout, while the search goes on: after microseconds of
  // spinning each sleeps, and uses no core until woken (a helper that spins
  // for milliseconds takes them from the busy threads).
  const int saved = Threads;
  restart(8);
  test::clear_all_tables();
  test::SearchBoard b;
  b.set("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  begin_on_pool(b);
  std::int64_t least = INT64_MAX;  // the quietest round: other load only adds
  for (int round = 0; round < 3; ++round) {
    const u64 handed = total_handed();
    Picker picker;
    start_picker(picker, 0, 0);
    int v = 0;
    ASSERT_TRUE(TrySplit(Pool[0][0], picker, 4, 2000, 2000, NodeALL, &v));
    EXPECT_EQ(total_handed() - handed, u64(MaxSplitHelpers));
    const std::int64_t cpu = process_cpu_time();
    sleep_ms(30);  // the search runs on, with nothing to hand out
    least = std::min(least, process_cpu_time() - cpu);
  }
  end_on_pool();
  restart(saved);
  EXPECT_LT(least, 4000) << "microseconds of CPU in 30 ms of seven idle helpers";
}

// The same mate is found on one thread and on many; the helpers split and
// are all back waiting afterwards, every copy and split point released.
class SmpParallelSearch : public SmpThreadPool, public ::testing::WithParamInterface<int> {};

TEST_P(SmpParallelSearch, FindsTheMateAndReleasesEveryRecord) {
  const char* fen = "6k1/8/8/5K2/8/8/8/R7 w - - 0 1";
  test::SearchBoard b;
  restart(1);
  test::clear_all_tables();
  b.set(fen);
  const int one = deepen_on_pool(b, 18);
  const int n = GetParam();
  restart(n);
  test::clear_all_tables();
  b.set(fen);
  const u64 splits = total_splits();
  u64 work[MaxThreads];
  for (int t = 0; t < n; ++t) work[t] = Stats[t].handed.load() + Stats[t].joins.load();
  EXPECT_EQ(deepen_on_pool(b, 18), one);
  EXPECT_GT(total_splits(), splits);
  test::SearchBoard mid;
  mid.set("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  const int v = deepen_on_pool(mid, 24);
  EXPECT_GT(v, -300);
  EXPECT_LT(v, 300);
  // The node's caller reads its best move from the record above it, split or
  // not: the move of its exact entry.
  const Position& root = Pool[0][0];
  EXPECT_NE(root.cur[1].move, 0);
  EXPECT_EQ(root.cur[1].move, pv_hash_move(root.cur->key) & 0x7fff);
  const u64 helpers = (u64(1) << std::min(n, SplittingThreads)) - 2;
  for (int i = 0; i < 2000 && IdleMask.load() != helpers; ++i) sleep_ms(1);
  EXPECT_EQ(IdleMask.load(), helpers);
  // past the splitting threads nobody is handed split work or joins a split
  for (int t = SplittingThreads; t < n; ++t)
    EXPECT_EQ(Stats[t].handed.load() + Stats[t].joins.load(), work[t]) << t;
  for (int t = 0; t < n; ++t)
    for (int s = 0; s < SlotsPerThread; ++s)
      if (t || s) {
        EXPECT_EQ(load_relaxed(Pool[t][s].busy), 0) << t << "/" << s;
      }
  for (const SplitPoint& sp : SplitPoints) EXPECT_EQ(load_relaxed(sp.in_use), 0);
  for (int t = 1; t < n; ++t) EXPECT_EQ(WorkSlot[t].load(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Smp, SmpParallelSearch, ::testing::Values(4, 8, 14));

TEST_F(SmpThreadPool, RestartKeepsOneTimer) {
  int saved = Threads;
  Threads = 3;
  EXPECT_EQ(StartThreads(), 3);
  EXPECT_EQ(ThreadCount, 3);
  EXPECT_TRUE(TimerReady);
  Threads = saved;
  StartThreads();
}

}  // namespace
}  // namespace vornath
