// The benchmark: sixteen fixed positions searched with one go text.
#include "shell/bench.h"

#include <cstdio>
#include <cstring>

#include "base/print.h"
#include "board/fen.h"
#include "board/make.h"
#include "board/movetext.h"
#include "platform/clock.h"
#include "shell/driver.h"
#include "shell/flags.h"
#include "shell/go.h"
#include "shell/tb_calls.h"
#include "smp/threads.h"

namespace vornath {

BenchTotals run_benchmark(Position& root, const char* gotext) {
  // The go text lives in the line buffer, which the timer thread refills
  // while a search reads input: keep a copy for all sixteen searches.
  static char go_copy[65536];
  std::snprintf(go_copy, sizeof go_copy, "%s", gotext);
  long long node_total = 0, time_total = 0;
  for (int i = 0; i < 16; ++i) {
    // 1.
    char text[sizeof BenchmarkPositions + 8];
    std::snprintf(text, sizeof text, "%s %s\n", "fen", BenchmarkPositions[i]);
    position_command(root, text);
    // 2.
    parse_go(root, go_copy);
    // 3.
    i64 t0 = tick();
    search_driver(root);
    i64 t1 = tick();
    // 4., 5.
    long long nodes = (long long)total_nodes();
    std::printf("Position %d: Nodes: %lld Time: %lldms\n", i + 1, nodes,
                (long long)(t1 - t0) / 1000);
    std::fflush(stdout);
    node_total += nodes;
    time_total += t1 - t0;
    // a quit read during that search ends the benchmark; the command loop exits
    if (QuitRequested.load(std::memory_order_relaxed)) return {node_total, 0};
  }
  std::printf("Total Nodes: %lld Time: %lldms\n", node_total, time_total / 1000);
  // A run faster than the clock's resolution has no measurable speed.
  long long nps = time_total > 0 ? node_total * 1000 / time_total * 1000 : 0;
  std::printf("Total NPS: %lld\n", nps);
  std::fflush(stdout);
  return {node_total, nps};
}

void benchmark_command(Position& root, const char* gotext) { run_benchmark(root, gotext); }

}  // namespace vornath
