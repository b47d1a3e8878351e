// Binding the library by file name and export names, in this process and
// through the engine binary: start-up search, the option handlers, the
// unbound message, and the console look-ups.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/settings.h"
#include "support/engine_process.h"
#include "tablebase/tablebase.h"
#include "tablebase/tb_support.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// Looks for a whole line, not a part of one, so the text given must match the output line exactly.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A line feed follows each line, the last included, so the expected texts below end in one; no
// lines give an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// Lines up to the next readyok, which is not included.
std::vector<std::string> until_ready(EngineProcess& engine) {
  // The result holds everything printed since the previous readyok, so several commands can be
  // sent first and their output checked as one block.
  engine.send("isready");
  std::vector<std::string> lines = engine.read_until("readyok", 10000);
  EXPECT_FALSE(lines.empty()) << "no readyok";
  // A successful read holds at least the readyok line, so an empty list means it did not come in
  // time; pop_back on it would be undefined.
  if (!lines.empty()) lines.pop_back();
  return lines;
}

// Starts the engine `binary` with `cwd` as its working directory.
std::unique_ptr<EngineProcess> start_in(const std::string& cwd,
                                        const std::string& binary = VORNATH_BINARY) {
  // The child takes over the working directory when the EngineProcess constructor forks, so the
  // test program's own directory can be restored right after. A relative `binary` would be
  // resolved from `cwd`.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(cwd);
  auto engine = std::make_unique<EngineProcess>(binary);
  std::filesystem::current_path(here);
  return engine;
}

const std::string Fake = VORNATH_FAKE_TABLEBASE;

}  // namespace

// Runs in the test process, without an engine: a failed bind prints one line and leaves
// TablebaseBound at 0, and later calls must cope with having no library.
TEST(TablebaseBinding, MissingLibraryLeavesTheEngineUnbound) {
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(bind_tablebase_library("/nonexistent/lib.so"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "/nonexistent/lib.so not detected\n");
  EXPECT_EQ(TablebaseBound, 0);
  ::testing::internal::CaptureStdout();
  // These two calls account for the two identical lines expected below; a third line would mean
  // that one of the loader or counter calls had printed as well.
  EXPECT_EQ(tb_unload_all_wdl(1), 0);
  EXPECT_EQ(tb_set_omni_cache(8), 0);
  // the driver's own loader and counter calls say nothing without a library
  tb_allow_loader();
  tb_pause_loader();
  tb_reset_counters();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "TessoBaseLibrary buys not in consist\nTessoBaseLibrary buys not in consist\n");
}

TEST(TablebaseBinding, EveryExportIsBoundByName) {
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(bind_tablebase_library(VORNATH_FAKE_TABLEBASE));
  // Binding alone sets the weak-probe mode but does not start the library: the "fake StartUp 1"
  // line that the engine's option handler brings out is absent here.
  EXPECT_EQ(
      ::testing::internal::GetCapturedStdout(),
      Fake + " found (file name), to do dynamic load functions\nfake SetWeakProbeLoading 1\n");
  EXPECT_EQ(TablebaseBound, 1);
  // One index serves both arrays, so a null entry is reported with the name of the export that was
  // not found.
  for (int e = 0; e < ExportCount; e++) EXPECT_NE(TablebaseFunctions[e], nullptr) << ExportNames[e];
}

