// The generation driver: plans the endings to make (the ones asked for and
// whatever they lead to that the directory lacks), runs them on worker
// threads in an order that puts successors first, and writes their tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ending.h"
#include "generate.h"

namespace tesso::gen {

int available_cpus();
std::uint64_t available_memory();

// What a running ending holds of the known values: its own successors (shared
// pointers, the values are not copied). A copy of all that is known would keep
// the tables read for the other running endings alive after those end,
// outside every ending's share of the memory budget.
Known own_successors(const Known& known, const Ending& e);

// The memory of the known values kept from one ending to the next (those of
// fewer than the most men, which later endings read), which no running
// ending's estimate counts; the largest are read back for each ending that
// needs them, and its estimate counts them.
std::uint64_t kept_bytes(const Known& known);

// Whether an ending of `estimate` bytes may start beside those running: what
// the estimates and kept tables account for, or the memory resident now where
// that is more (what no estimate counts: a heap that keeps freed blocks, an
// ending over its estimate), plus the estimate, within the budget.
bool admits(std::uint64_t accounted, std::uint64_t resident, std::uint64_t estimate,
            std::uint64_t budget);

// All four files of the ending are in `dir`.
bool tables_present(const std::string& dir, const Ending& e);

// Writes the ending's four tables from its distance values: the wdl tables
// derived from them, the distance tables in one or two bytes an entry as the
// values are held; with `progress`, a line per table.
bool write_ending(const std::string& dir, const Ending& e, const Values& v,
                  const GenerationStats& s, bool progress, std::string& error);

// Prints a line per table and one per ending; returns 0 on success. Endings
// run side by side only while their working memory fits `budget` bytes (0:
// six tenths of the memory available now).
int run_generation(const std::string& dir, const std::vector<Ending>& asked, int threads,
                   bool progress = true, std::uint64_t budget = 0);

}  // namespace tesso::gen
