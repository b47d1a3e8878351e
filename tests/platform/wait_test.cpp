// Waiting that gives the core up: the sleep on a word, its wake, and the lock
// whose waiters sleep instead of spinning while the holder is slow.
#include "platform/wait.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "platform/clock.h"
#include "platform/sync.h"

using namespace vornath;

namespace {

std::int64_t thread_cpu_micros() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

TEST(PlatformWait, ReturnsAtOnceWhenTheWordDiffers) {
  std::atomic<std::uint32_t> word{5};
  const std::int64_t start = micro_tick();
  wait_on(word, 4);
  EXPECT_LT(micro_tick() - start, 100000);
}

TEST(PlatformWait, SleeperWakesOnTheChangeAndUsesNoCoreMeanwhile) {
  std::atomic<std::uint32_t> word{0};
  std::atomic<std::int64_t> cpu{-1};
  std::thread sleeper([&] {
    const std::int64_t before = thread_cpu_micros();
    while (word.load() == 0) wait_on(word, 0);
    cpu = thread_cpu_micros() - before;
  });
  sleep_ms(200);
  word.store(1);
  wake_all(word);
  sleeper.join();
  EXPECT_LT(cpu.load(), 20000) << "the sleeper spun instead of sleeping";
}

TEST(PlatformWait, NoWakeIsLostBetweenTheTestAndTheSleep) {
  // Two threads hand a token back and forth with no spin at all: a wake
  // that falls between a waiter's test and its sleep would hang this.
  std::atomic<std::uint32_t> turn{0};
  constexpr std::uint32_t Rounds = 20000;
  auto play = [&](std::uint32_t me) {
    for (std::uint32_t i = me; i < 2 * Rounds; i += 2) {
      for (std::uint32_t seen; (seen = turn.load()) != i;) wait_on(turn, seen);
      turn.store(i + 1);
      wake_all(turn);
    }
  };
  std::thread other(play, 1);
  play(0);
  other.join();
  EXPECT_EQ(turn.load(), 2 * Rounds);
}

TEST(PlatformLock, WaitersSleepWhileTheHolderIsSlow) {
  // A holder that keeps the lock 200 ms (as one the system has descheduled
  // would): its waiters must not burn their cores, or on a machine with
  // fewer cores than threads they take them from the holder.
  Lock lock;
  lock_init(lock);
  lock_enter(lock);
  constexpr int Waiters = 4;
  std::atomic<std::int64_t> cpu[Waiters];
  std::atomic<int> inside{0};
  std::thread waiters[Waiters];
  for (int i = 0; i < Waiters; ++i)
    waiters[i] = std::thread([&, i] {
      const std::int64_t before = thread_cpu_micros();
      lock_enter(lock);
      cpu[i] = thread_cpu_micros() - before;
      inside++;
      lock_leave(lock);
    });
  sleep_ms(200);
  EXPECT_EQ(inside.load(), 0);
  lock_leave(lock);
  for (std::thread& w : waiters) w.join();
  EXPECT_EQ(inside.load(), Waiters);
  for (int i = 0; i < Waiters; ++i) EXPECT_LT(cpu[i].load(), 20000) << "waiter " << i;
}
