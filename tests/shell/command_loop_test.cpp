// The command loop over pipes: start-up, matching rules, quit and end of
// input, and input that must neither crash nor hang the engine.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/tables.h"
#include "platform/cpu.h"
#include "support/engine_process.h"

using vornath::testing::EngineProcess;

namespace {

// Lines printed before the next "readyok", which is not included.
std::vector<std::string> lines_before_readyok(EngineProcess& engine, int timeout_ms = 10000) {
  engine.send("isready");
  std::vector<std::string> lines = engine.read_until("readyok", timeout_ms);
  EXPECT_FALSE(lines.empty()) << "no readyok";
  if (!lines.empty()) lines.pop_back();
  return lines;
}

// Skips the banner so that later reads see command replies only.
void sync(EngineProcess& engine) { lines_before_readyok(engine); }

}  // namespace

TEST(CommandLoop, BannerLines) {
  EngineProcess engine;
  std::vector<std::string> banner = lines_before_readyok(engine);
  ASSERT_GE(banner.size(), 9u);
  EXPECT_EQ(banner[0], "Vornath 2.13c x64 GamePlay");
  EXPECT_EQ(banner[2], "Vornath-Beta-213000c");
  EXPECT_EQ(banner[3], "Battle Mode Enabled");
  EXPECT_EQ(banner[4], "Prefetch Enabled");
  size_t i = 5;
  if (vornath::popcnt_supported()) {
    EXPECT_EQ(banner[i++], "PopCnt Enabled");
  }
  int cpus = vornath::processor_count();
  EXPECT_EQ(banner[i++], "CPUs Detected " + std::to_string(cpus));
  if (cpus > 1) {
    EXPECT_EQ(banner[i++], "Multicore Enabled");
  }
  ASSERT_GE(banner.size(), i + 3);
  EXPECT_EQ(banner[i++], "TessoBases Support Enabled");
  EXPECT_EQ(banner[i++], "Zugzwang Detect Enabled");
  EXPECT_EQ(banner[i++], "Chess960 Support Enabled");
}

// Lines written before the start-up is done are all answered, in order,
// after the banner: none is lost while the tables are built or the input
// reader starts. (How fast the first readyok comes is a figure for
// tools/startup_time.py, not a test.)
TEST(CommandLoop, InputSentDuringStartUpIsAnsweredInOrder) {
  EngineProcess engine;
  engine.send("isready");
  engine.send("uci");
  engine.send("isready");
  engine.send("position fen 8/8/8/8/8/8/8/K6k w - - 0 1");
  engine.send("d");
  engine.send("isready");
  std::vector<std::string> lines = engine.read_until("readyok", 20000);
  ASSERT_FALSE(lines.empty()) << "no readyok";
  EXPECT_EQ(lines.front(), "Vornath 2.13c x64 GamePlay") << "the banner comes first";
  for (const std::string& l : lines)
    EXPECT_TRUE(l.rfind("id ", 0) != 0 && l.rfind("option ", 0) != 0) << "before readyok: " << l;
  lines = engine.read_until("readyok", 20000);
  ASSERT_FALSE(lines.empty()) << "no second readyok";
  EXPECT_EQ(lines.front(), "id name Vornath 2.13c x64");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], "uciok");
  // the diagram of the position set before it, then the last readyok
  lines = engine.read_until("readyok", 20000);
  ASSERT_FALSE(lines.empty()) << "no third readyok";
  bool diagram = false;
  for (const std::string& l : lines) diagram |= l == "Fen: 8/8/8/8/8/8/8/K6k w - - 0 1";
  EXPECT_TRUE(diagram) << "no diagram of the position before the last readyok";
}

TEST(CommandLoop, ResidentMemoryStaysSmallWithDefaults) {
  // Hash tables and slab at their defaults: well under 100 MB resident.
  EngineProcess engine;
  sync(engine);
  long kb = engine.resident_kb();
  ASSERT_GT(kb, 0);
  // Every thread the pool allows has its history and gain slices in the slab,
  // which start-up builds twice (the sanitizer keeps the first one a while).
  const long slices_kb = long(2 * (vornath::MaxThreads - 8) * vornath::ThreadSliceBytes / 1024);
  EXPECT_LT(kb, 100 * 1024 + slices_kb);
}

TEST(CommandLoop, QuitExitsAtOnceWithCodeZero) {
  EngineProcess engine;
  sync(engine);
  long sent = engine.elapsed_ms();
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(5000), 0);
  EXPECT_LT(engine.elapsed_ms() - sent, 3000);
  std::string line;
  EXPECT_FALSE(engine.read_line(line, 100)) << "quit printed: " << line;
}

TEST(CommandLoop, EndOfInputWhenIdleExits) {
  EngineProcess engine;
  sync(engine);
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(2000), 0);
}

TEST(CommandLoop, LastLineWithoutLineFeedIsStillRead) {
  EngineProcess engine;
  sync(engine);
  engine.send_raw("isready");
  engine.close_input();
  EXPECT_FALSE(engine.read_until("readyok").empty());
  EXPECT_EQ(engine.wait_exit(2000), 0);
}

TEST(CommandLoop, CarriageReturnBeforeLineFeedIsDropped) {
  EngineProcess engine;
  sync(engine);
  engine.send_raw("isready\r\n");
  EXPECT_FALSE(engine.read_until("readyok").empty());
  engine.send_raw("uci\r\n");
  EXPECT_FALSE(engine.read_until("uciok").empty());
}

