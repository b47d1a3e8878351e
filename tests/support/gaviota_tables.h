// Debian's Gaviota 3-man tables, opened for one test. The library keeps one
// global state, so one of these is open at a time.
#pragma once

extern "C" {
#include <gtb-probe.h>
}

#include <filesystem>
#include <string>

namespace vornath::testing {

struct GaviotaTables {
  const char** paths = nullptr;
  bool ready = false;
  // `must_hold`: a table the directory must have; `wdl_fraction`: the share
  // of Gaviota's cache kept for win/draw/loss results.
  GaviotaTables(const char* must_hold, int wdl_fraction) {
    const std::string dir = std::string(GAVIOTA_TABLES) + "/gtb4";
    if (!std::filesystem::exists(dir + "/" + must_hold)) return;
    paths = tbpaths_init();
    paths = tbpaths_add(paths, dir.c_str());
    tb_init(0, tb_CP4, paths);
    tbcache_init(4 << 20, wdl_fraction);
    ready = tb_availability() != 0;
  }
  ~GaviotaTables() {
    if (!paths) return;
    tbcache_done();
    tb_done();
    tbpaths_done(paths);
  }
  GaviotaTables(const GaviotaTables&) = delete;
  GaviotaTables& operator=(const GaviotaTables&) = delete;
};

}  // namespace vornath::testing
