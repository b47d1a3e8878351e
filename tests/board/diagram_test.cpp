// The "d" command over pipes: diagram, side to move, rights, en-passant
// square, FEN, and a key equal to the key of the same FEN set from scratch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/protocol_lines.h"

using namespace vornath::testing;

namespace {

// The lines "d" prints (up to its key line) after `position`.
std::vector<std::string> diagram(EngineProcess& e, const std::string& position) {
  // Sends the position first, then reads up to the key line, which has to come last for the other
  // fields to be among the lines returned.
  e.send(position);
  e.send("d");
  return e.read_until("Key: ", 5000);
}

std::string line_after(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines)
    if (starts(l, prefix)) return l.substr(prefix.size());
  // A text no expected value equals, so a missing line fails the comparison and shows why.
  return "<missing>";
}

}  // namespace

TEST(Diagram, ShowsWhatTheMovesMade) {
  // Each case gives the command and what "d" should show afterwards. In the h1h8 case the rook
  // leaves h1 and takes the rook on h8, so K and k go and "Qq" remains. In the case starting at "7
  // 40", black's move raises the number to 41 and white's reply keeps it, while the two quiet king
  // moves take 7 to 9. A move number of 0 is shown as 1.
  struct Case {
    const char* position;
    const char* fen;
    const char* side;
    const char* castling;
    const char* ep;
  } cases[] = {
      {"position startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "white",
       "KQkq", "-"},
      {"position startpos moves e2e4 e7e5 g1f3",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", "black", "KQkq", "-"},
      {"position startpos moves e2e4 a7a6 e4e5 d7d5",
       "rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "white", "KQkq", "d6"},
      {"position startpos moves e2e4 e7e5 e1e2 e8e7",
       "rnbq1bnr/ppppkppp/8/4p3/4P3/8/PPPPKPPP/RNBQ1BNR w - - 2 3", "white", "-", "-"},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves h1h8",
       "r3k2R/8/8/8/8/8/8/R3K3 b Qq - 0 1", "black", "Qq", "-"},
      {"position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves a7a8q", "Q7/7k/8/8/8/8/8/K7 b - - 0 1",
       "black", "-", "-"},
      // the move number is the position's own, and black's moves advance it
      {"position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
       "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "white", "KQkq", "-"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 b - - 7 40 moves e8d8 e1e2",
       "3k4/8/8/8/8/8/4K3/8 b - - 9 41", "black", "-", "-"},
      {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 0", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "white", "-",
       "-"},
  };
  for (const Case& c : cases) {
    // A new engine for each case, so no earlier position can affect the result.
    EngineProcess e;
    ASSERT_TRUE(ready(e));
    std::vector<std::string> lines = diagram(e, c.position);
    ASSERT_FALSE(lines.empty()) << c.position;
    EXPECT_EQ(line_after(lines, "Fen: "), c.fen) << c.position;
    EXPECT_EQ(line_after(lines, "Side to move: "), c.side) << c.position;
    EXPECT_EQ(line_after(lines, "Castling: "), c.castling) << c.position;
    EXPECT_EQ(line_after(lines, "En passant: "), c.ep) << c.position;
    // the same position set from its FEN has the same key
    std::string key = line_after(lines, "Key: ");
    // Sixteen characters whatever the value, so leading zeros have to be printed.
    EXPECT_EQ(key.size(), 16u) << c.position;
    // The first key was reached by playing moves and this one by reading the printed FEN; a
    // difference means that a move updated the key or the state wrongly.
    std::vector<std::string> again = diagram(e, std::string("position fen ") + c.fen);
    EXPECT_EQ(line_after(again, "Key: "), key) << c.position;
    EXPECT_EQ(line_after(again, "Fen: "), c.fen) << c.position;
  }
}

TEST(Diagram, BoardRowsFromRankEightDown) {
  EngineProcess e;
  ASSERT_TRUE(ready(e));
  std::vector<std::string> lines = diagram(e, "position startpos moves e2e4");
  std::vector<std::string> rows;
  // Only board rows begin this way, which leaves out the borders and text lines.
  for (const std::string& l : lines)
    if (starts(l, " | ")) rows.push_back(l);
  ASSERT_EQ(rows.size(), 8u);
  // Rank r is at index 8 - r, so the pawn on e4 shows in rows[4] and its empty square e2 in
  // rows[6].
  EXPECT_EQ(rows[0], " | r | n | b | q | k | b | n | r | 8");
  EXPECT_EQ(rows[4], " | . | . | . | . | P | . | . | . | 4");
  EXPECT_EQ(rows[6], " | P | P | P | P | . | P | P | P | 2");
  EXPECT_EQ(rows[7], " | R | N | B | Q | K | B | N | R | 1");
}

// Chess960 rights come out as the rooks' files, however they were given.
TEST(Diagram, Chess960RightsAsRookFiles) {
  // The king stands on f with rooks on e and g, so K means the g rook and Q the e rook: "KQkq"
  // comes out as "GEge".
  struct Case {
    const char* rights;  // as sent
    const char* shown;
  } cases[] = {{"KQkq", "GEge"}, {"GEge", "GEge"}, {"Gg", "Gg"}, {"Ee", "Ee"}, {"-", "-"}};
  EngineProcess e;
  ASSERT_TRUE(ready(e));
  // Sent once before any position; one engine serves all the cases, so each field also has to
  // replace the rights of the case before.
  e.send("setoption name UCI_Chess960 value true");
  const std::string board = "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w ";
  std::string key_all;
  for (const Case& c : cases) {
    std::vector<std::string> lines = diagram(e, "position fen " + board + c.rights + " - 0 1");
    EXPECT_EQ(line_after(lines, "Castling: "), c.shown) << c.rights;
    EXPECT_EQ(line_after(lines, "Fen: "), board + c.shown + " - 0 1") << c.rights;
    // The "KQkq" case has to stay ahead of "GEge" in the list, since its key is kept here for the
    // comparison below. Both spell the same rights, so the keys must agree. The std::string makes
    // this compare text, not pointers.
    if (c.rights == std::string("KQkq")) key_all = line_after(lines, "Key: ");
    if (c.rights == std::string("GEge")) {
      EXPECT_EQ(line_after(lines, "Key: "), key_all);
    }
  }
}
