// Standard input, from a terminal or a pipe: byte reads and the
// "input waiting" poll that the timer thread runs during a search.
#pragma once

namespace vornath {

constexpr int InputEnd = -1;

// Next byte of standard input, or InputEnd at end of input or on a read error.
// Bytes are buffered here, so only this routine may read the descriptor.
int input_read_byte();

// True when a read would not block: bytes are buffered or readable, or the
// input has ended or failed (a closed or broken pipe counts as input, so the
// reader runs and sees the end).
bool input_waiting();

}  // namespace vornath
