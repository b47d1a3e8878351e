#include "platform/input.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vornath {

// Only one thread reads at a time (the command thread between searches, the
// timer thread during one), but the poller may look from the other side.
static unsigned char Buffer[4096];
static std::atomic<int> BufferStart{0};
static std::atomic<int> BufferEnd{0};
static std::atomic<bool> Ended{false};

int input_read_byte() {
  int start = BufferStart.load(std::memory_order_acquire);
  if (start == BufferEnd.load(std::memory_order_acquire)) {
    if (Ended.load(std::memory_order_relaxed)) return InputEnd;
    ssize_t n;
    do n = read(0, Buffer, sizeof Buffer);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      Ended.store(true, std::memory_order_relaxed);
      return InputEnd;
    }
    BufferStart.store(0, std::memory_order_relaxed);
    BufferEnd.store(int(n), std::memory_order_release);
    start = 0;
  }
  int c = Buffer[start];
  BufferStart.store(start + 1, std::memory_order_release);
  return c;
}

bool input_waiting() {
  if (BufferStart.load(std::memory_order_acquire) != BufferEnd.load(std::memory_order_acquire))
    return true;
  if (Ended.load(std::memory_order_relaxed)) return true;
  // A terminal in line mode becomes readable once a whole line is typed; a
  // pipe as soon as a byte arrives. Hang-up and errors count as input.
  pollfd p{0, POLLIN, 0};
  int r;
  do r = poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  if (r < 0) return true;
  return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace vornath
