#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/settings.h"
#include "shell/bench.h"
#include "shell/commands.h"
#include "shell/flags.h"
#include "shell/startup.h"
#include "smp/threads.h"

namespace {

constexpr int DefaultBenchDepth = 10;

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s [bench [depth]]\n", program);
  return 2;
}

// A depth of 1 to 250 iterations, all digits; 0 for anything else.
int parse_depth(const char* text) {
  if (!*text || std::strlen(text) > 3) return 0;
  for (const char* c = text; *c; ++c)
    if (*c < '0' || *c > '9') return 0;
  int depth = std::atoi(text);
  return depth <= 250 ? depth : 0;
}

// The fixed benchmark as test frameworks call it: one thread, so the node
// count is the same on every machine, and no input read while it runs.
int bench(int depth) {
  using namespace vornath;
  startup();
  if (Threads != 1) {
    Threads = 1;
    StartThreads();
  }
  InputStalled.store(true, std::memory_order_relaxed);
  char gotext[32];
  std::snprintf(gotext, sizeof gotext, "go depth %d", depth);
  BenchTotals totals = run_benchmark(RootPosition, gotext);
  std::printf("%lld nodes %lld nps\n", totals.nodes, totals.nps);
  quit_engine();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vornath;
  if (argc > 1) {
    if (std::strcmp(argv[1], "bench") != 0 || argc > 3) return usage(argv[0]);
    int depth = argc == 3 ? parse_depth(argv[2]) : DefaultBenchDepth;
    if (depth == 0) return usage(argv[0]);
    return bench(depth);
  }
  startup();
  command_loop(RootPosition);
}
