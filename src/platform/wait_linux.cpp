#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "platform/wait.h"

namespace vornath {

static_assert(sizeof(std::atomic<std::uint32_t>) == 4, "the kernel waits on a plain 32-bit word");

namespace {
long futex(std::atomic<std::uint32_t>& word, int op, std::uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), op | FUTEX_PRIVATE_FLAG, value,
                 nullptr, nullptr, 0);
}
}  // namespace

void yield_core() { sched_yield(); }

void wait_on(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  // the kernel compares the word under its own lock, so a change and wake
  // that come between the caller's test and this call are never lost
  futex(word, FUTEX_WAIT, expected);
}

void wake_one(std::atomic<std::uint32_t>& word) { futex(word, FUTEX_WAKE, 1); }
void wake_all(std::atomic<std::uint32_t>& word) { futex(word, FUTEX_WAKE, INT_MAX); }

}  // namespace vornath