// A library that lacks some exports still binds. The missing ones stay null in TablebaseFunctions,
// and the wrappers have to check their entry before calling through it.
TEST(TablebaseBinding, MissingExportsAreNeverCalled) {
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(bind_tablebase_library(VORNATH_FAKE_TABLEBASE_PARTIAL));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(TablebaseFunctions[LoadWdlBases], nullptr);
  EXPECT_EQ(TablebaseFunctions[HasOmniBase], nullptr);
  ::testing::internal::CaptureStdout();
  // A missing export is answered like a missing library: the same message, a result of 0, and
  // WdlLoaded left at 0.
  EXPECT_EQ(tb_load_wdl_directory(1), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TessoBaseLibrary buys not in consist\n");
  EXPECT_EQ(WdlLoaded, 0);
  // registering works, but without HAS_OmniBase no omni record builds
  TempDir dir;
  dir.write("omni.txt", "default w 1\n");
  // The directory reaches tb_register_omni_directory through this global option text, so it has to
  // be filled in before the call.
  std::snprintf(TessoOmniBaseDirectory, OptionTextSize, "%s", dir.path.c_str());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(tb_register_omni_directory(1), 1);
  TestPosition tp;
  tp.set("8/8/8/8/8/8/8/K6k w - - 0 1");
  int r = 0;
  // The table has a default for white to move, yet the probe must fail, because without a record
  // there is nothing to look the position up in.
  EXPECT_FALSE(omni_probe(tp.pos, r));
  EXPECT_EQ(tb_deregister_all_omni(1), 1);
  ::testing::internal::GetCapturedStdout();
}

TEST(TablebaseProtocol, NoLibraryAtStartUp) {
  EngineProcess engine;
  const std::vector<std::string> lines = until_ready(engine);
  // Other start-up output may come before this line, so the search results are checked relative to
  // it.
  const auto at = std::find(lines.begin(), lines.end(), "TessoBaseLib Dynamic_Link");
  ASSERT_NE(at, lines.end()) << joined(lines);
  // The marker and two result lines make three, which keeps at[1] and at[2] inside the vector.
  ASSERT_GE(lines.end() - at, 3);
  EXPECT_EQ(at[1], "./TessoBaseLib.so not detected");
  EXPECT_EQ(at[2], "../TessoBaseLib.so not detected");

  // The first two look-ups run before any position command has been sent and must still answer
  // -100, the reply when there is no value.
  engine.send("wdl-lookup");
  engine.send("omni-lookup");
  engine.send("position fen 8/8/8/8/8/8/8/K6k w - - 0 1");
  engine.send("wdl-lookup");
  engine.send("mainline");
  // Five lines answer five commands: one for each of the three look-ups, none for position, and
  // two for mainline.
  EXPECT_EQ(joined(until_ready(engine)),
            "TessoWdlValue -100\nTessoOmniValue -100\nTessoWdlValue -100\n"
            "info string Failure in main_line\ninfo string Failure in main_line\n");

  engine.send("setoption name TessoWdlBaseDirectory value /tmp");
  engine.send("setoption name UnloadAllTessoWdlBases");
  engine.send("setoption name TessoOmniBaseCacheSize value 8");
  engine.send("setoption name TessoInformatory");
  // Each command gives two lines. The directory option echoes its value before trying the library,
  // while the buttons and the cache size echo afterwards. With no library to answer, the cache
  // size stays at 8.
  EXPECT_EQ(joined(until_ready(engine)),
            "info string Optional TessoWdlBaseDirectory /tmp\n"
            "TessoBaseLibrary buys not in consist\n"
            "TessoBaseLibrary buys not in consist\n"
            "info string Button UnloadAllTessoWdlBases pushed, action worked false\n"
            "TessoBaseLibrary buys not in consist\n"
            "info string Optional TessoOmniBaseCacheSize 8\n"
            "TessoBaseLibrary buys not in consist\n"
            "info string Button TessoInformatory pushed, action worked false\n");
}

TEST(TablebaseProtocol, StartUpBindsBesideOrAboveTheBinaryNeverTheWorkingDirectory) {
  // A copy of the engine in dir/bin; libraries beside it, above it, or only
  // in the folder it is started from.
  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.path + "/bin");
  fs::create_directories(dir.path + "/cwd/below");
  const std::string engine_copy = dir.path + "/bin/vornath";
  // The test decides what lies beside the binary, so it runs a copy in a folder of its own;
  // copy_file carries the permissions over, which keeps the copy executable.
  fs::copy_file(VORNATH_BINARY, engine_copy);
  const std::string beside = dir.path + "/bin/TessoBaseLib.so",
                    above = dir.path + "/TessoBaseLib.so";
  // The engine starts in cwd/below, so both "./" and "../" taken from the working directory would
  // find a library. The third case can therefore tell a search relative to the binary from one
  // relative to the working directory.
  fs::copy_file(Fake, dir.path + "/cwd/TessoBaseLib.so");
  fs::copy_file(Fake, dir.path + "/cwd/below/TessoBaseLib.so");
  const std::string found = " found (file name), to do dynamic load functions";
  const struct {
    bool beside, above;
    std::vector<std::string> expected;
  } cases[] = {
      {true, true, {"./TessoBaseLib.so" + found}},
      {false, true, {"./TessoBaseLib.so not detected", "../TessoBaseLib.so" + found}},
      {false, false, {"./TessoBaseLib.so not detected", "../TessoBaseLib.so not detected"}},
  };
  for (const auto& c : cases) {
    // The files of the previous case are still there, and copy_file fails on an existing target.
    // Removing a file that is not there is no error, so the first case needs no special treatment.
    fs::remove(beside);
    fs::remove(above);
    if (c.beside) fs::copy_file(Fake, beside);
    if (c.above) fs::copy_file(Fake, above);
    // The engine belongs to this pass of the loop and is ended before the next case changes the
    // files.
    auto started = start_in(dir.path + "/cwd/below", engine_copy);
    EngineProcess& engine = *started;
    const std::vector<std::string> lines = until_ready(engine);
    auto at = std::find(lines.begin(), lines.end(), "TessoBaseLib Dynamic_Link");
    ASSERT_NE(at, lines.end()) << joined(lines);
    at++;
    // The lines must follow the marker in this order. With a library beside the binary a single
    // line is expected, and the check after the loop shows that the one above was not tried as
    // well.
    for (const std::string& e : c.expected) {
      ASSERT_NE(at, lines.end()) << joined(lines);
      EXPECT_EQ(*at++, e) << joined(lines);
    }
    // Both cases that bind a library have `above` set, so this flag also tells whether anything
    // was bound.
    if (!c.above) {
      // nothing from the working directory was loaded
      EXPECT_FALSE(contains(lines, "fake StartUp 1")) << joined(lines);
      continue;
    }
    ASSERT_GE(lines.end() - at, 3) << joined(lines);
    EXPECT_EQ(*at++, "fake SetWeakProbeLoading 1");
    EXPECT_EQ(*at++, "fake StartUp 1");
    EXPECT_EQ(*at++, "TessoBaseLib Version fake-0.1 (dynamic)");
    // the start-up bind records an empty name: setting the option binds again
    engine.send("setoption name TessoBaseDynamicLibraryFile value " + Fake);
    const std::vector<std::string> reply = until_ready(engine);
    // A second "found" line proves a new bind; repeating a name that was set through the option
    // would give only the echo, as OptionHandlersCallTheLibrary checks.
    EXPECT_TRUE(contains(reply, Fake + found)) << joined(reply);
  }
}

