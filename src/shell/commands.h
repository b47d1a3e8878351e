// The command loop's pieces: reading lines, the dispatcher of an idle engine,
// the few commands that act while a search runs, and quitting.
#pragma once

#include <atomic>

#include "board/position.h"

namespace vornath {

// The current input line, NUL-terminated; one buffer for both reading threads.
constexpr int LineBufferSize = 65536;
extern char LineBuffer[LineBufferSize];

// Standard input has ended (or failed). Searches with a limit still run to
// it; an infinite or ponder search is stopped at once.
inline std::atomic<bool> InputEnded{false};

// Reads and runs commands until quit or the end of input, lines queued during
// a search first. Never returns.
[[noreturn]] void command_loop(Position& root);

// Executes one command line while no search runs (the keyword table).
void dispatch(Position& root, const char* line);

// Reads input while a search runs. On the timer thread: every waiting line,
// while the timer is on. Lines that may act during a search (stop, ponderhit,
// isready, quit, ucinewgame, stall) act now; every other one is queued for the
// command loop.
void read_search_input();
// The same for the search driver while it holds its bestmove: one line,
// waiting for it.
void read_held_input();
// Switches the timer thread off once no line is being read on it; from then
// on the search thread owns the input.
void take_input_from_timer();

// A line is waiting to be read. Reports nothing while InputBlocked, or while a
// search runs after "stall".
bool input_poll();

// Stops the threads, releases every table and ends the process with code 0.
// Called on the command thread only, with no search running.
[[noreturn]] void quit_engine();

}  // namespace vornath
