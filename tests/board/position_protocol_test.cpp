// The position, perft and makeundo commands through the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "support/engine_process.h"

using vornath::testing::EngineProcess;

namespace {

// Lines printed before the next "readyok", which is not included.
std::vector<std::string> reply(EngineProcess& engine, const std::vector<std::string>& lines,
                               int timeout_ms = 20000) {
  // All commands go out before anything is read. The isready after them gives a reply of any
  // length a known end, so a command that prints nothing yields an empty list, not a wait for the
  // timeout.
  for (const std::string& line : lines) engine.send(line);
  engine.send("isready");
  std::vector<std::string> out = engine.read_until("readyok", timeout_ms);
  EXPECT_FALSE(out.empty()) << "no readyok";
  // The expectation above does not stop the function, and pop_back on an empty vector is
  // undefined, hence the second test.
  if (!out.empty()) out.pop_back();
  return out;
}

using Lines = std::vector<std::string>;

// "<prefix>N.NNNs" with any number of digits before the point.
bool timing_line(const std::string& line, const std::string& prefix) {
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string t = line.substr(prefix.size());
  const std::size_t dot = t.find('.');
  // Three digits and the "s" must follow the point: "0.123s" has its point at 1 and a size of 1 +
  // 5 = 6. A point at index 0 is refused because no digit comes before it.
  if (dot == std::string::npos || dot == 0 || t.size() != dot + 5 || t.back() != 's') return false;
  // The bound stops before the final "s". The cast matters because isdigit is undefined for
  // negative char values.
  for (std::size_t i = 0; i + 1 < t.size(); i++)
    if (i != dot && !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  return true;
}

// The count line of a perft reply; the timing line follows it.
std::string searched(const Lines& out) {
  for (const std::string& line : out)
    if (line.compare(0, 16, "Nodes searched: ") == 0) return line;
  // This text cannot equal an expected count line, so a reply without one makes the comparison
  // fail and shows why.
  return "<no count>";
}

}  // namespace

TEST(PositionProtocol, ErrorsAreInfoStringsAndTheEngineGoesOn) {
  EngineProcess engine;
  // Reads up to the first readyok, since start-up lines left in the pipe would break the exact
  // comparison that follows.
  reply(engine, {});  // the banner
  EXPECT_EQ(reply(engine, {"position fen 8/8/8/8/8/8/8/8 w - - 0 1"}),
            Lines({"info string errore posizionale: re bianco != 1"}));
  EXPECT_EQ(reply(engine, {"position fen r3k2r/8/8/8/8/8/8/4K2R w KQkq - 0 1"}),
            Lines({"info string errore posizionale: arrocco illegale"}));
  EXPECT_EQ(reply(engine, {"position fen 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1"}),
            Lines({"info string errore posizionale: bianco cattura re"}));
  // The rook on e8, the bishop on b4 and the knight on d3 all attack the king on e1.
  EXPECT_EQ(reply(engine, {"position fen k3r3/8/8/8/1b6/3n4/8/4K3 w - - 0 1"}),
            Lines({"info string errore posizionale: InCheck from 3 pieces"}));
  EXPECT_EQ(reply(engine, {"position fen 8/8/8/8/8/8/8/K6k x - - 0 1"}),
            Lines({"info string *** FEN ERR ***", "info string FEN wb x"}));
  EXPECT_EQ(reply(engine, {"position fen 4k3/8/8/8/8/8/8/4K3 w Kx - 0 1"}),
            Lines({"info string *** FEN ERR ***", "info string FEN oo Kx"}));
  EXPECT_EQ(reply(engine, {"position startpos moves e2e4 e7e8Q"}),
            Lines({"info string *** ERRORE ***", "info string moves? e7e8Q"}));
  // The two move counters are left out here, so "moves" stands where the half-move clock belongs.
  EXPECT_EQ(reply(engine, {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - "
                           "moves e2e4"}),
            Lines({"info string The GUI with you owns not strict FEN compliantcy. Demand anew!"}));
  // a position that is set up properly after all that answers normally
  EXPECT_EQ(searched(reply(engine, {"position startpos moves e2e4 e7e5", "perft 1"})),
            "Nodes searched: 29");
}

TEST(PositionProtocol, PerftStandardAndChess960) {
  EngineProcess engine;
  reply(engine, {});
  const Lines out = reply(engine, {"position startpos", "perft 3"});
  // Twenty root moves fill indexes 0 to 19, then come a blank line, the count and the timing: 23
  // lines. The assertion stops the test before the fixed indexes below could run past the end.
  ASSERT_EQ(out.size(), 23u);
  EXPECT_EQ(out[0], "a2a4: 420");
  EXPECT_EQ(out[1], "a2a3: 380");
  EXPECT_EQ(out[16], "b1a3: 400");
  EXPECT_EQ(out[20], "");
  EXPECT_EQ(out[21], "Nodes searched: 8902");
  // then its time and speed: "Time: <ms>ms Leaves per second: <n>" with n > 0
  const std::string& t = out[22];
  ASSERT_EQ(t.compare(0, 6, "Time: "), 0) << t;
  const std::size_t ms = t.find("ms Leaves per second: ");
  // The offsets below rest on both pieces of text being present: 6 is the length of "Time: " and
  // 22 that of "ms Leaves per second: ".
  ASSERT_NE(ms, std::string::npos) << t;
  EXPECT_GE(std::stoll(t.substr(6, ms - 6)), 0) << t;
  EXPECT_GT(std::stoll(t.substr(ms + 22)), 0) << t;
  // Chess960 castling is written as the king taking its own rook
  const Lines c = reply(engine, {"setoption name UCI_Chess960 value true",
                                 "position fen 1k6/8/8/8/8/8/8/RK5R w HA - 0 1", "perft 2"});
  ASSERT_FALSE(c.empty());
  // After b1a1 the king is on c1 and the rook on d1, and the king on b8 keeps five squares. After
  // b1h1 the rook on a1 still covers a7 and a8, which leaves three.
  EXPECT_NE(std::find(c.begin(), c.end(), "b1a1: 5"), c.end());
  EXPECT_NE(std::find(c.begin(), c.end(), "b1h1: 3"), c.end());
  EXPECT_EQ(searched(c), "Nodes searched: 73");
  // ucinewgame puts the start position back
  const Lines n = reply(engine, {"setoption name UCI_Chess960 value false",
                                 "position startpos moves e2e4", "ucinewgame", "perft 1"});
  EXPECT_EQ(searched(n), "Nodes searched: 20");
}

TEST(PositionProtocol, PerftWithoutAGoodDepthPrintsItsUsage) {
  EngineProcess engine;
  reply(engine, {});
  for (const char* line : {"perft", "perft ", "perft x", "perft 0", "perft -2", "perft 3x",
                           "perft 2 3", "perft 65", "perft 99999999999"})
    EXPECT_EQ(reply(engine, {line}), Lines({"usage: perft <depth>, a depth of 1 to 64 plies"}))
        << line;
  // Blanks around the number are accepted, while other text after it is not. The count is 20 first
  // moves times 20 replies.
  EXPECT_EQ(searched(reply(engine, {"perft  2 "})), "Nodes searched: 400");
}

TEST(PositionProtocol, MakeUndoReport) {
  EngineProcess engine;
  reply(engine, {});
  // black has no move at all, then two pawn moves: 0 and 20 million pairs
  const Lines none = reply(engine, {"position fen k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", "makeundo"});
  // The size is asserted before the lines are indexed. The second line's prefix is the move count
  // followed by a zero, so 0 moves read "00 million" and 2 moves "20 million".
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0], "0 psudo-legal moves");
  EXPECT_TRUE(timing_line(none[1], "00 million MakeUndo in ")) << none[1];
  const Lines two =
      reply(engine, {"position fen k7/2Q4p/1K6/8/8/8/8/8 b - - 0 1", "makeundo"}, 60000);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0], "2 psudo-legal moves");
  EXPECT_TRUE(timing_line(two[1], "20 million MakeUndo in ")) << two[1];
}