TEST(TablebaseProtocol, OptionPathIsTakenAsGiven) {
  // A bare name is not looked for beside the binary or in the working directory.
  TempDir dir;
  std::filesystem::copy_file(Fake, dir.path + "/TessoBaseLib.so");
  auto started = start_in(dir.path);
  EngineProcess& engine = *started;
  // Reading up to readyok drops the start-up lines, so the exact comparison below sees only the
  // replies to the two options.
  until_ready(engine);
  engine.send("setoption name TessoBaseDynamicLibraryFile value TessoBaseLib.so");
  // The same file is now named by a path relative to the working directory, and it binds even
  // though the attempt before it failed.
  engine.send("setoption name TessoBaseDynamicLibraryFile value ./TessoBaseLib.so");
  EXPECT_EQ(joined(until_ready(engine)),
            "info string Optional TessoBaseDynamicLibraryFile TessoBaseLib.so\n"
            "TessoBaseLib.so not detected\n"
            "info string Optional TessoBaseDynamicLibraryFile ./TessoBaseLib.so\n"
            "./TessoBaseLib.so found (file name), to do dynamic load functions\n"
            "fake SetWeakProbeLoading 1\nfake StartUp 1\n"
            "TessoBaseLib Version fake-0.1 (dynamic)\n");
}

