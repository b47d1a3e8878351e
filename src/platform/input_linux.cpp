#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/input.h"

namespace vornath {

// Only one thread reads at a time (the command thread between searches, the
// timer thread during one), and the poller runs on the reading thread.
static unsigned char Buffer[1 << 16];
static std::atomic<int> BufferStart{0};
static std::atomic<int> BufferEnd{0};
static std::atomic<bool> Ended{false};

// Appends what one read() gives; false at end of input or on an error.
static bool fill_buffer() {
  int start = BufferStart.load(std::memory_order_relaxed);
  int end = BufferEnd.load(std::memory_order_relaxed);
  if (start == end) {
    start = end = 0;
  } else if (end == int(sizeof Buffer) && start > 0) {
    std::memmove(Buffer, Buffer + start, size_t(end - start));
    end -= start;
    start = 0;
  }
  BufferStart.store(start, std::memory_order_relaxed);
  BufferEnd.store(end, std::memory_order_relaxed);
  if (end == int(sizeof Buffer)) return true;  // full: the reader must drain it first
  ssize_t n;
  do n = read(0, Buffer + end, sizeof Buffer - size_t(end));
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    Ended.store(true, std::memory_order_relaxed);
    return false;
  }
  BufferEnd.store(end + int(n), std::memory_order_release);
  return true;
}

int input_read_byte() {
  if (BufferStart.load(std::memory_order_acquire) == BufferEnd.load(std::memory_order_acquire)) {
    if (Ended.load(std::memory_order_relaxed) || !fill_buffer()) return InputEnd;
  }
  int start = BufferStart.load(std::memory_order_relaxed);
  int c = Buffer[start];
  BufferStart.store(start + 1, std::memory_order_release);
  return c;
}

// A whole line (or a buffer too full to wait for one) is ready to be read.
static bool line_buffered() {
  int start = BufferStart.load(std::memory_order_acquire);
  int end = BufferEnd.load(std::memory_order_acquire);
  if (end - start == int(sizeof Buffer)) return true;
  return std::memchr(Buffer + start, '\n', size_t(end - start)) != nullptr;
}

bool input_waiting() {
  if (Ended.load(std::memory_order_relaxed) || line_buffered()) return true;
  // Take whatever has arrived, but report input only for a complete line, so
  // that a reader never blocks in the middle of a line while the clock runs.
  // Hang-up and errors count as input: the reader then sees the end.
  pollfd p{0, POLLIN, 0};
  int r;
  do r = poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  if (r < 0) return true;
  if (r == 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return false;
  if (!fill_buffer()) return true;
  return line_buffered();
}

}  // namespace vornath
