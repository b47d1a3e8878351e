// The piece-square table: a (opening, endgame) pair for every piece code on
// every square, kept summed in `psq` by make and unmake.
#pragma once

#include "board/types.h"

namespace vornath {

constexpr int PstEntries = 16 * 64;

// Fills `table` (PstEntries pairs, piece code * 64 + square).
void fill_pst(i32* table);

}  // namespace vornath
