// The generation driver: plans the endings to make (the ones asked for and
// whatever they lead to that the directory lacks), runs them on worker
// threads in an order that puts successors first, and writes their tables.
#pragma once

#include <string>
#include <vector>

#include "core/ending.h"

namespace tesso::gen {

int available_cpus();

// Prints a line per table and one per ending; returns 0 on success.
int run_generation(const std::string& dir, const std::vector<Ending>& asked, int threads,
                   bool progress = true);

}  // namespace tesso::gen
