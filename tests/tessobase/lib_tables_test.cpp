// Our own tables through the library: answers in every orientation, their
// precedence over Gaviota, bad files, management calls, modes and counters.
// The tables are written with the core's writer from a pattern of raw
// values, so every answer is known without solving anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/ending.h"
#include "core/format.h"
#include "tessobase/lib_support.h"

using namespace tesso;
using namespace tesso::testing;

namespace {

// Distance: a draw every 13th entry, else plies 0..60 (odd wins, even losses).
std::uint8_t distance_pattern(std::uint64_t index, int side) {
  if (index % 13 == 5) return DistanceDraw;
  // Index 0 gives ply 0 for White and 3 for Black; index 1 gives 7 for White, a mate in 4. Since 7
  // and 61 share no factor, neighbouring entries that are not draws differ, and a probe that reads
  // the wrong index is likely to show.
  return std::uint8_t(DistancePlies + (index * 7 + std::uint64_t(side) * 3) % 61);
}

std::uint8_t wdl_pattern(std::uint64_t index, int side) {
  // Neighbouring indexes, and the two sides at one index, never hold the same value, so an answer
  // that is off by one entry or taken from the other side's table is wrong in value too.
  return std::uint8_t(WdlLoss + (index + std::uint64_t(side)) % 3);
}

// Wrong for most of KQK on purpose: a draw where the queen wins can only have come from our table.
std::uint8_t all_draws(std::uint64_t, int) { return DistanceDraw; }

// Positions of KRKN and KPK in both colourings, both sides to move.
const char* const Positions[] = {
    "4k3/8/8/3n4/8/8/8/R3K3 w - - 0 1",  "4k3/8/8/3n4/8/8/8/R3K3 b - - 0 1",
    "r3k3/8/8/8/3N4/8/8/4K3 w - - 0 1",  "r3k3/8/8/8/3N4/8/8/4K3 b - - 0 1",
    "8/8/1k6/8/6R1/8/2n5/6K1 w - - 0 1", "8/2K5/8/8/5N2/8/1r6/7k b - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",   "8/8/8/4k3/8/8/4P3/4K3 b - - 0 1",
    "7k/8/8/8/8/2p5/8/K7 w - - 0 1",     "7k/8/8/8/8/2p5/8/K7 b - - 0 1",
};

std::string write_file(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before the path is returned. An existing file is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Only KRKN and KPK are written, with the stronger side named first. The positions where Black has
// the rook or the pawn must therefore be answered from the same files with colours exchanged.
TEST(TessoLibTables, AnswersInEveryOrientation) {
  ScratchDir dir;
  for (const char* stem : {"KRKN", "KPK"}) {
    write_tables(dir.path, stem, TableKind::Wdl, wdl_pattern);
    write_tables(dir.path, stem, TableKind::Distance, distance_pattern);
  }
  Lib& l = fresh_lib();
  ASSERT_EQ(l.load_wdl(dir.path.c_str()), 1);
  ASSERT_EQ(l.register_omni(dir.path.c_str()), 1);
  for (const char* fen : Positions) {
    const Answer wdl = pattern_answer(fen, TableKind::Wdl, wdl_pattern);
    const Answer omni = pattern_answer(fen, TableKind::Distance, distance_pattern);
    // Checks the expectation itself first: a position the pattern cannot value would leave 0 to
    // compare with.
    ASSERT_TRUE(wdl.ok && omni.ok) << fen;
    // The weak mode can be held to the same answer here because fresh_lib allowed weak loading and
    // left the loader running.
    for (int mode : {WdlDefinite, WdlWeak, WdlLookup}) {
      const Answer got = wdl_of(fen, mode);
      EXPECT_TRUE(got.ok) << fen;
      EXPECT_EQ(got.value, wdl.value) << fen << " mode " << mode;
    }
    const Answer got = omni_of(fen);
    EXPECT_TRUE(got.ok) << fen;
    EXPECT_EQ(got.value, omni.value) << fen;
    ProbeRecord r = record_of(fen);
    EXPECT_NE(l.has_wdl(&r), 0) << fen;
    EXPECT_NE(l.has_omni(&r), 0) << fen;
  }
  // an ending without a table has none
  ProbeRecord r = record_of("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
  EXPECT_EQ(l.has_wdl(&r), 0);
  EXPECT_EQ(l.has_omni(&r), 0);
  int v = 0;
  EXPECT_EQ(l.wdl(&r, &v, WdlLookup), 0);
  EXPECT_EQ(l.omni(&r, &v, 1), 0);
}

TEST(TessoLibTables, OwnTablesWinOverGaviotaInOneDirectory) {
  // our KQK says draw everywhere; Gaviota's KQK and KRK lie beside it
  ScratchDir dir;
  write_tables(dir.path, "KQK", TableKind::Distance, all_draws);
  for (const char* f : {"kqk.gtb.cp4", "krk.gtb.cp4"})
    std::filesystem::create_symlink(std::string(GaviotaThreeMen) + "/" + f, dir.path + "/" + f);
  Lib& l = fresh_lib();
  ASSERT_EQ(l.register_omni(dir.path.c_str()), 1);
  EXPECT_EQ(omni_of("4k3/8/8/8/8/8/8/3QK3 w - - 0 1").value, OmniDraw);
  EXPECT_EQ(omni_of("4k3/8/8/8/8/8/8/3RK3 w - - 0 1").value, OmniWin);
  // Strictly greater, because Black is not mated yet: the code is OmniMated + n with n at least 1.
  EXPECT_GT(omni_of("4k3/8/8/8/8/8/8/3RK3 b - - 0 1").value, OmniMated);
  // Gaviota has no KBK here, and no table says so
  EXPECT_FALSE(omni_of("4k3/8/8/8/8/8/8/3BK3 w - - 0 1").ok);
}

TEST(TessoLibTables, BadFilesAreReportedOnceAndLeftOut) {
  // each directory: one spoiled KRKN table beside a good KPK one
  const struct {
    const char* what;
    std::string (*spoil)(const std::string& good);
    const char* reason;
  } cases[] = {
      {"garbage", [](const std::string&) { return std::string(200, 'x'); }, "not a table file"},
      {"too short for a header", [](const std::string&) { return std::string("TESSO"); },
       "truncated"},
      {"truncated", [](const std::string& g) { return g.substr(0, g.size() / 2); }, "truncated"},
      {"wrong format version",
       [](const std::string& g) {
         std::string s = g;
         // Only the version byte changes, from 1 to 2 for format version 1, so the file must be
         // refused for its version and not for its size or its opening bytes.
         s[8] = char(FormatVersion + 1);
         return s;
       },
       "format version"},
      {"one byte changed",
       [](const std::string& g) {
         std::string s = g;
         // Flips one bit near the end. The length and the header stay as they were, which leaves
         // the checksum to notice it.
         s[s.size() - 3] ^= 0x40;
         return s;
       },
       "checksum mismatch"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    write_tables(dir.path, "KPK", TableKind::Wdl, wdl_pattern);
    write_tables(dir.path, "KRKN", TableKind::Wdl, wdl_pattern);
    const std::string bad = dir.path + "/" + table_file_name("KRKN", 0, TableKind::Wdl);
    // The good bytes are read in full before write_file opens the same path and empties it.
    write_file(bad, c.spoil(read_file(bad)));
    Lib& l = fresh_lib();
    int ok = 0;
    const std::string out = stdout_of([&] { ok = l.load_wdl(dir.path.c_str()); });
    // The load still succeeds, as three of the four files are good.
    EXPECT_EQ(ok, 1) << c.what;
    // One newline means one report: the good files are not mentioned and the bad one is not named
    // twice.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.what << ": " << out;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // In UCI, "info string" marks free text that a chess interface may show.
    EXPECT_EQ(out.rfind("info string ", 0), 0u) << out;
    EXPECT_NE(out.find(bad), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << c.what << ": " << out;
    // the spoiled side is not answered, its good twin and the other ending are
    EXPECT_FALSE(wdl_of("4k3/8/8/3n4/8/8/8/R3K3 w - - 0 1").ok) << c.what;
    EXPECT_TRUE(wdl_of("4k3/8/8/3n4/8/8/8/R3K3 b - - 0 1").ok) << c.what;
    EXPECT_TRUE(wdl_of("8/8/8/4k3/8/8/4P3/4K3 w - - 0 1").ok) << c.what;
  }
}

TEST(TessoLibTables, DirectoriesWithoutTablesAreReported) {
  ScratchDir empty, other;
  // Makes this directory differ from the empty one: it holds a file, but not a table.
  std::ofstream(other.path + "/notes.txt") << "no tables here\n";
  const struct {
    std::string dir;
    bool wdl;
    std::string line;
  } cases[] = {
      {"/nonexistent/tables", true, "wdl directory /nonexistent/tables not found"},
      {"/nonexistent/tables", false, "distance directory /nonexistent/tables not found"},
      {empty.path, true, "no usable wdl tables in " + empty.path},
      {other.path, false, "no usable distance tables in " + other.path},
  };
  for (const auto& c : cases) {
    Lib& l = fresh_lib();
    // Starts at 1 so that the 0 expected below has to come from the call.
    int ok = 1;
    const std::string out =
        stdout_of([&] { ok = c.wdl ? l.load_wdl(c.dir.c_str()) : l.register_omni(c.dir.c_str()); });
    EXPECT_EQ(ok, 0) << c.dir;
    // Compares the whole output, so a second line or a different prefix fails as well.
    EXPECT_EQ(out, "info string TessoBaseLib: " + c.line + "\n");
  }
}

TEST(TessoLibTables, BulkLoadAndDetachAndTheLargestTable) {
  ScratchDir three, four;
  write_tables(three.path, "KPK", TableKind::Wdl, wdl_pattern);
  write_tables(four.path, "KRKN", TableKind::Wdl, wdl_pattern);
  // The file for White to move only; its Black twin stays in the directory unloaded until the bulk
  // directory load below.
  const std::string krkn_w = four.path + "/" + table_file_name("KRKN", 0, TableKind::Wdl);
  const char* krkn = "4k3/8/8/3n4/8/8/8/R3K3 w - - 0 1";
  Lib& l = fresh_lib();
  // Also shows that fresh_lib dropped what earlier tests had loaded.
  EXPECT_EQ(l.max_wdl_pieces(), 0);
  ASSERT_EQ(l.load_wdl(three.path.c_str()), 1);
  EXPECT_EQ(l.max_wdl_pieces(), 3);  // the kings count
  ASSERT_EQ(l.bulk_load_file(krkn_w.c_str()), 1);
  EXPECT_EQ(l.max_wdl_pieces(), 4);
  EXPECT_TRUE(wdl_of(krkn).ok);
  EXPECT_FALSE(wdl_of("4k3/8/8/3n4/8/8/8/R3K3 b - - 0 1").ok);  // its twin was not loaded
  // detach by file name alone
  ASSERT_EQ(l.bulk_detach_file(table_file_name("KRKN", 0, TableKind::Wdl).c_str()), 1);
  EXPECT_FALSE(wdl_of(krkn).ok);
  // The maximum follows what is still loaded: without the four-man table it falls back to KPK's 3.
  EXPECT_EQ(l.max_wdl_pieces(), 3);
  ASSERT_EQ(l.bulk_load_directory(four.path.c_str()), 1);
  EXPECT_TRUE(wdl_of(krkn).ok);
  // Detaching goes by directory, so KPK, loaded from the other one, must still answer afterwards.
  ASSERT_EQ(l.bulk_detach_directory(four.path.c_str()), 1);
  EXPECT_FALSE(wdl_of(krkn).ok);
  EXPECT_TRUE(wdl_of("8/8/8/4k3/8/8/4P3/4K3 w - - 0 1").ok);
  // what is not loaded cannot be detached
  int ok = 1;
  const std::string out = stdout_of([&] { ok = l.bulk_detach_directory(four.path.c_str()); });
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(out, "info string TessoBaseLib: no tables loaded from " + four.path + "\n");
  ASSERT_EQ(l.unload_wdl(), 1);
  EXPECT_EQ(l.max_wdl_pieces(), 0);
}

TEST(TessoLibTables, CacheSizesAreAppliedWithinBounds) {
  ScratchDir dir;
  write_tables(dir.path, "KRKN", TableKind::Distance, distance_pattern);
  Lib& l = fresh_lib();
  ASSERT_EQ(l.register_omni(dir.path.c_str()), 1);
  // Sizes below 1 are raised to 1, and the call returns the size applied, not the size asked for.
  const struct { int asked, applied; } cases[] = {{8, 8}, {1, 1}, {0, 1}, {-5, 1}};
  const char* fen = "4k3/8/8/3n4/8/8/8/R3K3 w - - 0 1";
  const int expected = pattern_answer(fen, TableKind::Distance, distance_pattern).value;
  for (const auto& c : cases) {
    EXPECT_EQ(l.cache_omni(c.asked), c.applied) << c.asked;
    // No wdl table is loaded here, so for this cache only the returned size is checked. The last
    // case leaves both caches at size 1, and fresh_lib does not change that for later tests.
    EXPECT_EQ(l.cache_wdl(c.asked), c.applied) << c.asked;
    // a new cache still answers
    EXPECT_EQ(omni_of(fen).value, expected) << c.asked;
  }
}

TEST(TessoLibTables, WeakProbesWaitForTheLoader) {
  ScratchDir dir;
  write_tables(dir.path, "KRKN", TableKind::Wdl, wdl_pattern);
  Lib& l = fresh_lib();
  ASSERT_EQ(l.load_wdl(dir.path.c_str()), 1);
  const char* fen = "4k3/8/8/3n4/8/8/8/R3K3 w - - 0 1";
  // A weak probe is answered only with loading allowed and the loader running, one case of the
  // four. The table is loaded throughout, so a refusal comes from the switches and not from a
  // missing file.
  const struct {
    bool loading, suspended;
    bool weak_answered;
  } cases[] = {
      {true, false, true}, {false, false, false}, {true, true, false}, {false, true, false}};
  for (const auto& c : cases) {
    l.weak_loading(c.loading);
    // The last case ends with loading off and the loader suspended; a later test relies on
    // fresh_lib to undo both.
    c.suspended ? l.suspend_loader() : l.resume_loader();
    EXPECT_EQ(wdl_of(fen, WdlWeak).ok, c.weak_answered) << c.loading << c.suspended;
    EXPECT_TRUE(wdl_of(fen, WdlDefinite).ok);
    EXPECT_TRUE(wdl_of(fen, WdlLookup).ok);
  }
}

TEST(TessoLibTables, CountersCountAndReset) {
  ScratchDir dir;
  write_tables(dir.path, "KRKN", TableKind::Wdl, wdl_pattern);
  write_tables(dir.path, "KRKN", TableKind::Distance, distance_pattern);
  Lib& l = fresh_lib();
  ASSERT_EQ(l.load_wdl(dir.path.c_str()), 1);
  ASSERT_EQ(l.register_omni(dir.path.c_str()), 1);
  // Probes of earlier tests in this process may have been counted, so the exact figures below need
  // a start from zero.
  l.reset_counters();
  for (int i = 0; i < 3; i++) wdl_of("4k3/8/8/3n4/8/8/8/R3K3 w - - 0 1");
  wdl_of("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");  // no table
  // Makes the next weak probe a refusal, though its table is loaded and has just answered.
  l.weak_loading(0);
  wdl_of("4k3/8/8/3n4/8/8/8/R3K3 w - - 0 1", WdlWeak);
  omni_of("4k3/8/8/3n4/8/8/8/R3K3 b - - 0 1");
  // The wdl probes are 3 answered, 1 without a table and 1 weak refused, 5 in all: a failed probe
  // is counted too, and the missing table does not count as a refusal. The one distance probe was
  // answered by our own table, hence Gaviota 0.
  EXPECT_EQ(stdout_of([&] { l.send_counters(1); }),
            "info string TessoBaseLib: wdl probes 5 answered 3 weak refused 1, distance probes 1 "
            "answered 1 (Gaviota 0)\n");
  l.reset_counters();
  EXPECT_EQ(stdout_of([&] { l.send_counters(1); }),
            "info string TessoBaseLib: wdl probes 0 answered 0 weak refused 0, distance probes 0 "
            "answered 0 (Gaviota 0)\n");
}