TEST(TablebaseProtocol, OptionHandlersCallTheLibrary) {
  EngineProcess engine;
  until_ready(engine);
  engine.send("setoption name TessoBaseDynamicLibraryFile value " + Fake);
  EXPECT_EQ(joined(until_ready(engine)),
            "info string Optional TessoBaseDynamicLibraryFile " + Fake + "\n" + Fake +
                " found (file name), to do dynamic load functions\nfake SetWeakProbeLoading 1\n"
                "fake StartUp 1\nTessoBaseLib Version fake-0.1 (dynamic)\n");
  // the same name again: nothing is bound
  engine.send("setoption name TessoBaseDynamicLibraryFile value " + Fake);
  // Only the echo comes back; a new bind would add the "found", SetWeakProbeLoading, StartUp and
  // version lines.
  EXPECT_EQ(joined(until_ready(engine)),
            "info string Optional TessoBaseDynamicLibraryFile " + Fake + "\n");

  // The rows run in order on one engine, so what a row sets is still in force for those after it.
  // Directory and name options echo before the library is called; buttons and cache sizes echo
  // after it, because their line carries the result. The row for "Often" expects no library call
  // at all.
  const struct {
    std::string command;
    std::string reply;
  } cases[] = {
      {"TessoWdlBaseDirectory value /w dir",
       "info string Optional TessoWdlBaseDirectory /w dir\nfake LoadWdlBases /w dir\n"},
      {"UnloadAllTessoWdlBases",
       "fake UnLoadWdlBases\ninfo string Button UnloadAllTessoWdlBases pushed, action worked "
       "true\n"},
      {"TessoOmniBaseDirectory value /o",
       "info string Optional TessoOmniBaseDirectory /o\nfake RegisterOmniBases /o\n"},
      {"DeregisterAllTessoOmniBases",
       "fake DeRegisterOmniBases\ninfo string Button DeregisterAllTessoOmniBases pushed, action "
       "worked true\n"},
      // the library's size replaces the value when non-zero
      {"TessoOmniBaseCacheSize value 8",
       "fake SetCacheOmniBase 8\ninfo string Optional TessoOmniBaseCacheSize 16\n"},
      {"DynamicLoadWdlBaseCacheSize value 8",
       "fake SetCacheWdlBase 8\ninfo string Optional DynamicLoadWdlBaseCacheSize 8\n"},
      {"LoadOnWeakProbe value Refrain",
       "info string Optional LoadOnWeakProbe Refrain\nfake SetWeakProbeLoading 0\n"},
      {"LoadOnWeakProbe value UnlessPondered",
       "info string Optional LoadOnWeakProbe UnlessPondered\nfake SetWeakProbeLoading 1\n"},
      {"LoadOnWeakProbe value Often", "info string Optional LoadOnWeakProbe Often\n"},
      {"LoadOnWeakProbe value AllWays",
       "info string Optional LoadOnWeakProbe AllWays\nfake SetWeakProbeLoading 1\n"},
      {"TessoWdlBulkLoadThisDirectory value /b",
       "info string Optional TessoWdlBulkLoadThisDirectory /b\nfake BulkLoadDirectory /b\n"},
      {"TessoWdlBulkDetachThisDirectory value /c",
       "info string Optional TessoWdlBulkDetachThisDirectory /c\nfake BulkDetachDirectory /c\n"},
      {"TessoWdlBulkLoadThisName value kqk.w",
       "info string Optional TessoWdlBulkLoadThisName kqk.w\nfake BulkLoadFile kqk.w\n"},
      {"TessoWdlBulkDetachThisName value krk.w",
       "info string Optional TessoWdlBulkDetachThisName krk.w\nfake BulkDetachFile krk.w\n"},
      {"TessoInformatory",
       "fake counters 1 probes 0\ninfo string Button TessoInformatory pushed, action worked "
       "true\n"},
  };
  for (const auto& c : cases) {
    engine.send("setoption name " + c.command);
    // The whole reply is compared, so an extra library call fails the row just as a missing one
    // does.
    EXPECT_EQ(joined(until_ready(engine)), c.reply) << c.command;
  }

  // a name that cannot be bound leaves the engine unbound
  engine.send("setoption name TessoBaseDynamicLibraryFile value /nonexistent.so");
  // The unbound message shows that the earlier library is no longer used once a new name has
  // failed to bind.
  engine.send("setoption name TessoInformatory");
  EXPECT_EQ(joined(until_ready(engine)),
            "info string Optional TessoBaseDynamicLibraryFile /nonexistent.so\n"
            "/nonexistent.so not detected\n"
            "TessoBaseLibrary buys not in consist\n"
            "info string Button TessoInformatory pushed, action worked false\n");
}

