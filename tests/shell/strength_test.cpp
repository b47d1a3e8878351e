// Limited strength and win/draw/loss odds: the choice among the root lines,
// the model, and both over pipes against the real binary.
#include "shell/strength.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/wdl.h"
#include "support/engine_process.h"
#include "support/protocol_lines.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// Each entry pairs a move with its score, best first. The moves 101 to 104 differ from their
// indexes, so a choice that returned a position in the array instead of the move would fail. The
// gaps between neighbours are 15, 35 and 290.
constexpr StrengthLine Lines[] = {{101, 40}, {102, 25}, {103, -10}, {104, -300}};

// The seed is taken by value, so each call starts the sequence afresh, while strength_choice
// advances this local copy from one draw to the next. That is why two calls with equal arguments
// can be compared element by element.
std::vector<u32> draws(u64 seed, int spread, int n) {
  std::vector<u32> out;
  for (int i = 0; i < n; ++i) out.push_back(strength_choice(Lines, 4, spread, seed));
  return out;
}

// The engine limited to `elo`, with the odds shown.
void start_limited(EngineProcess& e, int elo) {
  // One search thread keeps node counts and output lines from depending on how threads interleave.
  // The function returns void because ASSERT_TRUE needs it.
  e.send("setoption name Threads value 1");
  e.send("setoption name UCI_LimitStrength value true");
  e.send("setoption name UCI_Elo value " + std::to_string(elo));
  ASSERT_TRUE(ready(e));
}

// The spaces around "score" make it match as a whole token. This drops the bestmove line and the
// info lines that carry no score, which have no odds to check.
std::vector<std::string> score_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (starts(l, "info") && l.find(" score ") != std::string::npos) out.push_back(l);
  return out;
}

}  // namespace

TEST(Strength, ChoiceIsDeterministicUnderASeed) {
  EXPECT_EQ(draws(12345, 35, 200), draws(12345, 35, 200));
  // The whole sequence of 200 draws is compared, since single draws under different seeds may well
  // coincide with only four moves to pick from.
  EXPECT_NE(draws(12345, 35, 200), draws(54321, 35, 200));
}

TEST(Strength, ChoiceFollowsTheScores) {
  std::map<u32, int> seen;
  // The seed is fixed, so the counts are the same on every run and the comparisons below cannot
  // fail by chance.
  for (u32 m : draws(7, 35, 4000)) seen[m]++;
  // the best line is the most likely, and a line 340 behind is all but never played
  EXPECT_GT(seen[101], seen[102]);
  EXPECT_GT(seen[102], seen[103]);
  EXPECT_GT(seen[103], 0);
  // At most 4 of the 4000 draws, a tenth of a percent, may fall on the line at -300.
  EXPECT_LT(seen[104], 5);
  // no spread: the best line only
  for (u32 m : draws(7, 0, 50)) EXPECT_EQ(m, 101u);
}

TEST(Strength, MatesAreAlwaysTakenAndNeverWalkedInto) {
  // The spread of 400 used below is wide enough to mix ordinary lines freely, so move 1 can win
  // all 300 rounds only if mate scores are handled apart from the random choice. In the second
  // list the one line that is not mated must be taken, although its score is negative.
  const StrengthLine mating[] = {{1, 29936}, {2, 900}, {3, 880}};
  const StrengthLine mated[] = {{1, -50}, {2, -29000}, {3, -29500}};
  const StrengthLine all_mated[] = {{1, -29000}, {2, -29500}};
  // The seed lives outside the loop and runs on through the calls, so the rounds test different
  // random numbers.
  u64 seed = 99;
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(strength_choice(mating, 3, 400, seed), 1u);
    EXPECT_EQ(strength_choice(mated, 3, 400, seed), 1u);
    // When every line is mated there is nothing better to prefer, so either move will do, but one
    // of them must come back.
    const u32 m = strength_choice(all_mated, 2, 400, seed);
    EXPECT_TRUE(m == 1u || m == 2u);
  }
  // With a count of 0 the array is not to be looked at, and the answer is 0, meaning no move.
  EXPECT_EQ(strength_choice(mated, 0, 400, seed), 0u);
}

TEST(Strength, PlanGrowsWithTheRating) {
  StrengthPlan last = strength_plan(StrengthEloMin);
  for (int elo = StrengthEloMin + 50; elo <= StrengthEloMax; elo += 50) {
    const StrengthPlan p = strength_plan(elo);
    // The node budget must rise strictly at each step of 50, while the spread may stay level
    // between two ratings but must not grow.
    EXPECT_GT(p.nodes, last.nodes) << elo;
    EXPECT_LE(p.spread, last.spread) << elo;
    last = p;
  }
  // outside the range the ends hold
  EXPECT_EQ(strength_plan(0).nodes, strength_plan(StrengthEloMin).nodes);
  EXPECT_EQ(strength_plan(99999).nodes, strength_plan(StrengthEloMax).nodes);
}

