// The thread pool with one search thread: records, the timer handshake at
// search start, and the halt that waits for the driver to switch the timer off.
#include "smp/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "shell/driver.h"
#include "shell/flags.h"
#include "shell/options.h"
#include "shell/timer.h"

namespace vornath {
namespace {

class SmpThreadPool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitThreads();
    StartThreads();
  }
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
      if (s > 0) EXPECT_NE(p.stack, Pool[t][s - 1].stack);
    }
}

TEST_F(SmpThreadPool, TimerThreadIsReady) {
  EXPECT_TRUE(TimerReady);
  EXPECT_FALSE(TimerRunning);
  EXPECT_EQ(IdleMask.load(), 0u);
  EXPECT_EQ(ThreadCount, std::clamp<int>(Threads, 1, MaxThreads));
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
