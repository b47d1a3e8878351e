// Our own tables: wdl and distance files made by tessogen, each checked when
// it is loaded and probed one block at a time through a block cache per kind.
//
// Probes may come from any number of threads at once. Loading, detaching and
// cache sizing run on one thread and never while a probe runs (the engine
// changes options only between searches); each publishes a whole new table
// set through an atomic pointer.
#pragma once

#include <cstddef>

#include "core/table.h"
#include "men.h"

namespace tesso {

// Tables of that kind in `dir`, each checked; every bad file is reported in
// one line and left out. Returns the number of tables taken from `dir`.
int own_load_directory(TableKind kind, const char* dir);
// One wdl file by path; false after a report.
bool own_load_file(const char* path);
// Drops the wdl tables loaded from that file or directory; the number dropped.
int own_detach_file(const char* path);
int own_detach_directory(const char* dir);
// Drops every table of that kind.
void own_drop(TableKind kind);
// Loads again what every directory of that kind holds now; the table count.
int own_rescan(TableKind kind);

// Memory for the decompressed blocks of that kind, in bytes; false, keeping
// the cache as it was, when that much cannot be had.
bool own_set_cache(TableKind kind, std::size_t bytes);

bool own_has(TableKind kind, const Men& men);
// The side to move's value from a table of that kind (no moves from a wdl table).
bool own_probe(TableKind kind, const Men& men, Score& score);
// Omni code of a value: 1 win, 2 draw, 3 + moves until mate for a loss.
int omni_code(const Score& score);
// Omni code: 1 win, 2 draw, 3 + moves until mate for a loss.
bool own_probe_distance(const Men& men, int& code);

// Most men (kings counted) in a loaded table of that kind, 0 when none.
int own_max_men(TableKind kind);
// The loaded tables of that kind: one line naming the files, or one line
// per table with its sizes. Both return the number of tables.
int own_list_names(TableKind kind);
int own_list_info(TableKind kind);

}  // namespace tesso
