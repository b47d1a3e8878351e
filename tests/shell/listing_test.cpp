// The uci and vci handshakes, checked over pipes against the expected listings.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/engine_process.h"

using vornath::testing::EngineProcess;

namespace {

// A file that cannot be opened gives an empty list, so the comparison with the engine's listing
// fails instead of the test crashing.
std::vector<std::string> read_data_lines(const std::string& name) {
  std::ifstream in(std::string(VORNATH_TEST_DATA) + "/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Keeps the order of the lines, which the comparisons with the fixtures rely on. A line shorter
// than the prefix simply does not match.
std::vector<std::string> with_prefix(const std::vector<std::string>& lines,
                                     const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
  return out;
}

// Matches whole lines, so a changed range or default in an option line counts as missing.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The thread count the engine starts with: one per processor its banner counts.
std::string start_threads(const std::vector<std::string>& lines) {
  // The result is capped at 64, the maximum of the Threads option: "CPUs Detected 96" gives "64".
  // The lines must include the banner, so they have to come from the first read of a new engine;
  // otherwise the text returned below matches no listing.
  const std::string banner = "CPUs Detected ";
  for (const auto& l : lines)
    if (l.compare(0, banner.size(), banner) == 0)
      return std::to_string(std::min(std::stoi(l.substr(banner.size())), 64));
  return "<no banner>";
}

// A listing fixture, with the machine's thread count where it says {threads}.
std::vector<std::string> listing_fixture(const std::string& name, const std::string& threads) {
  std::vector<std::string> lines = read_data_lines(name);
  for (auto& l : lines) {
    auto at = l.find("{threads}");
    // 9 is the length of "{threads}".
    if (at != std::string::npos) l.replace(at, 9, threads);
  }
  return lines;
}

// Every line of the reply to `command`, up to and including `last`.
std::vector<std::string> reply(EngineProcess& engine, const std::string& command,
                               const std::string& last) {
  engine.send(command);
  std::vector<std::string> lines = engine.read_until(last);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
  // function that returns one. Callers that index the result or take its last line check for an
  // empty list themselves.
  EXPECT_FALSE(lines.empty()) << "no " << last;
  return lines;
}

}  // namespace

// The fixture fixes the whole list and its order. The single lines at the end spell out one
// example of each shape, so a fixture changed along with the engine does not hide a broken format.
TEST(Listing, UciListsEveryOptionInTableOrder) {
  EngineProcess engine;
  auto lines = reply(engine, "uci", "uciok");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "uciok");

  auto ids = with_prefix(lines, "id ");
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], "id name Vornath 2.13c x64");
  // Compares the first 10 characters, the length of "id author ", and leaves the name open.
  EXPECT_EQ(ids[1].compare(0, 10, "id author "), 0);

  auto options = with_prefix(lines, "option ");
  EXPECT_EQ(options.size(), 80u);
  EXPECT_EQ(options, listing_fixture("uci_options.txt", start_threads(lines)));

  EXPECT_TRUE(contains(options, "option name Hash type spin min 1 max 65536 default 32"));
  EXPECT_TRUE(contains(options,
                       "option name LoadOnWeakProbe type combo var AllWays var UnlessPondered "
                       "var Refrain default AllWays"));
  EXPECT_TRUE(contains(options, "option name PawnsHash type spin min 1 max 1024 default 4"));
  EXPECT_TRUE(contains(options, "option name TessoWdlBaseDirectory type string default NULL"));
  EXPECT_TRUE(contains(options, "option name UnloadAllTessoWdlBases type button"));
}

// The vci listing has 78 options where uci has 80: Ponder and Clear Hash are left out, as the last
// two checks confirm.
TEST(Listing, VciListsSectionsAndAllButTwoOptions) {
  EngineProcess engine;
  auto lines = reply(engine, "vci", "vciok");
  ASSERT_FALSE(lines.empty());
  // after the banner: the echo, the id, the five sections, the options, vciok
  auto start = std::find(lines.begin(), lines.end(), "vci-echo");
  ASSERT_NE(start, lines.end());
  std::vector<std::string> body(start, lines.end());
  // The echo, the id and five sections make 7 lines, and vciok is the eighth. With fewer, the
  // iterator ranges below would run past the end.
  ASSERT_GE(body.size(), 8u);
  EXPECT_EQ(body[1], "id Vornath 2.13c x64");
  std::vector<std::string> sections(body.begin() + 2, body.begin() + 7);
  EXPECT_EQ(sections, (std::vector<std::string>{"sc General", "sc TessoBases", "sc Evaluation",
                                                "sc Timing", "sc Other"}));
  std::vector<std::string> options(body.begin() + 7, body.end() - 1);
  EXPECT_EQ(options.size(), 78u);
  EXPECT_EQ(options, listing_fixture("vci_options.txt", start_threads(lines)));
  EXPECT_EQ(body.back(), "vciok");

  EXPECT_TRUE(contains(options, "opt Hash General spin 1 65536 32"));
  EXPECT_TRUE(contains(options,
                       "opt LoadOnWeakProbe TessoBases combo AllWays UnlessPondered Refrain "
                       "*AllWays"));
  // The same option is a spin in the uci listing; here its type is written as binary.
  EXPECT_TRUE(contains(options, "opt PawnsHash General binary 1 1024 4"));
  EXPECT_TRUE(contains(options, "opt TessoWdlBaseDirectory TessoBases directory"));
  EXPECT_TRUE(contains(options, "opt UnloadAllTessoWdlBases TessoBases button"));
  EXPECT_TRUE(with_prefix(options, "opt Ponder ").empty());
  EXPECT_TRUE(with_prefix(options, "opt Clear Hash ").empty());
}