TEST(Wdl, OddsSumToAThousandAndMirror) {
  // Stepping by 37 from -3000 ends at 2994 and gives 163 scores for each material value, on both
  // sides of zero.
  for (int material : {10, 30, 58, 78})
    for (int s = -3000; s <= 3000; s += 37) {
      const Wdl w = wdl_of_score(s, material), m = wdl_of_score(-s, material);
      EXPECT_EQ(w.win + w.draw + w.loss, 1000) << s;
      // The sum alone would accept 600, -200 and 600, so the draw share is checked for itself.
      EXPECT_GE(w.draw, 0);
      EXPECT_EQ(w.win, m.loss) << s;
      EXPECT_EQ(w.draw, m.draw) << s;
    }
}

TEST(Wdl, OddsMonotoneInTheScore) {
  // every centipawn, so a flat stretch of the squeezed score cannot hide
  for (int material : {10, 30, 58, 78})
    for (int s = -3000; s < 3000; ++s) {
      // The loop stops at 2999 because each step also looks one centipawn up. Equality has to be
      // allowed: 6000 steps share at most 1001 whole per-mille values, so many neighbours must
      // have the same odds.
      const Wdl w = wdl_of_score(s, material), up = wdl_of_score(s + 1, material);
      EXPECT_GE(up.win, w.win) << s << " " << material;
      EXPECT_LE(up.loss, w.loss) << s << " " << material;
    }
}

TEST(Wdl, DecidedScoresAreCertain) {
  struct Case {
    int score;
    Wdl want;
  } cases[] = {
      {29936, {1000, 0, 0}},   // mate in 1
      {-29872, {0, 0, 1000}},  // mated in 1
      {20000, {1000, 0, 0}},   // a tablebase win found in the search
      {-20000, {0, 0, 1000}},
  };
  for (const Case& c : cases) {
    // The outcome is already settled at these scores, so the odds must be exact, with no rounding
    // remainder left in the draw share.
    const Wdl w = wdl_of_score(c.score, 20);
    EXPECT_EQ(w.win, c.want.win) << c.score;
    EXPECT_EQ(w.draw, c.want.draw) << c.score;
    EXPECT_EQ(w.loss, c.want.loss) << c.score;
  }
}

TEST(StrengthProtocol, OptionsSetInAnyCaseAndClamp) {
  // The steps run in order on one engine and build on each other: the second gets the "allready"
  // reply only because the first has set the option. Replies are compared whole, so that spelling
  // is part of the expected text.
  struct Step {
    std::string text;
    std::string reply;
  } steps[] = {
      {"uci_limitstrength value TRUE", "info string Optional UCI_LimitStrength true"},
      {"UCI_LIMITSTRENGTH value true", "info string Optional UCI_LimitStrength allready true"},
      {"uci_elo value 1800", "info string Optional UCI_Elo 1800"},
      {"UCI_Elo value 1800", "info string Optional UCI_Elo allready 1800"},
      {"UCI_Elo value 400", "info string Optional UCI_Elo " + std::to_string(StrengthEloMin)},
      {"UCI_Elo value 99999", "info string Optional UCI_Elo " + std::to_string(StrengthEloMax)},
      {"uci_showwdl value True", "info string Optional UCI_ShowWDL true"},
      {"UCI_ShowWDL value false", "info string Optional UCI_ShowWDL false"},
  };
  EngineProcess e;
  for (const Step& s : steps) {
    e.send("setoption name " + s.text);
    // The matching line comes last in what read_until returns, so back() is the reply to the
    // option just sent.
    auto lines = e.read_until("info string Optional", 5000);
    ASSERT_FALSE(lines.empty()) << s.text;
    EXPECT_EQ(lines.back(), s.reply) << s.text;
  }
}

TEST(StrengthProtocol, WdlTokenExactlyWhenAsked) {
  EngineProcess e;
  e.send("setoption name Threads value 1");
  e.send("position startpos moves e2e4");
  e.send("go depth 6");
  auto off = score_lines(e.read_until("bestmove", 20000));
  ASSERT_FALSE(off.empty());
  for (const auto& l : off) EXPECT_EQ(l.find(" wdl "), std::string::npos) << l;

  // No new position is sent, so the second search starts from the same one and differs by this
  // option alone.
  e.send("setoption name uci_showwdl value TRUE");
  e.send("go depth 6");
  auto on = score_lines(e.read_until("bestmove", 20000));
  ASSERT_FALSE(on.empty());
  for (const auto& l : on) {
    const long long w = field(l, "wdl");
    ASSERT_GE(w, 0) << l;
    // the three figures follow the score and its bound, before the depth
    const std::string rest = l.substr(l.find(" wdl ") + 5);
    long long d = 0, los = 0;
    // %*d skips the win figure, which field has already read, and does not count towards the
    // result. A return of 2 therefore means that draw and loss were both there.
    ASSERT_EQ(std::sscanf(rest.c_str(), "%*d %lld %lld", &d, &los), 2) << l;
    EXPECT_EQ(w + d + los, 1000) << l;
    EXPECT_LT(l.find(" score "), l.find(" wdl "));
    EXPECT_LT(l.find(" wdl "), l.find(" depth "));
  }
}

