// The Windows build (vornath.exe, TessoBaseLib.dll, tessogen.exe) run under
// wine over pipes, as a GUI drives it, and held against the Linux build's
// answers. `make test` makes the Windows build first and names its folder;
// without one these tests are skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board_support.h"
#include "board/make.h"
#include "core/table.h"
#include "support/engine_process.h"
#include "tablebase/tb_support.h"
#include "tessobase/tables_fixture.h"

using vornath::testing::EngineProcess;
using vornath::testing::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string Build = VORNATH_WINDOWS_BUILD;

#define NEED_WINDOWS_BUILD() \
  if (Build.empty()) GTEST_SKIP() << "no Windows build (make test makes one)"

// A script that starts `exe args` under wine in `cwd` (its own folder when
// empty), for EngineProcess, which starts a file without arguments.
std::string launcher(const TempDir& dir, const std::string& exe, const std::string& args = "",
                     const std::string& cwd = "") {
  static int count = 0;
  const std::string path = dir.path + "/wine-" + std::to_string(++count) + ".sh";
  std::ofstream(path) << "#!/bin/sh\n"
                      << "cd '" << (cwd.empty() ? fs::path(exe).parent_path().string() : cwd)
                      << "' || exit 126\n"
                      << "export WINEPREFIX=\"${WINEPREFIX:-" << Build << "/wine}\"\n"
                      << "export WINEDEBUG=-all WINEDLLOVERRIDES=\"mscoree,mshtml=\"\n"
                      << "exec wine '" << exe << "' " << args << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

// Windows writes its text-mode line ends; the lines are compared without them.
std::string trimmed(std::string line) {
  while (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::vector<std::string> until(EngineProcess& e, const std::string& prefix, int ms = 30000) {
  std::vector<std::string> lines = e.read_until(prefix, ms);
  for (std::string& l : lines) l = trimmed(l);
  return lines;
}

// Every line up to readyok, without it.
std::vector<std::string> until_ready(EngineProcess& e) {
  e.send("isready");
  std::vector<std::string> lines = until(e, "readyok");
  EXPECT_FALSE(lines.empty()) << "no readyok";
  if (!lines.empty()) lines.pop_back();
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The engine as a Windows user starts it: from its own folder, where the DLL is.
struct WindowsEngine {
  TempDir dir;
  std::unique_ptr<EngineProcess> e;
  explicit WindowsEngine(const std::string& args = "", const std::string& exe = "",
                         const std::string& cwd = "") {
    e = std::make_unique<EngineProcess>(
        launcher(dir, exe.empty() ? Build + "/vornath.exe" : exe, args, cwd));
  }
};

// The bestmove line's move, checked to be legal after `moves` from the start.
std::string legal_bestmove(const std::vector<std::string>& lines, const std::string& moves) {
  if (lines.empty()) return "";
  std::istringstream words(lines.back());
  std::string word, move;
  words >> word >> move;
  auto board = vornath::testing::new_board();
  std::string fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  if (!moves.empty()) fen += " moves" + moves;
  if (!vornath::testing::set_position(*board, fen)) return "";
  for (vornath::Move m : vornath::testing::legal_moves(board->pos))
    if (vornath::testing::text(m) == move) return move;
  return "";
}

}  // namespace

TEST(Wine, BenchCountsTheNodesOfTheLinuxBuild) {
  NEED_WINDOWS_BUILD();
  EngineProcess linux_engine;
  linux_engine.send("setoption name Threads value 1");
  linux_engine.send("benchmark go depth 10");
  WindowsEngine windows("bench");
  const std::vector<std::string> counted = until(*windows.e, "Total Nodes:", 120000);
  ASSERT_FALSE(counted.empty());
  EXPECT_EQ(windows.e->wait_exit(30000), 0);
  const std::vector<std::string> expected = until(linux_engine, "Total Nodes:", 300000);
  ASSERT_FALSE(expected.empty());
  // "Total Nodes: N Time: T"
  auto nodes = [](const std::string& line) { return line.substr(0, line.find(" Time:")); };
  EXPECT_EQ(nodes(counted.back()), nodes(expected.back()));
}

TEST(Wine, PlaysAsAGuiDrivesIt) {
  NEED_WINDOWS_BUILD();
  WindowsEngine windows;
  EngineProcess& e = *windows.e;
  EngineProcess linux_engine;
  // every option, as the Linux build lists them; the Threads default is the
  // processors each build sees, and wine sees the machine's, not a taskset's
  e.send("uci");
  linux_engine.send("uci");
  const std::vector<std::string> listed = until(e, "uciok");
  ASSERT_FALSE(listed.empty());
  const std::vector<std::string> expected = until(linux_engine, "uciok");
  auto options = [](const std::vector<std::string>& lines) {
    std::vector<std::string> o;
    for (const std::string& l : lines)
      if (l.rfind("option name Threads ", 0) == 0)
        o.push_back(l.substr(0, l.find(" default ")));
      else if (l.rfind("id ", 0) == 0 || l.rfind("option ", 0) == 0)
        o.push_back(l);
    return o;
  };
  EXPECT_EQ(options(listed), options(expected));
  until_ready(e);

  // a game under a clock on 4 and then 8 threads
  for (int threads : {4, 8}) {
    e.send("setoption name Threads value " + std::to_string(threads));
    e.send("ucinewgame");
    until_ready(e);
    std::string moves;
    for (int ply = 0; ply < 6; ply++) {
      e.send("position startpos" + (moves.empty() ? "" : " moves" + moves));
      const int clock = 4000 - 300 * ply;
      e.send("go wtime " + std::to_string(clock) + " btime " + std::to_string(clock) +
             " winc 50 binc 50");
      const std::string m = legal_bestmove(until(e, "bestmove", 20000), moves);
      ASSERT_FALSE(m.empty()) << threads << " threads, after" << moves;
      moves += " " + m;
    }
  }

  // a ponder search waits for ponderhit, an infinite one for stop
  const std::string opening = " e2e4 e7e5 g1f3";
  e.send("position startpos moves" + opening);
  e.send("go ponder wtime 3000 btime 3000");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  e.send("ponderhit");
  EXPECT_FALSE(legal_bestmove(until(e, "bestmove", 10000), opening).empty());
  e.send("go infinite");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  until_ready(e);  // answered during the search; no bestmove before stop
  e.send("stop");
  const std::vector<std::string> stopped = until(e, "bestmove", 3000);
  ASSERT_FALSE(stopped.empty());
  for (std::size_t i = 0; i + 1 < stopped.size(); i++)
    EXPECT_NE(stopped[i].rfind("bestmove", 0), 0u) << joined(stopped);
  EXPECT_FALSE(legal_bestmove(stopped, opening).empty()) << joined(stopped);

  const long sent = e.elapsed_ms();
  e.send("quit");
  EXPECT_EQ(e.wait_exit(5000), 0);
  EXPECT_LE(e.elapsed_ms() - sent, 500);
}

TEST(Wine, EndOfInputActsAsOnLinux) {
  NEED_WINDOWS_BUILD();
  // idle, the engine ends; during a search it finishes it and then ends
  const struct {
    std::vector<std::string> lines;
    int bestmoves;
  } cases[] = {{{}, 0}, {{"position startpos", "go depth 8"}, 1}, {{"isready"}, 0}};
  for (const auto& c : cases) {
    WindowsEngine windows;
    EngineProcess& e = *windows.e;
    until_ready(e);
    for (const std::string& l : c.lines) e.send(l);
    e.close_input();
    int bestmoves = 0;
    for (std::string line; e.read_line(line, 30000);) bestmoves += line.rfind("bestmove", 0) == 0;
    EXPECT_EQ(e.wait_exit(10000), 0) << joined(c.lines);
    EXPECT_EQ(bestmoves, c.bestmoves) << joined(c.lines);
  }
}

TEST(Wine, PerftCountsOfTheDataFile) {
  NEED_WINDOWS_BUILD();
  WindowsEngine windows;
  EngineProcess& e = *windows.e;
  until_ready(e);
  for (const std::string& row : vornath::testing::data_lines("perft.txt")) {
    // FEN;chess960;counts at depth 1,2,...
    const std::size_t a = row.find(';'), b = row.find(';', a + 1);
    const std::string fen = row.substr(0, a);
    e.send(std::string("setoption name UCI_Chess960 value ") +
           (row.substr(a + 1, b - a - 1) == "1" ? "true" : "false"));
    e.send("position fen " + fen);
    std::istringstream counts(row.substr(b + 1));
    std::string count;
    // the depths that take a moment (up to a few hundred thousand leaves)
    for (int depth = 1; std::getline(counts, count, ',') && std::stoull(count) < 500000; depth++) {
      e.send("perft " + std::to_string(depth));
      const std::vector<std::string> lines = until(e, "Nodes searched:", 60000);
      ASSERT_FALSE(lines.empty()) << fen;
      EXPECT_EQ(lines.back(), "Nodes searched: " + count) << fen << " depth " << depth;
    }
  }
}

namespace {

// Every reply to `commands` in each position, one line each.
std::vector<std::string> replies(EngineProcess& e, const std::vector<std::string>& fens,
                                 const std::vector<std::string>& commands) {
  std::vector<std::string> out;
  for (const std::string& fen : fens) {
    e.send("position fen " + fen);
    for (const std::string& c : commands) e.send(c);
    for (const std::string& l : until_ready(e)) out.push_back(fen + ": " + l);
  }
  return out;
}

// Points the Windows engine (a drive and a folder, the form a Windows user
// gives) and a Linux engine on the real library at the same table folder.
void load_tables(EngineProcess& windows, EngineProcess& linux_engine, const std::string& dir) {
  windows.send("setoption name TessoWdlBaseDirectory value Z:" + dir);
  windows.send("setoption name TessoOmniBaseDirectory value Z:" + dir);
  until_ready(windows);
  until_ready(linux_engine);
  linux_engine.send("setoption name TessoBaseDynamicLibraryFile value " VORNATH_TESSOBASE_LIB);
  linux_engine.send("setoption name TessoWdlBaseDirectory value " + dir);
  linux_engine.send("setoption name TessoOmniBaseDirectory value " + dir);
  until_ready(linux_engine);
}

// The wdl and omni lookups of `fens` on the Windows engine, one line each,
// which must equal the Linux engine's.
std::vector<std::string> lookups_as_on_linux(EngineProcess& e, EngineProcess& linux_engine,
                                             const std::vector<std::string>& fens) {
  const std::vector<std::string> commands = {"wdl-lookup", "omni-lookup"};
  std::vector<std::string> answered = replies(e, fens, commands);
  EXPECT_EQ(answered, replies(linux_engine, fens, commands));
  EXPECT_EQ(answered.size(), 2 * fens.size()) << joined(answered);
  return answered;
}

}  // namespace

TEST(Wine, LinuxTablesAnswerAsOnLinux) {
  NEED_WINDOWS_BUILD();
  const std::string dir = tesso::testing::engine_tables();
  WindowsEngine windows;
  EngineProcess& e = *windows.e;
  EXPECT_TRUE(contains(until_ready(e),
                       "./TessoBaseLib.dll found (file name), to do dynamic load "
                       "functions"));
  EngineProcess linux_engine;
  load_tables(e, linux_engine, dir);

  // both sides to move in each class: three men, piece against piece, two
  // pieces, piece against pawn, and positions no table answers
  const std::vector<std::string> fens = {
      "4k3/8/8/8/8/8/8/3QK3 w - - 0 1",   "4k3/8/8/8/8/8/8/R3K3 b - - 0 1",
      "4k3/8/8/8/8/8/8/2B1K3 w - - 0 1",  "4k3/8/8/8/8/8/8/1N2K3 b - - 0 1",
      "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1",  "8/8/8/8/8/3k4/4p3/K7 b - - 0 1",
      "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1",   "8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1",
      "3k4/8/3K4/8/8/8/6r1/7Q b - - 0 1", "8/8/3k4/8/8/2K5/8/1B1N4 b - - 0 1",
      "8/8/8/8/1k6/8/1p6/1K5R w - - 0 1", "8/8/8/8/8/1k6/1p6/3K3R b - - 0 1",
      "8/8/8/3k4/8/8/1PP5/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"};
  const std::vector<std::string> answered = lookups_as_on_linux(e, linux_engine, fens);
  // the tables answered: the last two positions alone have none
  int unanswered = 0;
  for (const std::string& l : answered) unanswered += l.find(" -100") != std::string::npos;
  EXPECT_EQ(unanswered, 4) << joined(answered);

  // the main line of KQK, as on Linux, ends in mate
  const std::string kqk = "8/8/8/3k4/8/8/8/Q3K3 w - - 0 1";
  const std::vector<std::string> line = replies(e, {kqk}, {"mainline"});
  ASSERT_EQ(line.size(), 1u) << joined(line);
  EXPECT_EQ(line, replies(linux_engine, {kqk}, {"mainline"}));
  std::istringstream words(line[0].substr(line[0].find("mainline")));
  std::string word, moves;
  words >> word >> word;
  EXPECT_EQ(word, "(W):");
  while (words >> word) moves += " " + word;
  auto board = vornath::testing::new_board();
  ASSERT_TRUE(vornath::testing::set_position(*board, kqk + " moves" + moves)) << moves;
  vornath::compute_attacks(board->pos);
  const vornath::Position& p = board->pos;
  EXPECT_TRUE(p.white_to_move ? p.cur->white_checkers : p.cur->black_checkers) << moves;
  EXPECT_TRUE(vornath::testing::legal_moves(board->pos).empty()) << moves;
}

// Pawn against pawn and piece against pawn, with and without an en-passant
// square: the Linux-made KPKP set the en-passant tests share.
TEST(Wine, PawnTablesAnswerAsOnLinux) {
  NEED_WINDOWS_BUILD();
  const std::string dir = tesso::testing::generated_tables({"KPKP"}, "passant", 4);
  WindowsEngine windows;
  EngineProcess& e = *windows.e;
  until_ready(e);
  EngineProcess linux_engine;
  load_tables(e, linux_engine, dir);

  const std::vector<std::string> fens = {
      "8/8/8/8/1p6/6k1/P7/K7 w - - 0 1",   "8/Kp6/8/P7/8/8/8/6k1 b - - 0 1",
      "8/8/8/8/3p4/3K4/4P3/4k3 w - - 0 1", "8/8/8/8/Pp6/6k1/8/K7 b - a3 0 1",
      "8/8/8/8/8/1k6/1p6/3K1Q2 w - - 0 1", "8/8/8/8/8/1k6/1p6/3K1B2 b - - 0 1",
      "8/8/8/8/8/1k6/1p6/3K1N2 w - - 0 1"};
  const std::vector<std::string> answered = lookups_as_on_linux(e, linux_engine, fens);
  for (const std::string& l : answered) EXPECT_EQ(l.find(" -100"), std::string::npos) << l;
}

TEST(Wine, StartUpBindsBesideOrAboveTheExeNeverTheWorkingDirectory) {
  NEED_WINDOWS_BUILD();
  TempDir dir;
  fs::create_directories(dir.path + "/bin");
  fs::create_directories(dir.path + "/cwd");
  const std::string exe = dir.path + "/bin/vornath.exe", dll = Build + "/TessoBaseLib.dll";
  fs::copy_file(Build + "/vornath.exe", exe);
  fs::copy_file(dll, dir.path + "/cwd/TessoBaseLib.dll");
  const std::string found = " found (file name), to do dynamic load functions";
  const struct {
    bool above;
    std::vector<std::string> expected;
  } cases[] = {
      {false, {"./TessoBaseLib.dll not detected", "../TessoBaseLib.dll not detected"}},
      {true, {"./TessoBaseLib.dll not detected", "../TessoBaseLib.dll" + found}},
  };
  for (const auto& c : cases) {
    if (c.above) fs::copy_file(dll, dir.path + "/TessoBaseLib.dll");
    WindowsEngine windows("", exe, dir.path + "/cwd");
    EngineProcess& e = *windows.e;
    const std::vector<std::string> lines = until_ready(e);
    auto at = std::find(lines.begin(), lines.end(), "TessoBaseLib Dynamic_Link");
    ASSERT_NE(at, lines.end()) << joined(lines);
    for (const std::string& x : c.expected) {
      ASSERT_NE(++at, lines.end()) << joined(lines);
      EXPECT_EQ(*at, x) << joined(lines);
    }
    if (c.above) continue;
    // a bare name is the system loader's to find, and it skips the working
    // directory too; a path is taken as given
    e.send("setoption name TessoBaseDynamicLibraryFile value TessoBaseLib.dll");
    const std::vector<std::string> bare = until_ready(e);
    EXPECT_TRUE(contains(bare, "TessoBaseLib.dll not detected")) << joined(bare);
    e.send("setoption name TessoBaseDynamicLibraryFile value ./TessoBaseLib.dll");
    EXPECT_TRUE(contains(until_ready(e), "./TessoBaseLib.dll" + found));
  }
}

TEST(Wine, BadTableDirectoriesAnswerAsOnLinux) {
  NEED_WINDOWS_BUILD();
  TempDir dir;
  fs::create_directories(dir.path + "/empty");
  fs::create_directories(dir.path + "/corrupt");
  // a table's name on a file that is none
  for (int side : {0, 1})
    for (auto kind : {tesso::TableKind::Wdl, tesso::TableKind::Distance})
      std::ofstream(dir.path + "/corrupt/" + tesso::table_file_name("KQK", side, kind))
          << "not a table";
  WindowsEngine windows;
  EngineProcess linux_engine;
  until_ready(*windows.e);
  until_ready(linux_engine);
  linux_engine.send("setoption name TessoBaseDynamicLibraryFile value " VORNATH_TESSOBASE_LIB);
  until_ready(linux_engine);
  // a missing or empty folder is one line; each bad file is one more
  const struct {
    const char* folder;
    int lines;
  } cases[] = {{"/missing", 1}, {"/empty", 1}, {"/corrupt", 3}};
  for (const auto& c : cases) {
    const std::string d = dir.path + c.folder;
    for (const char* option : {"TessoWdlBaseDirectory", "TessoOmniBaseDirectory"}) {
      std::vector<std::string> said[2];
      EngineProcess* engines[2] = {windows.e.get(), &linux_engine};
      for (int k = 0; k < 2; k++) {
        engines[k]->send(std::string("setoption name ") + option + " value " + d);
        said[k] = until_ready(*engines[k]);
      }
      EXPECT_EQ(said[0], said[1]) << option << " " << d;
      int from_library = 0;
      for (const std::string& l : said[0])
        from_library += l.rfind("info string TessoBaseLib: ", 0) == 0;
      EXPECT_EQ(from_library, c.lines) << joined(said[0]);
    }
  }
  // and the engine goes on
  windows.e->send("position startpos");
  windows.e->send("go depth 4");
  EXPECT_FALSE(legal_bestmove(until(*windows.e, "bestmove"), "").empty());
}

TEST(Wine, GeneratorMakesTheLinuxFilesByteForByte) {
  NEED_WINDOWS_BUILD();
  const std::string linux_dir = tesso::testing::engine_tables();
  TempDir out;
  const std::vector<std::string> endings = {"KQK", "KRK", "KBK", "KNK", "KPK", "KBNK"};
  std::string args = "--threads 4 Z:" + out.path;
  for (const std::string& e : endings) args += " " + e;
  {
    WindowsEngine generator(args, Build + "/tessogen.exe", out.path);
    for (std::string line; generator.e->read_line(line, 300000);) {
    }
    ASSERT_EQ(generator.e->wait_exit(10000), 0);
  }
  int compared = 0;
  for (const auto& f : fs::directory_iterator(out.path)) {
    const std::string name = f.path().filename().string();
    if (f.path().extension() != ".tsw" && f.path().extension() != ".tsd") continue;
    auto bytes = [](const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string made = bytes(f.path().string());
    EXPECT_FALSE(made.empty()) << name;
    EXPECT_TRUE(made == bytes(linux_dir + "/" + name)) << name << " differs";
    compared++;
  }
  EXPECT_EQ(compared, 4 * int(endings.size()));
}

TEST(Wine, GaviotaFolderIsNamedNotServed) {
  NEED_WINDOWS_BUILD();
  // Debian builds Gaviota's prober for Linux only: the Windows library says
  // in one line that it leaves such files alone, and answers nothing from them
  const std::string dir = std::string(GAVIOTA_TABLES) + "/gtb4";
  if (!fs::exists(dir + "/kqk.gtb.cp4")) GTEST_SKIP() << "no Gaviota tables in " << dir;
  WindowsEngine windows;
  EngineProcess& e = *windows.e;
  until_ready(e);
  e.send("setoption name TessoOmniBaseDirectory value " + dir);
  const std::vector<std::string> said = until_ready(e);
  int gaviota = 0;
  for (const std::string& l : said)
    gaviota += l == "info string TessoBaseLib: " + dir +
                        " holds Gaviota tables, which this build does not read; only its own "
                        "tables are served";
  EXPECT_EQ(gaviota, 1) << joined(said);
  EXPECT_EQ(replies(e, {"8/8/8/3k4/8/8/8/Q3K3 w - - 0 1"}, {"omni-lookup"}),
            std::vector<std::string>{"8/8/8/3k4/8/8/8/Q3K3 w - - 0 1: TessoOmniValue -100"});
}