// The options are changed before the handshake, so a listing that printed current values would
// show 5 for MultiPV instead of 1.
TEST(Listing, ShowsListedDefaultsNotCurrentValues) {
  EngineProcess engine;
  engine.send("setoption name MultiPV value 5");
  engine.send("setoption name Threads value 1");
  engine.send("setoption name UCI_Chess960 value true");
  engine.send("setoption name LoadOnWeakProbe value Refrain");
  auto lines = reply(engine, "uci", "uciok");
  // Taken from the uci reply because that read also holds the banner, which gives the processor
  // count at start-up and not the 1 set above. The vci reply that follows has no banner.
  const std::string threads = start_threads(lines);
  EXPECT_TRUE(contains(lines, "option name MultiPV type spin min 1 max 250 default 1"));
  EXPECT_TRUE(contains(lines, "option name Threads type spin min 1 max 64 default " + threads));
  EXPECT_TRUE(contains(lines, "option name UCI_Chess960 type check default false"));
  EXPECT_TRUE(contains(lines,
                       "option name LoadOnWeakProbe type combo var AllWays var UnlessPondered "
                       "var Refrain default AllWays"));
  lines = reply(engine, "vci", "vciok");
  EXPECT_TRUE(contains(lines, "opt MultiPV General spin 1 250 1"));
}

// Only option lines are compared, since the first reply also carries the banner and the second
// does not. The vci exchange in between must leave no trace in the uci listing.
TEST(Listing, RepeatedHandshakesGiveTheSameReply) {
  EngineProcess engine;
  auto first = with_prefix(reply(engine, "uci", "uciok"), "option ");
  reply(engine, "vci", "vciok");
  engine.send("vcioff");
  auto second = with_prefix(reply(engine, "uci", "uciok"), "option ");
  EXPECT_EQ(first, second);
}

// The listed Threads default is the count the engine really starts with, on
// whatever processors it is allowed: here at most three of them.
TEST(Listing, ThreadsDefaultIsTheCountInUse) {
  cpu_set_t saved, few;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  CPU_ZERO(&few);
  int taken = 0;
  // Picks from the processors this process may use, highest number first. A machine with one or
  // two of them yields a smaller set, so the checks use the number taken and not 3.
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && taken < 3; --cpu)
    if (CPU_ISSET(cpu, &saved)) {
      CPU_SET(cpu, &few);
      ++taken;
    }
  // The set must be narrowed before the engine is constructed, because a child process takes over
  // its parent's affinity when it is created.
  ASSERT_EQ(sched_setaffinity(0, sizeof few, &few), 0);
  EngineProcess engine;  // inherits the narrower set
  // Restored at once, so that later tests get all processors back. The running engine keeps its
  // narrow set.
  sched_setaffinity(0, sizeof saved, &saved);
  const std::string count = std::to_string(taken);
  auto lines = reply(engine, "uci", "uciok");
  EXPECT_EQ(start_threads(lines), count);
  EXPECT_TRUE(contains(lines, "option name Threads type spin min 1 max 64 default " + count));
  // This second reply holds no banner, so the expected number is the count itself.
  lines = reply(engine, "vci", "vciok");
  EXPECT_TRUE(contains(lines, "opt Threads General spin 1 64 " + count));
  // the engine already runs that many: setting the listed value changes nothing
  engine.send("setoption name Threads value " + count);
  // The isready serves as an end mark: whatever setoption printed stands before its readyok.
  lines = reply(engine, "isready", "readyok");
  EXPECT_TRUE(contains(lines, "info string Optional Threads allready " + count));
}
