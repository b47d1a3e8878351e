// The command loop's pieces: reading one line, dispatching it, and the
// "input waiting" poll the timer thread runs during a search.
#pragma once

#include "board/position.h"

namespace vornath {

// The current input line, NUL-terminated; one buffer for both reading threads.
constexpr int LineBufferSize = 65536;
extern char LineBuffer[LineBufferSize];

// Reads one line into LineBuffer and dispatches it. Returns at once while
// InputBlocked. End of input or a read error acts as "quit".
void read_and_dispatch(Position& root);

// Executes one command line (the keyword table of the command loop).
void dispatch(Position& root, const char* line);

// A line is waiting to be read. Reports nothing while InputBlocked, or while a
// search runs after "stall".
bool input_poll();

}  // namespace vornath
