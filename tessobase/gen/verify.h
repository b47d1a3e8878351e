// The verifier: every entry of the tables in a directory against a one-ply
// look-ahead over the same tables, with the engine's own board code.
#pragma once

#include <string>
#include <vector>

#include "core/ending.h"

namespace tesso::gen {

// Checks the endings given (all whose tables are in `dir` when none) and
// prints one line per ending; true when every entry holds.
// One ending; `sides` is a mask: 1 the first side to move, 2 the second.
// The work is split over `processes` forked processes.
bool verify_ending(const std::string& dir, const Ending& e, int sides, int processes = 1);

bool verify_directory(const std::string& dir, const std::vector<Ending>& endings, int threads);

}  // namespace tesso::gen
