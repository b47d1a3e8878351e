#include "shell/commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/print.h"
#include "board/diagram.h"
#include "board/fen.h"
#include "board/perft.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "memory/hash_tables.h"
#include "memory/slab.h"
#include "platform/input.h"
#include "platform/sync.h"
#include "search/tt.h"
#include "shell/bench.h"
#include "shell/driver.h"
#include "shell/flags.h"
#include "shell/go.h"
#include "shell/line_queue.h"
#include "shell/options.h"
#include "shell/timer.h"
#include "shell/uci.h"
#include "smp/threads.h"
#include "tablebase/tablebase.h"

namespace vornath {

char LineBuffer[LineBufferSize];

static constexpr auto Relaxed = std::memory_order_relaxed;

// Held by the timer thread while it reads and handles a line, and by the
// search driver when it switches the timer off: after that no line is half
// handled on the timer thread, and the queue is the driver's. A blocking
// mutex: the holder may wait for the rest of a line.
static std::mutex InputLock;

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

bool input_poll() {
  if (InputBlocked.load(Relaxed)) return false;
  if (!SearchIdle.load(Relaxed) && InputStalled.load(Relaxed)) return false;
  return input_waiting();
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

// A search is running: act on the commands that concern it, keep the rest in
// order for after its bestmove. Nothing here waits, so the driver can always
// take the input back (the next time check completes a halt on every thread).
static void search_command(const char* line) {
  if (is(line, "quit")) {
    QuitRequested.store(true, Relaxed);
    request_halt();
  } else if (is(line, "stop")) {
    request_halt();
  } else if (is(line, "isready")) {
    print("readyok\n");
  } else if (is(line, "stall")) {
    InputStalled.store(true, Relaxed);
  } else if (is(line, "ponderhit")) {
    ponder_hit();
  } else if (is(line, "ucinewgame")) {
    // the reset itself waits its turn behind the lines queued before it
    request_halt();
    queue_line(line);
  } else {
    queue_line(line);
  }
}

// After the end of input nothing more can come to stop a search that waits
// for a stop: end it now, as a GUI that went away would want.
static void stop_unless_limited() {
  if (Infinite.load(Relaxed) || DO_PONDER.load(Relaxed)) request_halt();
}

// One line (possibly the last, unterminated) read during a search.
static void handle_search_line() {
  bool ended = !read_line();
  if (LineBuffer[0]) search_command(LineBuffer);
  if (ended) InputEnded.store(true, Relaxed);
}

void read_search_input() {
  std::lock_guard<std::mutex> held(InputLock);
  for (;;) {
    if (!TimerOn.load(Relaxed)) break;
    if (InputEnded.load(Relaxed)) {
      stop_unless_limited();
      break;
    }
    if (!input_poll()) break;
    handle_search_line();
  }
}

void read_held_input() {
  if (!InputEnded.load(Relaxed)) handle_search_line();
  if (InputEnded.load(Relaxed)) stop_unless_limited();
}

void take_input_from_timer() {
  std::lock_guard<std::mutex> held(InputLock);
  lock_enter(TimerLock);
  TimerOn.store(false, Relaxed);
  lock_leave(TimerLock);
}

void quit_engine() {
  // Nothing searches now (a quit during a search or a benchmark has stopped
  // it and waited for its end), so the tables can go once the threads have.
  StopThreads();
  FreePvHash();
  FreePawnHash();
  FreeHash();
  FreeEvalHash();
  FreeWdlHash();
  free_slab();
  std::fflush(stdout);
  // skip destructors and atexit work: the tables are gone
  std::_Exit(0);
}

void command_loop(Position& root) {
  for (;;) {
    if (QuitRequested.load(Relaxed)) quit_engine();
    if (take_queued_line(LineBuffer, LineBufferSize)) {
      dispatch(root, LineBuffer);
      continue;
    }
    if (InputEnded.load(Relaxed)) quit_engine();
    bool ended = !read_line();
    if (ended) InputEnded.store(true, Relaxed);
    // a last line without its line feed still counts
    if (!ended || LineBuffer[0]) dispatch(root, LineBuffer);
  }
}

// The text of the last position command (after "position "): the benchmark
// sets up its own positions and puts the game's back from this afterwards.
static char PositionText[LineBufferSize] = "startpos";

static void remember_position(const char* text) {
  std::snprintf(PositionText, sizeof PositionText, "%s", text);
}

static void run_benchmark_line(Position& root, const char* line);

// "benchmark" and its go text; the position that was set is set again after it.
static void benchmark_line(Position& root, const char* line) {
  run_benchmark_line(root, line);
  // a quit during the benchmark ends the engine: nothing to restore
  if (!QuitRequested.load(Relaxed)) position_command(root, PositionText);
}

// The first word of the go text may be left out.
static void run_benchmark_line(Position& root, const char* line) {
  if (is(line, "benchmark")) {
    benchmark_command(root, "go movetime 1000");
    return;
  }
  const char* text = after(line, 10);
  if (starts(text, "go")) {
    benchmark_command(root, text);
  } else {
    char go[LineBufferSize + 4];
    std::snprintf(go, sizeof go, "go %s", text);
    benchmark_command(root, go);
  }
}

void dispatch(Position& root, const char* line) {
  if (is(line, "quit")) quit_engine();
  if (is(line, "stop")) return;  // no search runs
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
    new_game(root);
    remember_position("startpos");
    return;
  }

  // The keywords below are tested in turn on the same line, but no line can
  // match two of them. A search reads input into the same buffer on the timer
  // thread, so nothing is tested on the line after a benchmark or a go.
  if (starts(line, "benchmark")) {
    benchmark_line(root, line);
  } else {
    if (is(line, "makeundo")) makeundo_command(root);
    if (starts(line, "perft")) perft_command(root, after(line, 6));
    if (is(line, "eval")) eval_command(root);
    if (is(line, "d")) diagram_command(root);
    if (starts(line, "mainline")) mainline_command(root);
    if (starts(line, "wdl-lookup")) wdl_lookup_command(root);
    if (starts(line, "omni-lookup")) omni_lookup_command(root);
    if (starts(line, "go")) {
      go_command(root, line);
    } else {
      if (starts(line, "position")) {
        store_relaxed(TablebaseUse, u8(1));  // a new position: the evaluation may probe again
        remember_position(after(line, 9));
        position_command(root, PositionText);
      }
      if (starts(line, "setoption name")) set_option(after(line, 15));
      if (is(line, "uci")) uci_command();
      if (is(line, "vci")) vci_command();
      if (is(line, "vcioff")) VciMode.store(false, Relaxed);
    }
  }
  InputBlocked.store(false, Relaxed);
}

}  // namespace vornath
