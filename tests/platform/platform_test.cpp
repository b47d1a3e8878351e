// The operating-system layer: processors, clock, threads, events, libraries
// and the input poll.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "base/ints.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/input.h"
#include "platform/library.h"
#include "platform/memory.h"
#include "platform/sync.h"
#include "platform/thread.h"

using namespace vornath;

TEST(Platform, ProcessorFacts) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(processor_count(), CPU_COUNT(&set));
  __builtin_cpu_init();
  EXPECT_EQ(popcnt_supported(), bool(__builtin_cpu_supports("popcnt")));
}

TEST(Platform, ResidentMemoryCountsTouchedPagesOnly) {
  constexpr std::size_t Size = std::size_t(64) << 20, MB = std::size_t(1) << 20;
  const std::size_t before = resident_memory();
  ASSERT_GT(before, 0u);
  void* p = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  EXPECT_LT(resident_memory(), before + 8 * MB);  // mapped, not yet touched
  for (std::size_t i = 0; i < Size; i += 4096) static_cast<volatile char*>(p)[i] = 1;
  const std::size_t touched = resident_memory();
  EXPECT_GE(touched, before + 60 * MB);
  munmap(p, Size);
  EXPECT_LT(resident_memory(), touched - 56 * MB);
  EXPECT_GE(peak_resident_memory() + MB, touched);  // the peak is kept in coarser steps
}

TEST(Platform, TickCountsMillisecondsAsMicroseconds) {
  i64 a = tick();
  sleep_ms(20);
  i64 b = tick();
  EXPECT_EQ(a % 1000, 0);
  EXPECT_GE(b - a, 19000);
  EXPECT_LT(b - a, 1000000);
  i64 cpu = process_cpu_time();
  volatile u64 x = 0;
  for (int i = 0; i < 20000000; i++) x = x + i;
  EXPECT_GT(process_cpu_time(), cpu);
}

TEST(Platform, AutoResetEventReleasesOneWait) {
  Event e;
  event_init(e);
  EXPECT_FALSE(event_wait_for(e, 10));
  event_signal(e);  // remembered until a wait takes it
  EXPECT_TRUE(event_wait_for(e, 10));
  EXPECT_FALSE(event_wait_for(e, 10));
  event_destroy(e);
}

// Eight threads add to a plain counter under one lock, while the lock's
// holder now and then lingers (sleeps) inside: every addition counts, and the
// thread sanitizer sees each hand-over of the lock as an ordering.
TEST(PlatformLock, KeepsOthersOutAndHandsOver) {
  struct Shared {
    Lock lock;
    u64 count = 0;
  } shared;
  lock_init(shared.lock);
  constexpr int Threads = 8, Rounds = 20000;
  Thread t[Threads];
  for (Thread& x : t)
    ASSERT_TRUE(thread_start(
        x,
        [](void* arg) {
          auto& s = *static_cast<Shared*>(arg);
          for (int i = 0; i < Rounds; ++i) {
            lock_enter(s.lock);
            const u64 c = s.count;
            if (i % 5000 == 0) sleep_ms(1);
            s.count = c + 1;
            lock_leave(s.lock);
          }
        },
        &shared));
  for (Thread& x : t) thread_join(x);
  EXPECT_EQ(shared.count, u64(Threads) * Rounds);
  // a copied record's lock starts free, whatever the original's state
  lock_enter(shared.lock);
  Shared copy = shared;
  lock_enter(copy.lock);
  lock_leave(copy.lock);
  lock_leave(shared.lock);
}

TEST(Platform, ThreadRunsUntilItsRoutineReturns) {
  struct Shared {
    Event go;
    std::atomic<int> value{0};
  } shared;
  event_init(shared.go);
  Thread t;
  ASSERT_TRUE(thread_start(
      t,
      [](void* p) {
        auto& s = *static_cast<Shared*>(p);
        event_wait(s.go);
        s.value = 42;
      },
      &shared));
  sleep_ms(5);
  EXPECT_TRUE(thread_active(t));
  event_signal(shared.go);
  for (int i = 0; i < 5000 && thread_active(t); i++) sleep_ms(1);
  EXPECT_FALSE(thread_active(t));
  EXPECT_EQ(shared.value, 42);
  thread_join(t);
  thread_join(t);  // a second join is harmless
  event_destroy(shared.go);
}

TEST(Platform, LibraryLoadsByNameAndExport) {
  Library lib = library_open("libm.so.6");
  ASSERT_NE(lib, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(library_symbol(lib, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(library_symbol(lib, "no_such_export_anywhere"), nullptr);
  library_close(lib);
  EXPECT_EQ(library_open("no-such-library.so"), nullptr);
  EXPECT_EQ(library_open("/no/such/dir/lib.so"), nullptr);
  EXPECT_EQ(library_open(""), nullptr);
  EXPECT_EQ(library_symbol(nullptr, "cos"), nullptr);
}

// Runs `body` in a child whose standard input is the read end of a pipe;
// the child's exit code is its verdict.
template <typename Body>
static int with_piped_stdin(Body body) {
  int p[2], gate[2];
  if (pipe(p) != 0 || pipe(gate) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(p[0], 0);
    close(p[0]);
    // the body may close the last writer only once the parent's copy is gone,
    // so wait for the parent to close its ends of both pipes
    close(gate[1]);
    char c;
    while (read(gate[0], &c, 1) > 0) {
    }
    close(gate[0]);
    _exit(body(p[1]));
  }
  close(p[0]);
  close(p[1]);
  close(gate[0]);
  close(gate[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Platform, InputPollSeesBytesAndTheEndOfAPipe) {
  int verdict = with_piped_stdin([](int writer) {
    if (input_waiting()) return 1;  // nothing written yet
    if (write(writer, "ab\n", 3) != 3) return 2;
    if (!input_waiting()) return 3;
    if (input_read_byte() != 'a') return 4;
    // the rest is buffered: still waiting
    if (!input_waiting()) return 5;
    if (input_read_byte() != 'b' || input_read_byte() != '\n') return 6;
    if (input_waiting()) return 7;
    // half a line is not input yet: reading it would block the time checks
    if (write(writer, "is", 2) != 2) return 11;
    if (input_waiting()) return 12;
    if (write(writer, "ready\n", 6) != 6) return 13;
    if (!input_waiting()) return 14;
    for (char c : std::string("isready\n"))
      if (input_read_byte() != c) return 15;
    close(writer);  // a closed pipe counts as input so the reader sees the end
    if (!input_waiting()) return 8;
    if (input_read_byte() != InputEnd) return 9;
    if (!input_waiting() || input_read_byte() != InputEnd) return 10;
    return 0;
  });
  EXPECT_EQ(verdict, 0);
}
