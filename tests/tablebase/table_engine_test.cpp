// The engine with the built library over pipes: files that are no tables
// (FIFOs named like one), the fifty-move counter against the distance
// tables, and a search from a table position with only the bitbases loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/engine_process.h"
#include "support/protocol_lines.h"
#include "tablebase/tb_support.h"
#include "tessobase/tables_fixture.h"

using vornath::testing::EngineProcess;
using vornath::testing::joined;
using vornath::testing::TempDir;
using vornath::testing::until_ready;

namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The value after `key` in an info line; -1 when it has none.
long long field(const std::string& line, const std::string& key) {
  const std::vector<std::string> w = words(line);
  for (std::size_t i = 0; i + 1 < w.size(); i++)
    if (w[i] == key) return std::atoll(w[i + 1].c_str());
  return -1;
}

// The engine bound to the built library, with these directories applied.
struct TableEngine {
  EngineProcess engine;
  TableEngine(const std::string& wdl, const std::string& omni) {
    until_ready(engine);
    engine.send("setoption name TessoBaseDynamicLibraryFile value " VORNATH_TESSOBASE_LIB);
    if (!wdl.empty()) engine.send("setoption name TessoWdlBaseDirectory value " + wdl);
    if (!omni.empty()) engine.send("setoption name TessoOmniBaseDirectory value " + omni);
    until_ready(engine);
  }
  // Every line of a search up to its bestmove.
  std::vector<std::string> go(const std::string& fen, const std::string& limits) {
    engine.send("position fen " + fen);
    engine.send("go " + limits);
    std::vector<std::string> lines = engine.read_until("bestmove", 60000);
    EXPECT_FALSE(lines.empty()) << fen << ": no bestmove";
    return lines;
  }
};

}  // namespace

TEST(TablebaseFiles, AFileThatIsNoTableCostsOneLine) {
  // FIFOs named like tables (opening one would block for good), and files
  // Debian's Gaviota library would crash on
  namespace fs = std::filesystem;
  TempDir root;
  const auto fifo = [](const std::string& p) { EXPECT_EQ(mkfifo(p.c_str(), 0600), 0); };
  const auto empty = [](const std::string& p) { std::ofstream{p}; };
  const auto zeroed = [](const std::string& p) { std::ofstream{p} << std::string(4096, '\0'); };
  const auto dir_with = [&](const std::string& dir, const std::string& good,
                            const std::string& good_from, const std::string& bad, auto make) {
    fs::create_directories(root.path + "/" + dir);
    fs::copy_file(good_from + "/" + good, root.path + "/" + dir + "/" + good);
    make(root.path + "/" + dir + "/" + bad);
    return root.path + "/" + dir;
  };
  const std::string gaviota = "/usr/share/gaviotatb/gtb4";
  const struct {
    std::string option, value, bad, reason;
  } cases[] = {
      {"TessoWdlBaseDirectory",
       dir_with("wdl", "KQK_w.tsw", tesso::testing::engine_tables(), "KRK_w.tsw", fifo),
       "KRK_w.tsw", "not a regular file"},
      {"TessoOmniBaseDirectory",
       dir_with("omni", "KQK_w.tsd", tesso::testing::engine_tables(), "KRK_w.tsd", fifo),
       "KRK_w.tsd", "not a regular file"},
      {"TessoOmniBaseDirectory", dir_with("g1", "kqk.gtb.cp4", gaviota, "krk.gtb.cp4", fifo),
       "krk.gtb.cp4", "not a regular file"},
      {"TessoOmniBaseDirectory", dir_with("g2", "kqk.gtb.cp4", gaviota, "krk.gtb.cp4", empty),
       "krk.gtb.cp4", "truncated"},
      {"TessoOmniBaseDirectory", dir_with("g3", "kqk.gtb.cp4", gaviota, "krk.gtb.cp4", zeroed),
       "krk.gtb.cp4", "not a Gaviota table"},
      {"TessoWdlBulkLoadThisName", root.path + "/wdl/KRK_w.tsw", "KRK_w.tsw", "not a regular file"},
  };
  TableEngine t("", "");
  for (const auto& c : cases) {
    t.engine.send("setoption name " + c.option + " value " + c.value);
    const std::vector<std::string> lines = until_ready(t.engine);
    ASSERT_FALSE(lines.empty()) << c.option << " " << c.value;
    EXPECT_EQ(lines[0], "info string Optional " + c.option + " " + c.value);
    const auto named = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(c.bad) != std::string::npos && l.find(c.reason) != std::string::npos;
    });
    EXPECT_EQ(named, 1) << joined(lines);
    // the engine goes on, and no Gaviota table from there is probed
    t.engine.send("position fen 4k3/8/8/8/8/8/8/R3K3 b - - 0 1");
    t.engine.send("omni-lookup");
    EXPECT_EQ(joined(until_ready(t.engine)), "TessoOmniValue -100\n") << c.value;
  }
  // the good tables beside the FIFOs answer
  t.engine.send("position fen 4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
  t.engine.send("wdl-lookup");
  t.engine.send("omni-lookup");
  EXPECT_EQ(joined(until_ready(t.engine)), "TessoWdlValue 1\nTessoOmniValue 1\n");
}