TEST(TablebaseProtocol, LookupsAndMainLineWithTables) {
  TempDir dir;
  // Two exact positions and no default, so other material has no value here.
  dir.write("wdl.txt", "4k3/8/8/8/8/8/8/R3K3 w 1\n4k3/8/8/8/8/8/8/R3K3 b -1\n");
  dir.write("omni.txt", "7k/8/6K1/8/8/8/8/1Q6 w 1\n1Q5k/8/6K1/8/8/8/8/8 b 3\ndefault b 5\n");
  EngineProcess engine;
  until_ready(engine);
  // The library has to be bound before the directories are set; without one, setting a directory
  // only prints the unbound message.
  engine.send("setoption name TessoBaseDynamicLibraryFile value " + Fake);
  engine.send("setoption name TessoWdlBaseDirectory value " + dir.path);
  engine.send("setoption name TessoOmniBaseDirectory value " + dir.path);
  until_ready(engine);

  // The rook position is 1 for white and -1 for black, but with the castling right Q the same
  // placement gives -100. Bare kings give 0 without a table row, and the queen, which has no row,
  // gives -100. After b1b8 the distance code is 3 and black is already mated, hence "L0" with no
  // moves.
  const struct {
    const char* position;
    const char* command;
    const char* reply;
  } cases[] = {
      {"fen 4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "wdl-lookup", "TessoWdlValue 1"},
      {"fen 4k3/8/8/8/8/8/8/R3K3 b - - 0 1", "wdl-lookup", "TessoWdlValue -1"},
      {"fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "wdl-lookup", "TessoWdlValue -100"},
      {"fen 8/8/8/8/8/8/8/K6k b - - 0 1", "wdl-lookup", "TessoWdlValue 0"},
      {"fen 4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "wdl-lookup", "TessoWdlValue -100"},
      {"fen 7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", "omni-lookup", "TessoOmniValue 1"},
      {"fen 7k/8/6K1/8/8/8/8/1Q6 w - - 0 1 moves b1b8", "omni-lookup", "TessoOmniValue 3"},
      {"fen 7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", "mainline", "mainline (W): b1b8 "},
      {"fen 7k/8/6K1/8/8/8/8/1Q6 w - - 0 1 moves b1b8", "mainline", "mainline (L0): "},
      {"startpos", "mainline", "info string Failure in main_line"},
  };
  for (const auto& c : cases) {
    engine.send(std::string("position ") + c.position);
    engine.send(c.command);
    const std::vector<std::string> reply = until_ready(engine);
    ASSERT_FALSE(reply.empty()) << c.position;
    // Only the first line is compared, since mainline from the starting position prints its
    // failure twice.
    EXPECT_EQ(reply[0], c.reply) << c.position << " " << c.command;
  }
}

TEST(TablebaseProtocol, AFifoAsTheLibraryCostsOneLine) {
  // opening a FIFO would block until a writer came, that is for good
  TempDir dir;
  const std::string fifo = dir.path + "/TessoBaseLib.so";
  // No writer ever opens this FIFO, so an engine that tried to read it would hang and until_ready
  // would fail for want of readyok.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EngineProcess engine;
  until_ready(engine);
  engine.send("setoption name TessoBaseDynamicLibraryFile value " + fifo);
  engine.send("setoption name TessoInformatory");
  // The file is refused with one line, and the reply to the next command shows that the engine
  // still runs and has no library bound.
  EXPECT_EQ(joined(until_ready(engine)),
            "info string Optional TessoBaseDynamicLibraryFile " + fifo + "\n" + "info string " +
                fifo + ": not a regular file\n" +
                "TessoBaseLibrary buys not in consist\n"
                "info string Button TessoInformatory pushed, action worked false\n");
}

TEST(TablebaseProtocol, ARebindStartsWithNothingLoaded) {
  // The first library answers every probe, and a search on four threads
  // probes it at once; the second has loaded nothing, so nothing may be
  // probed there nor answered from what the first one said.
  TempDir dir;
  // Defaults for both sides give a value to positions that are not listed, so probes during the
  // search succeed.
  dir.write("wdl.txt", "default w 1\ndefault b -1\n");
  // The copy needs a name of its own, because setting the same name again does not bind anything.
  const std::string second = dir.path + "/SecondTessoBaseLib.so";
  std::filesystem::copy_file(Fake, second);
  const std::string kings = "position fen 8/8/3k4/8/8/2K5/8/8 w - - 0 1";
  const std::string search = "position fen 8/8/3k4/8/8/2K5/3n4/1B1R4 w - - 0 1";
  EngineProcess engine;
  until_ready(engine);
  engine.send("setoption name Threads value 4");
  engine.send("setoption name TessoBaseDynamicLibraryFile value " + Fake);
  engine.send("setoption name TessoWdlBaseDirectory value " + dir.path);
  // The bare kings are looked up under the first library, so the last check can show that its
  // answer of 0 does not outlive the rebind.
  engine.send(kings);
  engine.send("wdl-lookup");
  const std::vector<std::string> first = until_ready(engine);
  ASSERT_FALSE(first.empty());
  // The replies to the three options come before the look-up in the same block, so only the last
  // line is its answer.
  EXPECT_EQ(first.back(), "TessoWdlValue 0");
  // The first pass uses the library bound above; the second binds the copy first and reads its
  // output away, then repeats the same search.
  for (const std::string& library : {Fake, second}) {
    if (library == second) {
      engine.send("setoption name TessoBaseDynamicLibraryFile value " + second);
      until_ready(engine);
    }
    engine.send(search);
    engine.send("go depth 12");
    // Waiting for bestmove means the counters are asked for only after the search has finished.
    ASSERT_FALSE(engine.read_until("bestmove", 60000).empty()) << library;
    engine.send("setoption name TessoInformatory");
    const std::vector<std::string> lines = until_ready(engine);
    const auto counters = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("fake counters 1 probes ", 0) == 0;
    });
    ASSERT_NE(counters, lines.end()) << joined(lines);
    // The number follows the last space: "fake counters 1 probes 0" gives "0" and so 0.
    const int probes = std::atoi(counters->substr(counters->rfind(' ') + 1).c_str());
    // The count above 100 proves that this search does probe when tables are loaded, which is what
    // gives the 0 after the rebind its meaning.
    if (library == Fake)
      EXPECT_GT(probes, 100) << *counters;
    else
      EXPECT_EQ(probes, 0) << *counters;
  }
  engine.send(kings);
  engine.send("wdl-lookup");
  engine.send("setoption name TessoInformatory");
  // The look-up answers -100 instead of the earlier 0, and the counter still reads 0, so the
  // second library was not even asked.
  EXPECT_EQ(joined(until_ready(engine)),
            "TessoWdlValue -100\nfake counters 1 probes 0\n"
            "info string Button TessoInformatory pushed, action worked true\n");
}
