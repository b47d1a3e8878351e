// The protocol harness itself, on stand-in engines: an engine is ended by
// "quit", not killed; one that will not end is killed and fails the test; a
// sanitizer report on an engine's standard error fails the test.
#include "support/engine_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using vornath::testing::EngineProcess;

namespace {

std::string script(const std::string& name, const std::string& body) {
  const std::string path =
      ::testing::TempDir() + "harness_" + name + "_" + std::to_string(getpid()) + ".sh";
  std::ofstream(path) << "#!/bin/sh\n" << body;
  chmod(path.c_str(), 0755);
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(EngineHarness, EngineIsEndedByQuit) {
  // It notes what ended it; a line on standard error that is no report is no failure.
  const std::string engine =
      script("quits",
             "while read line; do\n"
             "  if [ \"$line\" = quit ]; then echo quit > \"$0.got\"; exit 0; fi\n"
             "done\n"
             "echo end-of-input > \"$0.got\"\n");
  std::filesystem::remove(engine + ".got");
  {
    EngineProcess e(engine);
    e.send("isready");
  }
  EXPECT_EQ(read_file(engine + ".got"), "quit\n");
}

TEST(EngineHarness, EngineThatWillNotEndIsKilledAndFails) {
  static std::string engine = script("stays", "trap '' INT TERM\nexec sleep 600\n");
  EXPECT_NONFATAL_FAILURE(
      {
        EngineProcess e(engine);
        e.quit_wait_ms = 300;
      },
      "still running");
}

TEST(EngineHarness, SanitizerReportFailsTheTest) {
  struct Case {
    const char* name;
    const char* report;
    bool waited;  // the test waits for the exit itself
  };
  static const Case cases[] = {
      {"leak_at_quit", "==7==ERROR: LeakSanitizer: detected memory leaks", false},
      {"undefined_behaviour", "go.cpp:92:22: runtime error: signed integer overflow", true},
      {"race", "WARNING: ThreadSanitizer: data race (pid=7)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static std::string engine;
    static bool waited;
    static int pid;
    engine = script(c.name, std::string("while read line; do [ \"$line\" = quit ] && break; done\n"
                                        "echo '") +
                                c.report + "' >&2\nexit 0\n");
    waited = c.waited;
    EXPECT_NONFATAL_FAILURE(
        {
          EngineProcess e(engine);
          pid = e.pid();
          if (waited) {
            e.send("quit");
            e.wait_exit();
          }
        },
        "sanitizer report from engine");
    // The report stays for the run's sweep; this one was made on purpose.
    const std::string kept = EngineProcess::report_path(pid);
    EXPECT_NE(read_file(kept).find(c.report), std::string::npos);
    std::filesystem::remove(kept);
  }
}
