// What the evaluation needs from the tablebase layer: its flags and the
// bitbase probe.
#pragma once

#include "board/position.h"

namespace vornath {

extern u8 WdlLoaded;      // wdl bases loaded
extern u8 TablebaseUse;   // the evaluation may probe
extern i32 MaxWdlPieces;  // largest man count the loaded bases answer
// Set for a search whose root the bitbases call won or lost: their wins and
// losses below it are then no scores of their own (draws still are).
extern u8 WdlDrawsOnly;

// true with `result` (> 0 side to move wins, 0 draw, < 0 loses) when a table answers.
bool wdl_probe(Position& pos, int& result, bool definite, bool lookup);

}  // namespace vornath