TEST(TablebaseFifty, TheCounterDecidesWhetherADistanceIsAMate) {
  // KBNK, white mates in about thirty moves, no capture or pawn move on the way
  const std::string fen = "8/8/3k4/8/8/2K5/8/1B1N4 w - - ";
  TableEngine t(tesso::testing::engine_tables(), tesso::testing::engine_tables());
  const struct {
    int counter;
    bool root_answered;
    int line_moves;  // moves of the main line, 0: down to mate
  } cases[] = {{0, true, 0}, {90, false, 10}, {99, false, 1}};
  for (const auto& c : cases) {
    const std::string position = fen + std::to_string(c.counter) + " 200";
    const std::vector<std::string> lines = t.go(position, "depth 8");
    ASSERT_GE(lines.size(), 2u) << position;
    const bool depth0 = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("info multipv 1 depth 0 ", 0) == 0;
    });
    EXPECT_EQ(depth0, c.root_answered) << position << "\n" << joined(lines);
    // the last score given before the move
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) {
      return l.find(" score ") != std::string::npos;
    });
    ASSERT_NE(last, lines.rend()) << joined(lines);
    const std::vector<std::string> w = words(*last);
    const auto at = std::find(w.begin(), w.end(), "score");
    ASSERT_LT(at + 2, w.end()) << *last;
    if (c.counter == 0) {
      EXPECT_EQ(at[1], "cp") << *last;
      EXPECT_GT(std::atoi(at[2].c_str()), 20000) << *last;
    } else if (c.counter == 99) {
      // every move there is quiet: the game is drawn at once
      EXPECT_EQ(at[1] + " " + at[2], "cp 0") << *last;
    } else {
      // no mate can come in time: no mate score, and no tablebase win
      EXPECT_EQ(at[1], "cp") << *last;
      EXPECT_LT(std::atoi(at[2].c_str()), 20000) << *last;
    }
    until_ready(t.engine);

    // the main line stops where the fifty-move rule draws
    t.engine.send("position fen " + position);
    t.engine.send("mainline");
    const std::vector<std::string> reply = until_ready(t.engine);
    ASSERT_FALSE(reply.empty()) << position;
    const std::vector<std::string> line = words(reply[0]);
    ASSERT_GE(line.size(), 2u) << reply[0];
    EXPECT_EQ(line[0] + " " + line[1], "mainline (W):") << reply[0];
    if (c.line_moves) {
      EXPECT_EQ(line.size(), 2u + c.line_moves) << reply[0];
      ASSERT_EQ(reply.size(), 2u) << joined(reply);
      EXPECT_EQ(reply[1], "info string main line stopped after " + std::to_string(c.line_moves) +
                              " moves: the fifty-move rule draws");
    } else {
      EXPECT_GT(line.size(), 2u + 40) << reply[0];
      EXPECT_EQ(reply.size(), 1u) << joined(reply);
    }
  }
}

TEST(TablebaseSearch, AnUnansweredTableRootIsSearchedWithProbes) {
  // Only the bitbases: the root is a table position but no distance table
  // answers it, so the search must go on probing below it.
  TableEngine t(tesso::testing::engine_tables(), "");
  const std::string fen = "8/3K4/6N1/8/3k4/8/8/5B2 w - - 0 1";
  const std::vector<std::string> lines = t.go(fen, "depth 10");
  ASSERT_GE(lines.size(), 2u);
  long long hits = -1;
  for (const std::string& l : lines)
    if (l.find(" tbhits ") != std::string::npos) hits = std::max(hits, field(l, "tbhits"));
  // the root and its moves alone give a few dozen hits
  EXPECT_GT(hits, 1000) << joined(lines);
}
