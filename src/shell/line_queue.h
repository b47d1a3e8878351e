// Lines read while a search runs that must wait for its bestmove: a bounded
// first-in first-out queue, run by the command loop once the search is over.
#pragma once

namespace vornath {

// Far more than a GUI sends during one search, enough for a script that sends
// go after go; a flood beyond it loses its oldest lines, with a word to the GUI.
constexpr int LineQueueSize = 4096;
constexpr int LineQueueTextSize = 1 << 20;  // bytes of text, terminators included

// Appends a copy of `line`; when the queue is full the oldest lines are
// dropped and an "info string" says so for each.
void queue_line(const char* line);
// Moves the oldest line into `out` (of `size` bytes); false when none waits.
bool take_queued_line(char* out, int size);

}  // namespace vornath