TEST(CommandLoop, ExactKeywordsAllowNoTrailingText) {
  EngineProcess engine;
  sync(engine);
  // no reply to any of these ("stop" and "vcioff" are commands that print nothing)
  for (const char* line :
       {"uci ", " uci", "UCI", "isready ", "vci x", "quit ", "quitnow", "stop", "stall ", "vcioff",
        "xyzzy", "ucinewgamex", "setoption", "setoption nam", ""}) {
    engine.send(line);
    EXPECT_TRUE(lines_before_readyok(engine).empty()) << line;
  }
  // the engine is still running: "quit " above was no quit
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(2000), 0);
}

TEST(CommandLoop, OverlongLineIsCutNotSplit) {
  EngineProcess engine;
  sync(engine);
  // the tail past the line buffer must not come back as a line of its own
  engine.send(std::string(65534, 'a') + "isready");
  engine.send(std::string(70000, 'b') + "uci");
  engine.send(std::string(1 << 20, 'c'));
  EXPECT_TRUE(lines_before_readyok(engine, 20000).empty());
  // a setoption line past the buffer is cut there, its value then to 1023
  std::string reply;
  engine.send("setoption name TessoWdlBulkLoadThisName value " + std::string(100000, 'v'));
  ASSERT_TRUE(engine.read_line(reply, 10000));
  EXPECT_EQ(reply, "info string Optional TessoWdlBulkLoadThisName " + std::string(1023, 'v'));
  // without a tablebase library the handler reports that it is unbound
  ASSERT_TRUE(engine.read_line(reply, 10000));
  EXPECT_EQ(reply, "TessoBaseLibrary buys not in consist");
  EXPECT_TRUE(lines_before_readyok(engine).empty());
}

TEST(CommandLoop, RandomAndBinaryInputNeitherCrashesNorHangs) {
  EngineProcess engine;
  sync(engine);
  std::mt19937 rng(20240601);
  // Random text that begins like a command that would start real work (a
  // search, a benchmark, a position that ends the process on a syntax error)
  // is defused by a leading byte; the valid commands with extreme numbers
  // below are not. A search they start is stopped by the next line. The
  // sanitizer build stops on an overflow, and its report fails the test.
  const std::vector<std::string> busy = {"go",          "position", "benchmark", "perft",
                                         "makeundo",    "eval",     "mainline",  "wdl-lookup",
                                         "omni-lookup", "quit",     "stall"};
  const std::vector<std::string> seeds = {"setoption name ",
                                          "setoption name value ",
                                          "setoption name MultiPV value ",
                                          "ucinewgame",
                                          "setoption name LoadOnWeakProbe value ",
                                          "stop",
                                          "ponderhit",
                                          "vci",
                                          "uci"};
  const std::vector<std::string> numbers = {"0",
                                            "1",
                                            "-1",
                                            "2147483646",
                                            "2147483647",
                                            "2147483648",
                                            "-2147483648",
                                            "4294967296",
                                            "9223372036854775807",
                                            "-9223372036854775808",
                                            "10000000000000000",
                                            "100000000000000",
                                            "-10000000000000",
                                            "99999999999999999999",
                                            "12x"};
  const std::vector<std::string> go_keys = {"wtime", "btime",     "winc",  "binc", "movetime",
                                            "depth", "movestogo", "nodes", "mate"};
  auto number = [&] { return numbers[rng() % numbers.size()]; };
  // the time code's other paths
  std::string batch =
      "setoption name AlternativeTimeUsage value true\n"
      "setoption name TimeImitateOpponent value true\n";
  for (int i = 0; i < 150; i++) {
    std::string go = "go";
    for (int k = int(rng() % 4) + 1; k > 0; --k)
      go += " " + go_keys[rng() % go_keys.size()] + " " + number();
    if (rng() % 5 == 0) go += " infinite";
    batch += go + "\nstop\n";
    if (i % 10 == 0)
      batch += "position fen 4k3/8/8/8/8/8/4P3/4K3 " + std::string(i % 20 ? "w" : "b") + " - - " +
               number() + " " + number() + "\n";
    if (i % 10 == 5) batch += "setoption name MultiPV value " + number() + "\n";
    if (i % 30 == 0)
      batch += std::string("setoption name AlternativeTimeUsage value ") +
               (i % 60 ? "true" : "false") + "\n";
  }
  for (int i = 0; i < 400; i++) {
    std::string line;
    if (i % 3 == 0) line = seeds[rng() % seeds.size()];
    int length = int(rng() % (i % 50 == 0 ? 20000 : 200));
    for (int k = 0; k < length; k++) {
      char c = char(rng() % 256);
      if (c != '\n') line += c;
    }
    for (const std::string& word : busy)
      if (line.compare(0, word.size(), word) == 0) line.insert(0, "#");
    // a NUL ends the text early: defuse what stands before it as well
    std::string text = line.substr(0, line.find('\0'));
    for (const std::string& word : busy)
      if (text.compare(0, word.size(), word) == 0) line.insert(0, "#");
    batch += line + "\n";
  }
  // write while the replies are read, so that neither pipe fills up
  std::thread writer([&] { engine.send_raw(batch + "isready\n"); });
  std::vector<std::string> lines = engine.read_until("readyok", 30000);
  writer.join();
  EXPECT_FALSE(lines.empty());
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(5000), 0);
}
