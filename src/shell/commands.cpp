#include "shell/commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "board/fen.h"
#include "board/perft.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "memory/hash_tables.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/sync.h"
#include "shell/bench.h"
#include "shell/driver.h"
#include "shell/flags.h"
#include "shell/options.h"
#include "shell/timer.h"
#include "shell/uci.h"
#include "tablebase/tablebase.h"

namespace vornath {

char LineBuffer[LineBufferSize];

static constexpr auto Relaxed = std::memory_order_relaxed;

// Reads up to a line feed. Keeps at most LineBufferSize - 2 characters, so the
// terminator and the byte after it stay inside the buffer; the rest of an
// overlong line is dropped. Returns false when the input ended (what was read
// before the end is left in the buffer).
static bool read_line() {
  int length = 0;
  for (;;) {
    int c = input_read_byte();
    if (c == InputEnd) {
      LineBuffer[length] = 0;
      LineBuffer[length + 1] = 0;
      return false;
    }
    if (c == '\n') break;
    if (length < LineBufferSize - 2) LineBuffer[length++] = char(c);
  }
  // text mode: a carriage return before the line feed is not part of the line
  if (length > 0 && LineBuffer[length - 1] == '\r') length--;
  LineBuffer[length] = 0;
  LineBuffer[length + 1] = 0;
  return true;
}

void read_and_dispatch(Position& root) {
  // 1.
  if (InputBlocked.load(Relaxed)) return;
  // 2.
  if (QuitRequested.load(Relaxed)) dispatch(root, "quit");
  // 3. 4.
  bool ended = !read_line();
  // 5. a last line without its line feed still counts; then the end acts as quit
  if (!ended || LineBuffer[0]) dispatch(root, LineBuffer);
  if (ended || QuitRequested.load(Relaxed)) dispatch(root, "quit");
}

bool input_poll() {
  if (InputBlocked.load(Relaxed)) return false;
  if (!SearchIdle.load(Relaxed) && InputStalled.load(Relaxed)) return false;
  return input_waiting();
}

static Lock ShutdownLock;
static std::atomic<bool> ReleaseInProgress{false};
static std::atomic<bool> Released{false};

// Frees every table once, whichever of the two reading threads gets here first.
static void release_all_tables() {
  if (ReleaseInProgress.load(Relaxed)) return;
  lock_enter(ShutdownLock);
  if (Released.load(Relaxed)) {
    lock_leave(ShutdownLock);
    return;
  }
  ReleaseInProgress.store(true, Relaxed);
  FreePvHash();
  FreePawnHash();
  FreeHash();
  FreeEvalHash();
  FreeWdlHash();
  free_slab();
  Released.store(true, Relaxed);
  lock_leave(ShutdownLock);
  ReleaseInProgress.store(false, Relaxed);
}

// The part of "stop" (and of "ucinewgame" during a search) after the idle test.
static void stop_running_search() {
  halt_search(0);
  if (HoldingBestmove.load(Relaxed)) return;
  SearchWaiter.store(true, Relaxed);
  while (!SearchIdle.load(Relaxed)) sleep_ms(1);
  SearchWaiter.store(false, Relaxed);
  InputBlocked.store(false, Relaxed);
}

static bool is(const char* line, const char* keyword) { return std::strcmp(line, keyword) == 0; }
static bool starts(const char* line, const char* keyword) {
  return std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}
// The text `offset` characters into the line, or its end when it is shorter.
static const char* after(const char* line, std::size_t offset) {
  std::size_t n = std::strlen(line);
  return line + (offset < n ? offset : n);
}

void dispatch(Position& root, const char* line) {
  static bool first_call = true;
  if (first_call) {
    first_call = false;
    lock_init(ShutdownLock);
  }
  NewGamePending.store(false, Relaxed);

  // Commands acted on also while a search runs.
  if (is(line, "quit")) {
    QuitRequested.store(true, Relaxed);
    dispatch(root, "stop");
    release_all_tables();
    std::fflush(stdout);
    // Helper threads may still run; skip destructors and atexit work.
    std::_Exit(0);
  }
  if (is(line, "stop")) {
    if (!SearchIdle.load(Relaxed)) stop_running_search();
    return;
  }
  if (is(line, "isready")) {
    print("readyok\n");
    return;
  }
  if (is(line, "stall")) {
    InputStalled.store(true, Relaxed);
    return;
  }
  if (is(line, "ponderhit")) {
    ponder_hit();
    return;
  }
  if (is(line, "ucinewgame")) {
    if (SearchIdle.load(Relaxed)) {
      new_game(root);
    } else {
      NewGamePending.store(true, Relaxed);
      stop_running_search();
    }
    return;
  }
  if (SearchRunning.load(Relaxed)) return;

  // The keywords below are tested in turn on the same line, but no line can
  // match two of them. A search reads input into the same buffer on the timer
  // thread, so nothing is tested on the line after a benchmark or a go.
  if (is(line, "benchmark")) {
    benchmark_command(root, "go movetime 1000");
  } else if (starts(line, "benchmark")) {
    benchmark_command(root, after(line, 10));
  } else {
    if (is(line, "makeundo")) makeundo_command(root);
    if (starts(line, "perft")) perft_command(root, after(line, 6));
    if (is(line, "eval")) eval_command(root);
    if (starts(line, "mainline")) mainline_command(root);
    if (starts(line, "wdl-lookup")) wdl_lookup_command(root);
    if (starts(line, "omni-lookup")) omni_lookup_command(root);
    if (starts(line, "go")) {
      go_command(root, line);
    } else {
      if (starts(line, "position")) position_command(root, after(line, 9));
      if (starts(line, "setoption name")) set_option(after(line, 15));
      if (is(line, "uci")) uci_command();
      if (is(line, "vci")) vci_command();
      if (is(line, "vcioff")) VciMode.store(false, Relaxed);
    }
  }
  InputBlocked.store(false, Relaxed);
}

}  // namespace vornath
