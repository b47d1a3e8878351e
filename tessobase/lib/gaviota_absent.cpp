// A build without Gaviota's prober (Windows, when it could not be built for
// the target): Gaviota files are seen and named in one line, never served.
#include <cstring>
#include <filesystem>
#include <system_error>

#include "gaviota.h"
#include "say.h"

namespace tesso {

int gaviota_register(const char* dir) {
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(dir, failed)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".gtb.cp") != std::string::npos) {
      say("%s holds Gaviota tables, which this build does not read; only its own tables are served",
          dir);
      return 0;
    }
  }
  return 0;
}

void gaviota_drop() {}
void gaviota_set_cache(std::size_t) {}
bool gaviota_has(const Men&) { return false; }
bool gaviota_probe(const Men&, int&) { return false; }
int gaviota_count() { return 0; }
const char* gaviota_ending(int) { return ""; }

}  // namespace tesso
