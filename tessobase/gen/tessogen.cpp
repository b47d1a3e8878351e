// tessogen DIR [ENDING ...]            generates tables (every 3- and 4-man ending by default)
// tessogen --verify DIR [ENDING ...]   checks the tables in DIR against each other
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ending.h"
#include "driver.h"
#include "verify.h"

namespace {

using namespace tesso;

int usage() {
  std::fprintf(stderr,
               "usage: tessogen [--threads N] DIR [ENDING ...]\n"
               "       tessogen [--threads N] --verify DIR [ENDING ...]\n"
               "Without endings: every 3- and 4-man ending (generation) or every table in DIR (verify).\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = gen::available_cpus();
  bool verify = false;
  std::string dir;
  std::vector<Ending> endings;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--verify") {
      verify = true;
    } else if (a == "--threads" && i + 1 < argc) {
      threads = std::max(1, std::atoi(argv[++i]));
    } else if (a.size() > 1 && a[0] == '-') {
      return usage();
    } else if (dir.empty()) {
      dir = a;
    } else {
      Ending e;
      if (!parse_ending(a, e)) {
        std::fprintf(stderr, "tessogen: %s is not an ending of 3 to 5 men\n", a.c_str());
        return 2;
      }
      endings.push_back(e);
    }
  }
  if (dir.empty()) return usage();
  if (verify) return tesso::gen::verify_directory(dir, endings, threads) ? 0 : 1;
  if (endings.empty()) endings = all_endings(3, 4);
  return gen::run_generation(dir, endings, threads);
}
