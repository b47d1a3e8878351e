// tessogen DIR [ENDING ...]            makes tables (every 3- and 4-man ending by default)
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

int usage(FILE* to = stderr, int status = 2) {
  std::fprintf(to,
               "usage: tessogen [--threads N] [--men 3|4|5] DIR [ENDING ...]\n"
               "       tessogen [--threads N] --verify DIR [ENDING ...]\n"
               "Without endings: every ending of 3 to 4 men (or --men) is made, every table in\n"
               "DIR is verified; endings whose tables DIR holds already are kept. An ending named\n"
               "is made again, with whatever it leads to that DIR lacks.\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = gen::available_cpus();
  bool verify = false;
  int men = 4;
  std::string dir;
  std::vector<Ending> endings;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      return usage(stdout, 0);
    } else if (a == "--verify") {
      verify = true;
    } else if (a == "--men" && i + 1 < argc) {
      men = std::atoi(argv[++i]);
      if (men < 3 || men > 2 + MaxMen) return usage();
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
  if (endings.empty()) {
    // The whole set: endings already in DIR are kept, so an interrupted run goes on where it
    // stopped.
    for (const Ending& e : all_endings(3, men))
      if (!gen::tables_present(dir, e)) endings.push_back(e);
    if (endings.empty()) {
      std::printf("tessogen: every table is in %s already\n", dir.c_str());
      return 0;
    }
  }
  return gen::run_generation(dir, endings, threads);
}
