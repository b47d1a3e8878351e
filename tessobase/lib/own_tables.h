// Our own tables: wdl and distance files made by tessogen, opened and
// checked when they are loaded, probed one block at a time through caches.
//
// Loading, detaching and cache sizing run on one thread and never while a
// probe runs (the engine changes options only between searches); probes may
// come from any number of threads at once. A table set, once published, is
// never changed in place: a load publishes a new set and keeps the old one
// until the library exits, so a probe never sees a table freed under it.
#pragma once

#include <cstddef>

#include "men.h"

namespace tessobase {

enum class Kind { Wdl, Distance };

// Tables of `dir` of that kind, each checked; every bad file is reported in
// one line and left out. Returns the number of tables now taken from `dir`.
int own_load_directory(Kind kind, const char* dir);
// One file by path (wdl or distance, from its header); false after a report.
bool own_load_file(const char* path);
// Drops the tables loaded from that file or directory; the number dropped.
int own_detach_file(const char* path);
int own_detach_directory(const char* dir);
// Drops every table of that kind.
void own_drop(Kind kind);
// Loads again what every directory of that kind holds now; the table count.
int own_rescan(Kind kind);

// Cache of decompressed blocks for that kind, in bytes.
void own_set_cache(Kind kind, std::size_t bytes);

bool own_has(Kind kind, const Men& men);
// The side to move's wdl (-1, 0, 1). `may_read` false: answer only from
// memory, never from the file. `work` grows by one per block read.
bool own_probe_wdl(const Men& men, int& wdl, int& work, bool may_read);
// Omni code: 1 win, 2 draw, 3 + moves until mate for a loss.
bool own_probe_distance(const Men& men, int& code, int& work);

// Most men (kings counted) in a loaded table of that kind, 0 when none.
int own_max_men(Kind kind);
// The loaded tables of that kind: one line naming the files, or one line
// per table with its sizes. Both return the number of tables.
int own_list_names(Kind kind);
int own_list_info(Kind kind);

}  // namespace tessobase
