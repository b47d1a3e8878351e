#include "shell/line_queue.h"

#include <cstring>

#include "base/print.h"
#include "board/types.h"
#include "shell/commands.h"

namespace vornath {

static_assert(LineBufferSize < LineQueueTextSize, "a whole line always fits");

// Pushes happen on the thread that reads during a search, pops on the command
// thread once it is idle; the input hand-over at the end of the search orders
// the two, so the queue needs no lock of its own. Static storage: nothing is
// allocated while a search runs.
//
// Lines lie one after another in a ring of text, each whole and NUL-ended.
// Positions count up without wrapping; position % size is the byte.
static char Text[LineQueueTextSize];
static u64 Begin[LineQueueSize];
static int Length[LineQueueSize];
static int Oldest = 0;
static int Count = 0;
static u64 Tail = 0;  // where the next line's text goes

static void drop_oldest() {
  print("info string command queue full, oldest line dropped: %.60s\n",
        Text + Begin[Oldest] % LineQueueTextSize);
  Oldest = (Oldest + 1) % LineQueueSize;
  Count--;
}

void queue_line(const char* line) {
  std::size_t n = std::strlen(line);
  if (n > LineBufferSize - 2) n = LineBufferSize - 2;
  const u64 need = n + 1;
  u64 at = Tail;
  // a line never wraps: skip the tail of the ring that is too short for it
  if (at % LineQueueTextSize + need > LineQueueTextSize)
    at += LineQueueTextSize - at % LineQueueTextSize;
  while (Count == LineQueueSize || (Count > 0 && at + need - Begin[Oldest] > LineQueueTextSize))
    drop_oldest();
  char* text = Text + at % LineQueueTextSize;
  std::memcpy(text, line, n);
  text[n] = 0;
  const int slot = (Oldest + Count) % LineQueueSize;
  Begin[slot] = at;
  Length[slot] = int(n);
  Count++;
  Tail = at + need;
}

bool take_queued_line(char* out, int size) {
  if (Count == 0) return false;
  std::size_t n = std::size_t(Length[Oldest]);
  if (n > std::size_t(size - 2)) n = std::size_t(size - 2);
  std::memcpy(out, Text + Begin[Oldest] % LineQueueTextSize, n);
  // the reader's convention: the terminator and the byte after it are NUL
  out[n] = out[n + 1] = 0;
  Oldest = (Oldest + 1) % LineQueueSize;
  Count--;
  return true;
}

}  // namespace vornath