TEST(StrengthProtocol, MatesShowCertainOdds) {
  // Some expected strings end in a space and some do not, as the odds may be the last thing on a
  // line.
  struct Case {
    const char* fen;
    const char* wdl;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", " wdl 1000 0 0 "},  // we mate
      {"7k/8/6K1/8/8/8/8/R7 b - - 0 1", " wdl 0 0 1000 "},      // we are mated
      // no move at all: mated, or stalemated
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", " wdl 0 0 1000"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", " wdl 0 1000 0"},
  };
  EngineProcess e;
  e.send("setoption name Threads value 1");
  e.send("setoption name UCI_ShowWDL value true");
  for (const Case& c : cases) {
    e.send(std::string("position fen ") + c.fen);
    e.send("go depth 8");
    auto lines = score_lines(e.read_until("bestmove", 20000));
    ASSERT_FALSE(lines.empty()) << c.fen;
    // The last score line holds the final verdict of the search. The added space lets a pattern
    // that ends in one match at the end of the line too.
    EXPECT_NE((lines.back() + " ").find(c.wdl), std::string::npos) << lines.back();
  }
}

TEST(StrengthProtocol, LimitedEnginePlaysMateInOne) {
  // mates in one: back rank, rook, smothered, promotion, black mating
  struct Case {
    // The answer is a set because a position can have several mates: the e7 pawn mates as a queen
    // or as a rook along the eighth rank.
    const char* fen;
    std::set<std::string> mates;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", {"a1a8"}},
      {"k7/8/1K6/8/8/8/8/7R w - - 0 1", {"h1h8"}},
      {"6rk/6pp/8/6N1/8/8/8/6K1 w - - 0 1", {"g5f7"}},
      {"k7/4P3/1K6/8/8/8/8/8 w - - 0 1", {"e7e8q", "e7e8r"}},
      {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", {"a8a1"}},
  };
  for (int elo : {1550, 2000, StrengthEloMax}) {
    EngineProcess e;
    start_limited(e, elo);
    for (const Case& c : cases) {
      e.send(std::string("position fen ") + c.fen);
      // Both sides get the same clock and increment, so the one command also serves the last case,
      // where Black is to move.
      e.send("go wtime 10000 btime 10000 winc 100 binc 100");
      const std::string best = bestmove_of(e.read_until("bestmove", 10000));
      EXPECT_TRUE(c.mates.count(best)) << elo << " " << c.fen << " played " << best;
    }
  }
}

TEST(StrengthProtocol, LimitedEngineAnswersAtOnceAndKeepsItsBudget) {
  EngineProcess e;
  start_limited(e, 1000);
  // a low rating spends a small budget: the move comes at once on a long clock
  e.send("position startpos");
  // The time is taken before the command goes out, so the difference covers the whole round trip
  // over the pipe.
  long sent = e.elapsed_ms();
  e.send("go wtime 600000 btime 600000");
  auto lines = e.read_until("bestmove", 10000);
  ASSERT_FALSE(lines.empty());
  EXPECT_LT(e.elapsed_ms() - sent, 2000);
  // The largest figure on any line is kept, as lines without a node count must not lower it.
  long long nodes = 0;
  for (const auto& l : lines)
    if (field(l, "nodes") > nodes) nodes = field(l, "nodes");
  EXPECT_LT(nodes, 20000);
  // infinite analysis has no budget and stops on request
  e.send("go infinite");
  EXPECT_TRUE(ready(e, 2000));
  e.send("stop");
  EXPECT_FALSE(e.read_until("bestmove", 2000).empty());
  // the limit off is the engine at full strength again: a deep search
  e.send("setoption name UCI_LimitStrength value false");
  e.send("go depth 8");
  lines = e.read_until("bestmove", 20000);
  ASSERT_FALSE(lines.empty());
  // The bestmove is the last line, so the one before it is the last report of the search and must
  // show the full depth asked for.
  EXPECT_EQ(field(lines[lines.size() - 2], "depth"), 8) << lines[lines.size() - 2];
}
