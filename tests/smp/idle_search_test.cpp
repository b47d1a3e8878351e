// Helpers that find no split point search the root on a record of their own:
// they start once the root moves are known, share the main search's later
// root moves out, a split takes them back at once, they never split
// themselves, closing or halting ends them, and they pause while the
// process gets fewer cores than it runs threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>

#include "board/picker.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "search/search_fixture.h"
#include "shell/driver.h"
#include "shell/flags.h"
#include "shell/root.h"
#include "shell/timer.h"
#include "smp/threads.h"
#include "support/pinned.h"

namespace vornath {
namespace {

std::atomic<int> Entered[MaxThreads];
std::atomic<int> Left[MaxThreads];
std::atomic<int> SplitsTried{0};
std::atomic<int> SplitsMade{0};
std::atomic<bool> Spin{false};  // the stub keeps its core busy, as a search does

// Stands for the shell's root search: runs until its record is stopped, and
// on thread 1 first tries to split its own record.
void idle_stub(Position& pos, int t) {
  Entered[t]++;
  if (t == 1) {
    Picker picker;
    start_picker(picker, 0, 0);
    int v = 0;
    SplitsTried++;
    if (TrySplit(pos, picker, 14, 100, 100, NodeALL, &v)) SplitsMade++;
  }
  while (!load_relaxed(pos.stop))
    if (Spin)
      cpu_relax();
    else
      sleep_ms(1);
  Left[t]++;
}

// Waits until each helper below `threads` (those in `only`) has reached the count.
bool wait_for(const std::atomic<int>* counts, int threads, int at_least, u64 only = ~u64(0)) {
  for (int i = 0; i < 5000; ++i) {
    bool all = true;
    for (int t = 1; t < threads; ++t) all &= !(only >> t & 1) || counts[t].load() >= at_least;
    if (all) return true;
    sleep_ms(1);
  }
  return false;
}

class SmpIdleSearch : public ::testing::Test {
 protected:
  // threads of the pool: no more than the processors, or they never start
  int N = std::min(4, processor_count());
  void SetUp() override {
    if (N < 2) GTEST_SKIP() << "one processor: no helper may search on its own";
    InitThreads();
    Threads = N;
    ASSERT_EQ(StartThreads(), N);
    for (int t = 0; t < MaxThreads; ++t) Entered[t] = Left[t] = 0;
    SplitsTried = SplitsMade = 0;
    Spin = false;
    IdlePacing = false;  // the stub uses no core; the pacing has tests of its own
    IdleSearch = idle_stub;
    test::clear_all_tables();
    board.set("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    RootBestMove = 0;
    SearchIdle = false;
    BeginSearch(board.pos);
  }
  void TearDown() override {
    close_idle_search();
    TimerOn = false;
    SearchIdle = true;
    IdleSearch = nullptr;
    IdlePacing = true;
  }
  test::SearchBoard board;
};

TEST_F(SmpIdleSearch, NothingStartsBeforeTheRootMovesAreKnown) {
  sleep_ms(30);
  for (int t = 0; t < N; ++t) EXPECT_EQ(Entered[t].load(), 0) << t;
}

TEST_F(SmpIdleSearch, ASplitTakesTheHelpersBackAndTheyResumeAfterIt) {
  open_idle_search();
  ASSERT_TRUE(wait_for(Entered, N, 1));
  EXPECT_EQ(Entered[0].load(), 0) << "the main thread searches the root itself";
  for (int t = 1; t < N; ++t) {
    Position* r = IdleRecord[t].load();
    ASSERT_NE(r, nullptr) << t;
    EXPECT_EQ(r->thread_index, t);
    EXPECT_EQ(load_relaxed(r->busy), 1);
    EXPECT_EQ(r->cur->key, board.pos.cur->key) << "a copy of the search's root";
  }
  // their own records never split, though every other helper counts as idle
  for (int i = 0; i < 5000 && SplitsTried.load() == 0; ++i) sleep_ms(1);
  EXPECT_EQ(SplitsTried.load(), 1);
  EXPECT_EQ(SplitsMade.load(), 0);

  const u64 handed = total_handed();
  Picker picker;
  start_picker(picker, 0, 0);
  int v = 0;
  ASSERT_TRUE(TrySplit(Pool[0][0], picker, 14, 2000, 2000, NodeALL, &v));
  const int taken = std::min(N - 1, MaxSplitHelpers);
  EXPECT_EQ(total_handed() - handed, u64(taken)) << "idle searchers are free to help";
  // the split stopped the searches of the helpers it took, and only theirs
  u64 stopped = 0;
  for (int t = 1; t < N; ++t)
    if (Left[t].load() >= 1) stopped |= u64(1) << t;
  EXPECT_EQ(std::popcount(stopped), taken);
  // with the split over, nothing better to do than the root again
  EXPECT_TRUE(wait_for(Entered, N, 2, stopped));
}

TEST_F(SmpIdleSearch, ClosingOrHaltingEndsThemForGood) {
  for (bool halt : {false, true}) {
    open_idle_search();
    ASSERT_TRUE(wait_for(Entered, N, halt ? 2 : 1)) << halt;
    if (halt) {
      TimerOn = false;  // the driver's part of the halt handshake
      HaltAll();
    } else {
      close_idle_search();
      for (int t = 1; t < N; ++t) {
        EXPECT_EQ(IdleRecord[t].load(), nullptr) << t;
        EXPECT_EQ(Left[t].load(), Entered[t].load()) << "close returned before helper " << t;
      }
    }
    ASSERT_TRUE(wait_for(Left, N, halt ? 2 : 1)) << halt;
    int entered[MaxThreads];
    for (int t = 0; t < N; ++t) entered[t] = Entered[t].load();
    sleep_ms(30);
    for (int t = 0; t < N; ++t) EXPECT_EQ(Entered[t].load(), entered[t]) << halt << " " << t;
    if (halt) {
      HaltWorkers = false;
      BeginSearch(board.pos);
    }
  }
}

TEST_F(SmpIdleSearch, OneThreadHasNoHelperToSearch) {
  close_idle_search();
  TimerOn = false;
  SearchIdle = true;
  Threads = 1;
  ASSERT_EQ(StartThreads(), 1);
  SearchIdle = false;
  BeginSearch(board.pos);
  open_idle_search();
  sleep_ms(20);
  EXPECT_EQ(Entered[0].load(), 0);
  EXPECT_EQ(IdleRecord[0].load(), nullptr);
}

TEST_F(SmpIdleSearch, ThreadsPastTheProcessorsStayParked) {
  // Four threads on two processors: the helper with a core searches on its
  // own and is the only one a split may take; the two past the processors
  // never announce themselves idle, search or take work.
  close_idle_search();
  TimerOn = false;
  SearchIdle = true;
  Threads = 4;
  int started = 0;
  {
    testing::Pinned two(2);  // the fixture's two or more processors
    ASSERT_EQ(two.count, 2);
    started = StartThreads();
  }
  ASSERT_EQ(started, 4);
  SearchIdle = false;
  BeginSearch(board.pos);
  open_idle_search();
  ASSERT_TRUE(wait_for(Entered, 2, 1));
  sleep_ms(30);
  EXPECT_EQ(IdleMask.load(), u64(0b10));
  u64 before[4];
  for (int t = 0; t < 4; ++t) before[t] = Stats[t].handed.load() + Stats[t].joins.load();
  Picker picker;
  start_picker(picker, 0, 0);
  int v = 0;
  ASSERT_TRUE(TrySplit(Pool[0][0], picker, 14, 2000, 2000, NodeALL, &v));
  EXPECT_EQ(Stats[1].handed.load() + Stats[1].joins.load() - before[1], 1u);
  for (int t : {2, 3}) {
    EXPECT_EQ(Entered[t].load(), 0) << t;
    EXPECT_EQ(Stats[t].handed.load() + Stats[t].joins.load(), before[t]) << t;
  }
}

TEST_F(SmpIdleSearch, TheyPauseWhileTheProcessGetsFewerCoresThanThreads) {
  // Sleeping stubs use no core, as helpers do whose cores other programs
  // have taken: within a few samples of the pacing they are stopped and no
  // new one starts.
  IdlePacing = true;
  open_idle_search();
  ASSERT_TRUE(wait_for(Entered, N, 1));
  for (int i = 0; i < 3000 && !idle_search_paused(); ++i) sleep_ms(1);
  ASSERT_TRUE(idle_search_paused());
  ASSERT_TRUE(wait_for(Left, N, 1));
  int entered[MaxThreads];
  for (int t = 0; t < N; ++t) entered[t] = Entered[t].load();
  sleep_ms(100);
  for (int t = 0; t < N; ++t) EXPECT_EQ(Entered[t].load(), entered[t]) << t;
}

TEST_F(SmpIdleSearch, TheRootSearchOfAHelperFillsTheHashAheadOfTheMainSearch) {
  // No main search runs: whatever the hash holds below the root, helpers
  // searching a depth or two ahead of the published one put it there.
  IdleSearch = idle_search;
  const Move lead = board.parse("b1c3") & 0x7fff;
  RootMoveList[0] = RootMove{board.parse("e1g1") & 0x7fff, 0, 0};
  RootMoveList[1] = RootMove{lead, 0, 0};
  RootMoveList[2] = RootMove{board.parse("d2d3") & 0x7fff, 0, 0};
  RootMoveList[3].move = 0;
  RootBestMove = lead;
  // set up before the helpers start: a FEN sets the castling tables they read
  test::SearchBoard child;
  child.set("r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", "b1c3");
  const u64 key = child.pos.cur->key;
  begin_idle_search();
  IdleDepth = 8;
  auto helper_nodes = [&](int t) {
    u64 nodes = 0;
    for (const Position& p : Pool[t]) nodes += load_relaxed(p.nodes);
    return nodes;
  };
  auto all_searched = [&] {
    for (int t = 1; t < N; ++t)
      if (helper_nodes(t) == 0) return false;
    return true;
  };
  int deepest = 0;
  for (int i = 0; i < 10000 && (deepest < 8 || !all_searched()); ++i) {
    sleep_ms(1);
    const HashEntry* bucket = hash_bucket(key);
    for (int k = 0; k < BucketSize; ++k) {
      const HashSlot e = hash_read(bucket[k]);
      if (e.check == hash_check(key))
        deepest = std::max<int>({deepest, e.lower_depth, e.upper_depth});
    }
  }
  close_idle_search();
  EXPECT_GE(deepest, 8) << "the lead move's reply searched at the published depth or deeper";
  for (int t = 1; t < N; ++t) EXPECT_GT(helper_nodes(t), 0u) << "helper " << t;
  EXPECT_EQ(load_relaxed(Pool[0][0].nodes), 0u);
  RootMoveList[0].move = 0;
}

TEST_F(SmpIdleSearch, AMoveASplitTookBackIsOfferedAgainAndNoneTheMainSearchReached) {
  const char* moves[] = {"e1g1", "b1c3", "d2d3", "a2a3"};
  for (int i = 0; i < 4; ++i) RootMoveList[i] = RootMove{board.parse(moves[i]) & 0x7fff, 0, 0};
  RootMoveList[4].move = 0;
  publish_idle_round(8, -10, 10, true);
  EXPECT_EQ(claim_idle_move(4), 1) << "the first move is the main search's";
  EXPECT_EQ(claim_idle_move(4), 2);
  release_idle_move(1, false);  // a split took that helper back
  release_idle_move(2, true);
  main_reaches_idle_move(3);
  EXPECT_EQ(claim_idle_move(4), 1);
  EXPECT_EQ(claim_idle_move(4), 4) << "2 is finished and 3 the main search's";
  publish_idle_round(10, -10, 10, true);
  EXPECT_EQ(claim_idle_move(4), 1) << "a new iteration offers every move again";
  // the next search (the helpers keep waiting: the stub does not claim)
  begin_idle_search();
  EXPECT_EQ(claim_idle_move(4), 4) << "the stopped search's free moves are not this root's";
  close_idle_search();
  RootMoveList[0].move = 0;
}

}  // namespace
}  // namespace vornath
