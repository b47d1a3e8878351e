// What the search driver and the diagnostics need from the tablebase layer
// besides the evaluation's probe: the root resolution, the distance probe and
// its best move, and the loader controls. Placeholders answer "no table"
// until the tablebase layer is linked in.
#pragma once

#include "board/position.h"
#include "eval/tablebase_link.h"

namespace vornath {

// Evaluates the root for the coming search (setting TablebaseUse) and, when
// the distance tables know it, reports it and leaves its move in `move`.
bool resolve_root(Position& root, Move& move);
// Largest man count of the loaded bitbases, 0 when none are loaded.
int tb_max_wdl_pieces();
// Background loading of bitbases during a search.
void tb_pause_loader();
void tb_allow_loader();
// Distance-table probe: result code 1 win, 2 draw, 3 + n lost.
bool omni_probe(Position& pos, int& code);
// The distance tables' best move with its result code and flag.
bool tb_best_move(Position& pos, Move& move, int& code, int& flag);

}  // namespace vornath
