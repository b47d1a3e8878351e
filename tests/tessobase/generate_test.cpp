#include "gen/generate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/format.h"
#include "core/table.h"
#include "core/writer.h"
#include "gen/driver.h"
#include "gen/verify.h"
#include "tessobase/tables_fixture.h"

namespace tesso {
namespace {

unsigned longest_mate(const std::string& dir, const char* name) {
  Ending e;
  EXPECT_TRUE(parse_ending(name, e));
  unsigned longest = 0;
  for (int side = 0; side < 2; ++side) {
    Table t;
    std::string error;
    EXPECT_TRUE(
        open_table(dir + "/" + table_file_name(e.name, side, TableKind::Distance), t, error))
        << error;
    longest = std::max(longest, t.longest);
    close_table(t);
  }
  return longest;
}

// Published longest mates, in moves.
TEST(TessoGenerate, LongestMatesAreThePublishedOnes) {
  const struct {
    const char* ending;
    unsigned moves;
  } cases[] = {
      {"KQK", 10},  {"KRK", 16},  {"KBBK", 19}, {"KBNK", 33}, {"KQKR", 35},
      {"KRKB", 29}, {"KRKN", 40}, {"KQKN", 21}, {"KQKB", 17},
  };
  std::vector<std::string> names = {"KBK", "KNK"};
  for (const auto& c : cases) names.push_back(c.ending);
  const std::string dir = testing::generated_tables(names, "published");
  for (const auto& c : cases) EXPECT_EQ(longest_mate(dir, c.ending), c.moves) << c.ending;
  EXPECT_EQ(longest_mate(dir, "KBK"), 0u);
  EXPECT_EQ(longest_mate(dir, "KNK"), 0u);
}

// An ending whose mates do not fit the byte values is made again with two
// bytes: here KRK with the byte form cut to 20 plies. The values are those
// of the byte form, and the 16-bit tables written from them verify.
TEST(TessoGenerate, MatesTooLongForAByteAreMadeWithTwo) {
  namespace fs = std::filesystem;
  Ending e;
  ASSERT_TRUE(parse_ending("KRK", e));
  gen::Values narrow, wide;
  gen::GenerationStats narrow_stats, wide_stats;
  std::string error;
  ASSERT_TRUE(gen::generate(e, {}, 2, narrow, narrow_stats, error)) << error;
  ASSERT_TRUE(gen::generate(e, {}, 2, wide, wide_stats, error, 20)) << error;
  const std::string dir =
      (fs::temp_directory_path() / ("tesso_wide_" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  for (int side = 0; side < 2; ++side) {
    EXPECT_TRUE(narrow.side[side].wide.empty());
    ASSERT_EQ(wide.side[side].wide.size(), e.size);
    EXPECT_TRUE(std::equal(narrow.side[side].narrow.begin(), narrow.side[side].narrow.end(),
                           wide.side[side].wide.begin()))
        << side;
    EXPECT_EQ(wide_stats.longest[side], narrow_stats.longest[side]);
  }
  ASSERT_TRUE(gen::write_ending(dir, e, wide, wide_stats, false, error)) << error;
  for (int side = 0; side < 2; ++side) {
    Table t;
    ASSERT_TRUE(open_table(dir + "/" + table_file_name("KRK", side, TableKind::Distance), t, error))
        << error;
    EXPECT_EQ(t.entry_bits, 16);
    close_table(t);
  }
  EXPECT_EQ(narrow_stats.longest[0], 16u);
  EXPECT_TRUE(gen::verify_ending(dir, e, 3));
  fs::remove_all(dir);
}

// The budget comes from MemAvailable, which /proc/meminfo gives after
// MemTotal and MemFree (memory moves a little between the two reads).
TEST(TessoGenerate, MemoryBudgetIsWhatTheSystemHasAvailable) {
  std::ifstream in("/proc/meminfo");
  std::string key, unit;
  std::uint64_t kb = 0, available = 0;
  while (in >> key >> kb >> unit)
    if (key == "MemAvailable:") available = kb * 1024;
  ASSERT_GT(available, 0u);
  const double ratio = double(gen::available_memory()) / double(available);
  EXPECT_GT(ratio, 0.9);
  EXPECT_LT(ratio, 1.1);
}

// A running ending holds the tables of its own successors and no others:
// holding every known table kept those read for the endings running beside
// it alive after they ended, and a whole 5-man run went 0.8 GB past its budget.
TEST(TessoGenerate, ARunningEndingHoldsOnlyItsOwnSuccessors) {
  gen::Known known;
  for (const char* name : {"KQK", "KRK", "KBK", "KQKQ", "KRKR"})
    known[name] = std::make_shared<const gen::Values>();
  Ending kqkr;
  ASSERT_TRUE(parse_ending("KQKR", kqkr));
  const gen::Known mine = gen::own_successors(known, kqkr);
  std::vector<std::string> held;
  for (const auto& [name, values] : mine) {
    held.push_back(name);
    EXPECT_EQ(values, known.at(name)) << "the values are shared, not copied";
  }
  EXPECT_EQ(held, (std::vector<std::string>{"KQK", "KRK"}));
  EXPECT_EQ(known.at("KBK").use_count(), 1);
  EXPECT_EQ(known.at("KQKQ").use_count(), 1);
}

// The smaller tables kept between endings count against the budget (a
// whole-set run otherwise went past it with a dozen pawnless endings
// running); 5-man ones are in the estimate of the ending that reads them.
TEST(TessoGenerate, TablesKeptBetweenEndingsAreCounted) {
  auto values = [](std::size_t narrow, std::size_t wide) {
    auto v = std::make_shared<gen::Values>();
    v->side[0].narrow.resize(narrow);
    v->side[1].wide.resize(wide);
    return v;
  };
  gen::Known known;
  EXPECT_EQ(gen::kept_bytes(known), 0u);
  known["KQKR"] = values(1000, 0);
  known["KPPK"] = values(0, 300);  // two bytes an entry
  known["KRPKR"] = values(50000, 50000);
  EXPECT_EQ(gen::kept_bytes(known), 1000u + 600u);
}

TEST(TessoGenerate, AdmissionCountsResidentMemoryBeyondTheEstimates) {
  struct Case {
    std::uint64_t accounted, resident, estimate;
    bool admitted;
  } cases[] = {
      {600, 500, 400, true},  // resident below the estimates: they decide
      {600, 500, 401, false},
      {600, 900, 100, true},  // resident above them: it decides
      {600, 900, 101, false},
      {0, 0, 1000, true},
      {0, 0, 1001, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gen::admits(c.accounted, c.resident, c.estimate, 1000), c.admitted)
        << c.accounted << " " << c.resident << " " << c.estimate;
}

TEST(TessoGenerate, HelpPrintsTheUsage) {
  FILE* out = popen(TESSOGEN_BINARY " --help 2>/dev/null", "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
  const int status = pclose(out);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text.rfind("usage: tessogen", 0), 0u) << text;
}

// The verifier over the 3-man set and two 4-man tables, one test each so
// that they run side by side.
const std::vector<std::string> VerifiedEndings = {"KQK", "KRK",  "KBK", "KNK",
                                                  "KPK", "KQKR", "KRKN"};

// An ending that cannot be made (here: it needs a table that does not read
// back) is left out with its reason; the rest are still made, and the run
// reports the failure in its exit code.
TEST(TessoGenerate, AFailedEndingLeavesTheOthersMade) {
  namespace fs = std::filesystem;
  const std::string dir =
      (fs::temp_directory_path() / ("tesso_left_out_" + std::to_string(getpid()))).string();
  fs::create_directories(dir);
  for (int side = 0; side < 2; ++side)
    for (TableKind k : {TableKind::Distance, TableKind::Wdl})
      std::ofstream(dir + "/" + table_file_name("KQK", side, k)) << "not a table";
  Ending krk, kqkq, krkr;
  ASSERT_TRUE(parse_ending("KRK", krk));
  ASSERT_TRUE(parse_ending("KQKQ", kqkq));
  ASSERT_TRUE(parse_ending("KRKR", krkr));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(gen::run_generation(dir, {kqkq, krk, krkr}, 2, false), 1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("KQK"), std::string::npos) << said;
  for (int side = 0; side < 2; ++side) {
    EXPECT_FALSE(fs::exists(dir + "/" + table_file_name("KQKQ", side, TableKind::Distance)));
    EXPECT_TRUE(fs::exists(dir + "/" + table_file_name("KRKR", side, TableKind::Distance)));
  }
  EXPECT_EQ(longest_mate(dir, "KRK"), 16u);
  fs::remove_all(dir);
}

TEST(TessoVerify, ThreeManSetHolds) {
  const std::string dir = testing::generated_tables(VerifiedEndings);
  for (const std::string& name : testing::ThreeMen) {
    Ending e;
    ASSERT_TRUE(parse_ending(name, e));
    EXPECT_TRUE(gen::verify_ending(dir, e, 3)) << name;
  }
}

void verify_table(const char* ending, int sides) {
  const std::string dir = testing::generated_tables(VerifiedEndings);
  Ending e;
  ASSERT_TRUE(parse_ending(ending, e));
  EXPECT_TRUE(gen::verify_ending(dir, e, sides)) << ending;
}

TEST(TessoVerify, KqkrWhiteToMoveHolds) { verify_table("KQKR", 1); }
TEST(TessoVerify, KrknBlackToMoveHolds) { verify_table("KRKN", 2); }

// The verifier is only worth its run if it catches a wrong entry: one
// distance made two plies longer, and one wdl flipped, in copies of KQK.
TEST(TessoVerify, CatchesAWrongEntry) {
  namespace fs = std::filesystem;
  const std::string source = testing::generated_tables(testing::ThreeMen);
  Ending e;
  ASSERT_TRUE(parse_ending("KQK", e));
  for (TableKind kind : {TableKind::Distance, TableKind::Wdl}) {
    const std::string dir =
        (fs::temp_directory_path() / ("tesso_verify_" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    for (int side = 0; side < 2; ++side)
      for (TableKind k : {TableKind::Distance, TableKind::Wdl})
        fs::copy_file(source + "/" + table_file_name("KQK", side, k),
                      dir + "/" + table_file_name("KQK", side, k));
    Table t;
    std::string error;
    const std::string path = dir + "/" + table_file_name("KQK", 0, kind);
    ASSERT_TRUE(open_table(path, t, error)) << error;
    std::vector<std::uint8_t> raw;
    ASSERT_TRUE(read_all(t, raw, error));
    const unsigned longest = t.longest;
    close_table(t);
    std::uint64_t changed = 0;
    for (; changed < raw.size(); ++changed)
      if (kind == TableKind::Distance ? raw[changed] == DistancePlies + 5 : raw[changed] == WdlWin)
        break;
    ASSERT_LT(changed, raw.size());
    raw[changed] = kind == TableKind::Distance ? DistancePlies + 7 : WdlDraw;
    ASSERT_TRUE(write_table(path, e, 0, kind, raw, longest, error)) << error;
    EXPECT_FALSE(gen::verify_ending(dir, e, 3));
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace tesso
