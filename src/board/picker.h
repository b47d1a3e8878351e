// The move picker: one small state machine per node that hands out the hash
// move, good captures, killers, ordinary moves by history and the deferred bad
// captures (start 0), or captures and quiet checks (start 7), a list the caller
// prepared (start 11), or captures, quiet checks and positional-gain moves (start 12).
#pragma once

#include "board/movegen.h"
#include "board/position.h"

namespace vornath {

// The deferred captures come from one capture list, so they can never be more
// than that list holds, in any build.
constexpr int BadCaptureSize = MoveListSize;

// Start phases.
constexpr int PickFull = 0;
constexpr int PickCapturesChecks = 7;
constexpr int PickPrepared = 11;
constexpr int PickCapturesChecksGains = 12;

struct Picker {
  i32 phase;           // the caller sets 0, 7, 11 or 12
  i32 gain_threshold;  // start 12 only
  i32 bad_count;       // the caller sets 0
  i32 hash_move;       // low 15 bits, 0 = none
  u32 index;           // read position in `moves`
  u64 target_mask;     // start 7: capture targets and quiet-check exclusion mask
  u32 moves[MoveListSize];
  u32 bad_captures[BadCaptureSize];
};

// Sets up a picker for one node.
inline void start_picker(Picker& p, int phase, u32 hash_move, u64 target_mask = 0,
                         int gain_threshold = 0) {
  p.phase = phase;
  p.gain_threshold = gain_threshold;
  p.bad_count = 0;
  p.hash_move = i32(hash_move & 0x7fff);
  p.index = 0;
  p.target_mask = target_mask;
}

// The next move, 0 when the node's moves are exhausted.
template <bool White>
Move next_move(Position& pos, Picker& p);
inline Move next_move_white(Position& pos, Picker& p) { return next_move<true>(pos, p); }
inline Move next_move_black(Position& pos, Picker& p) { return next_move<false>(pos, p); }

// Drops the hash move and the killers from a 0-terminated ordinary-move list
// (`end` points at its 0) and sorts the rest in descending unsigned order,
// stable for equal entries.
void sort_ordinary(u32* first, u32* end, u32 hash_move, u32 killer1, u32 killer2);

}  // namespace vornath
