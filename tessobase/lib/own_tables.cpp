#include "own_tables.h"

namespace tessobase {

int own_load_directory(Kind, const char*) { return 0; }
bool own_load_file(const char*) { return false; }
int own_detach_file(const char*) { return 0; }
int own_detach_directory(const char*) { return 0; }
void own_drop(Kind) {}
int own_rescan(Kind) { return 0; }
void own_set_cache(Kind, std::size_t) {}
bool own_has(Kind, const Men&) { return false; }
bool own_probe_wdl(const Men&, int&, int&, bool) { return false; }
bool own_probe_distance(const Men&, int&, int&) { return false; }
int own_max_men(Kind) { return 0; }
int own_list_names(Kind) { return 0; }
int own_list_info(Kind) { return 0; }

}  // namespace tessobase
