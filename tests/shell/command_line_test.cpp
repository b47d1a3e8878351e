// The engine's command-line arguments: "bench [depth]" and the usage error.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/protocol_lines.h"

using namespace vornath::testing;

namespace {

struct Outcome {
  std::vector<std::string> out;  // standard output, line by line
  std::vector<std::string> err;
  int code = -1;
};

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return lines;
  char buf[1 << 16];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string l(buf);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    lines.push_back(l);
  }
  std::fclose(f);
  return lines;
}

// Runs the binary with `args`, standard input closed.
Outcome run(const std::string& args) {
  const std::string base = ::testing::TempDir() + "vornath_cli_" + std::to_string(getpid());
  const std::string command =
      std::string(VORNATH_BINARY) + " " + args + " </dev/null >" + base + ".out 2>" + base + ".err";
  Outcome r;
  int status = std::system(command.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = lines_of(base + ".out");
  r.err = lines_of(base + ".err");
  std::remove((base + ".out").c_str());
  std::remove((base + ".err").c_str());
  return r;
}

long long total_nodes(const std::vector<std::string>& lines) {
  for (const std::string& l : lines)
    if (starts(l, "Total Nodes: ")) return std::stoll(l.substr(13));
  return -1;
}

}  // namespace

// The last line is what test frameworks read; its count is the benchmark's
// total, the same as the console command's at that depth.
TEST(CommandLine, BenchEndsWithNodesAndNps) {
  Outcome r = run("bench 3");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.err.empty());
  ASSERT_FALSE(r.out.empty());
  long long nodes = -1, nps = -1;
  char tail = 0;
  ASSERT_EQ(std::sscanf(r.out.back().c_str(), "%lld nodes %lld nps%c", &nodes, &nps, &tail), 2)
      << r.out.back();
  EXPECT_EQ(nodes, total_nodes(r.out));
  EXPECT_GT(nps, 0);
  EXPECT_EQ(count_starting(r.out, "bestmove"), 16);

  // on one thread, as the command line runs it: helpers add nodes of their own
  EngineProcess e;
  e.send("setoption name Threads value 1");
  ASSERT_TRUE(ready(e));
  e.send("benchmark depth 3");
  EXPECT_EQ(total_nodes(e.read_until("Total NPS", 60000)), nodes);
}

TEST(CommandLine, OtherArgumentsGetOneUsageLineAndCodeTwo) {
  for (const char* args : {"foo", "--help", "bench x", "bench 0", "bench -3", "bench 3x",
                           "bench 251", "bench 3 4", "bench ''", "Bench"}) {
    Outcome r = run(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_TRUE(r.out.empty()) << args << ": " << r.out[0];
    ASSERT_EQ(r.err.size(), 1u) << args;
    EXPECT_TRUE(starts(r.err[0], "usage: ")) << r.err[0];
  }
}
