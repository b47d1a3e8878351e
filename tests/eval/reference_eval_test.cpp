// The engine's evaluation against the square-by-square reference of
// reference_eval.cpp, term group by term group, on openings, games played on
// from them, hand-picked endgames and the colour flips of all of these.
#include "eval/reference_eval.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/tables.h"
#include "eval/eval_fixture.h"
#include "eval/eval_internal.h"
#include "eval/evaluate.h"
#include "eval/masks.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "shell/options.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// Positions that reach the rarer terms: passers with rooks and queens, edge
// kings, trapped pieces, outposts, fortresses, shelters, castling squares.
const char* const Special[] = {
    "8/3k4/8/1P6/8/8/1R6/1K5r w - - 0 1",
    "r7/5k2/8/8/P7/8/R7/K7 b - - 0 1",
    "8/1P6/8/8/8/2k5/1q6/1QK5 w - - 0 1",
    "6k1/1P3ppp/8/8/8/8/1Q3PPP/1q4K1 w - - 0 1",
    "r1b1k2r/pp1n1ppp/2p1p3/q2pP3/1b1P4/2NB1N2/PPPB1PPP/R2QK2R w KQkq - 0 9",
    "rn1q1rk1/pbp2ppp/1p2pn2/3p4/2PP4/P1Q1PN2/1P3PPP/R1B1KB1R w KQ - 0 9",
    "2kr3r/ppp2ppp/2n5/2b1p3/4P1b1/2NP1N2/PPP2PPP/R1B2RK1 w - - 0 10",
    "r4rk1/1b3ppp/p7/1p1Np3/4P3/1B6/PPP2PPP/R4RK1 w - - 0 18",
    "1k6/ppp5/8/8/8/8/8/R3K3 w Q - 0 1",
    "6k1/5p1p/6p1/8/8/1B6/5PPP/1R4K1 w - - 0 1",
    "4k3/R7/8/8/8/8/8/4K3 b - - 0 1",
    "4k3/1R6/8/8/8/8/8/4K3 b - - 0 1",
    "k7/2R5/8/8/8/8/8/4K3 w - - 0 1",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 0 5",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P3/2NP1N2/PPP2PPP/R2Q1RK1 w - - 0 8",
    "rnbq1rk1/ppp1bppp/4pn2/3p2B1/2PP4/2N2N2/PP2PPPP/R2QKB1R w KQ - 0 6",
    "B5k1/1pp5/p7/8/8/8/5PPP/6K1 w - - 0 1",
    "7k/8/8/8/1p6/pB6/8/6K1 w - - 0 1",
    "7k/8/8/8/8/1p6/B1p5/6K1 w - - 0 1",
    "4k3/8/8/3Np3/3P4/8/8/4K3 w - - 0 1",
    "4k3/8/4p3/3pNp2/3P4/8/8/4K3 w - - 0 1",
    "4k3/pp6/8/3RP3/8/8/8/4K3 w - - 0 1",
    "6k1/6pp/8/8/8/8/6PP/5RKR w - - 0 1",
    "5k1r/5ppr/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/PP6/KR6 w - - 0 1",
    "1rk5/2p5/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/3BNK2 w - - 0 1",
    "4k3/8/8/8/8/8/8/3bnK2 b - - 0 1",
    "8/8/8/8/8/k7/p7/K1n5 w - - 0 1",
    "7k/8/6P1/7P/8/8/8/1B4K1 w - - 0 1",
    "8/1p6/1P6/8/8/8/5b2/K1k5 w - - 0 1",
    "3k4/1p6/1P6/8/8/8/8/2B1K3 b - - 0 1",
    "3k4/1p6/1P6/8/8/8/8/3BK3 b - - 0 1",
    "6k1/6p1/6P1/8/8/8/8/3BK3 b - - 0 1",
    "r3k2r/pppq1ppp/2n5/3pp3/3PP3/2N5/PPPQ1PPP/R3K2R w KQkq - 0 1",
    "4k3/8/8/8/3Q4/8/8/4K2R w K - 0 1",
    "q3k3/8/8/8/8/8/8/R3K3 w - - 0 1",
    "4k3/8/2n5/8/2Q5/8/8/4K3 w - - 0 1",
    "4k3/6p1/5p2/8/3B4/8/8/4K3 w - - 0 1",
    "4k3/1b6/8/3P4/8/8/8/Q3K3 w - - 0 1",
    "3rk3/3n4/8/8/8/8/8/3RK3 w - - 0 1",
    "3rk3/3b4/2p5/8/8/8/8/3RK3 w - - 0 1",
    "3rk3/3b4/2p5/8/2P5/8/8/3RK3 w - - 0 1",
    "4k3/8/8/8/8/8/4PPP1/4K2R w K - 0 1",
    "r3k3/1ppp4/8/8/8/8/8/4K3 w q - 0 1",
    "4k3/2QR4/8/8/8/8/8/4K3 w - - 0 1",
    "7k/2R4p/8/8/8/8/8/4K3 w - - 0 1",
    "4k3/8/8/2n5/8/1n6/P7/4K3 w - - 0 1",
    "4k3/8/8/8/1p6/8/N7/4K3 w - - 0 1",
    // material the table cannot index, corner driving, fifty-move counters
    "4k3/8/8/8/8/8/8/NNNK4 w - - 0 1",
    "4k3/pp6/8/8/8/8/PP6/QQ2K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/3BKB2 w - - 0 1",
    "2r1k3/8/8/8/8/8/5PPP/1RRRK3 b - - 0 1",
    "7k/8/8/8/8/8/8/2BNK3 w - - 0 1",
    "8/8/3k4/8/8/8/8/2BNK3 b - - 0 1",
    "1k6/8/8/8/8/8/8/1B1NK3 w - - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 77 4",
    "4k3/8/8/8/8/8/2QQ4/4K3 w - - 99 1",
    // draws of a single minor piece with pawns
    "8/8/8/4b3/7p/8/k7/7K w - - 0 1",
    "8/8/8/4b3/7p/7P/k5P1/7K w - - 0 1",
    "8/8/8/3b4/p7/8/7k/K7 w - - 0 1",
    "8/8/8/8/3k4/8/p7/1K3n2 w - - 0 1",
    "7k/8/8/8/8/p7/P1q5/K7 w - - 0 1",
    "8/8/8/8/8/1p3k2/1P6/2K2b2 w - - 0 1",
    "8/8/8/8/8/1p3k2/1P6/2K2B2 w - - 0 1",
    "8/8/8/8/1k6/6p1/6P1/6Kb w - - 0 1",
    "8/8/8/8/1k4b1/6p1/6P1/5K2 w - - 0 1",
    "8/8/8/8/4k3/1p6/1P6/1K2b3 w - - 0 1",
};

// Builds the list once, on the first call, and hands out a reference to the same vector
// afterwards, so the tests that loop over it share one set of positions and the random games are
// played only once.
const std::vector<std::string>& positions() {
  static std::vector<std::string> all = [] {
    std::vector<std::string> fens = read_fens(std::string(VORNATH_TEST_DATA) + "/openings.epd");
    // The opening file must hold at least 150 positions, or the end iterator runs past the vector.
    // The starts are a copy of their own, so the push_back calls below can reallocate fens without
    // disturbing them.
    const std::vector<std::string> starts(fens.begin(), fens.begin() + 150);
    // The seed is a constant plus the game length: each length draws from its own seed, and a
    // failure can be reproduced because the seeds are the same on every run.
    for (int plies : {16, 40, 70, 110})
      for (const std::string& f : random_walks(starts, plies, 0xD1B54A32D192ED03ULL + plies))
        fens.push_back(f);
    for (const char* s : Special) fens.push_back(s);
    // The size is taken before the flips are appended. Testing against fens.size() in the loop
    // would chase a vector that grows by one each round and never end. The flip of position i
    // lands at index n + i.
    const size_t n = fens.size();
    for (size_t i = 0; i < n; i++) fens.push_back(flip_fen(fens[i]));
    return fens;
  }();
  return all;
}

// Unpacks the engine's ScorePair and checks its halves separately. EXPECT does not stop the test,
// so a wrong term shows whether the opening half, the endgame half or both are off, together with
// the position.
void expect_pair(ScorePair got, Pair want, const std::string& what, const std::string& fen) {
  EXPECT_EQ(pair_opening(got), want.o) << what << " opening: " << fen;
  EXPECT_EQ(pair_endgame(got), want.e) << what << " endgame: " << fen;
}

}  // namespace

// Compares the pawn entry field by field instead of only its score, so a failure names the wrong
// part and two errors that cancel in the sum still show.
TEST(ReferenceEval, PawnEntryMatches) {
  TestPosition tp;
  for (const std::string& f : positions()) {
    // A position that fails to load ends the test here, since comparing on whatever the board then
    // holds would mean nothing.
    ASSERT_TRUE(tp.set(f)) << f;
    PawnEntry e{};
    compute_pawn_entry(tp.pos, e);
    const RefPawns r = reference_pawns(tp.pos);
    EXPECT_EQ(e.white_pawn_files, r.white_files) << f;
    EXPECT_EQ(e.black_pawn_files, r.black_files) << f;
    EXPECT_EQ(e.empty_files, r.empty_files) << f;
    // The engine keeps the shelter total shifted up by 16 bits, while the reference keeps the
    // plain number: a total of 5 is compared as 327680.
    EXPECT_EQ(e.white_shelter, r.white_shelter * 65536) << f;
    EXPECT_EQ(e.black_shelter, r.black_shelter * 65536) << f;
    EXPECT_EQ(e.white_light, r.white_light) << f;
    EXPECT_EQ(e.white_dark, r.white_dark) << f;
    EXPECT_EQ(e.black_light, r.black_light) << f;
    EXPECT_EQ(e.black_dark, r.black_dark) << f;
    EXPECT_EQ(e.white_passed, r.white_passed) << f;
    EXPECT_EQ(e.black_passed, r.black_passed) << f;
    EXPECT_EQ(e.draw_white, r.draw_white) << f;
    EXPECT_EQ(e.draw_black, r.draw_black) << f;
    expect_pair(e.score, r.score, "structure", f);
  }
}

// Runs the piece loops of one colour at a time, outside the full evaluation, so that an error is
// pinned to one side and one group of terms. The reference is computed once per position and its
// two halves are used in turn.
TEST(ReferenceEval, PieceLoopsMatch) {
  TestPosition tp;
  for (const std::string& f : positions()) {
    ASSERT_TRUE(tp.set(f)) << f;
    Position& pos = tp.pos;
    PawnEntry pe{};
    compute_pawn_entry(pos, pe);
    const RefEval r = reference_evaluate(pos);
    for (bool white : {true, false}) {
      // A fresh context for each colour: the sums start without the other side's terms, so what is
      // in them after the call comes from this colour's loops alone.
      EvalContext c{pos, pos.cur, pe};
      // The loops are called directly here, so the test itself fills in the occupancy, the pawn
      // attacks and the squares around both kings before the call.
      c.occ = pos.bitboards[Occupied];
      c.wpa = white_pawn_attacks(pos.bitboards[WP]);
      c.bpa = black_pawn_attacks(pos.bitboards[BP]);
      c.wz = KingAttacks[pos.white_king];
      c.bz = KingAttacks[pos.black_king];
      if (white)
        piece_loops<true>(c);
      else
        piece_loops<false>(c);
      const RefSide& s = white ? r.white : r.black;
      // The reference counts from the side's own view, the context from white's. A black term of
      // 30 in s.u must therefore appear as -30 in c.u.
      const int sign = white ? 1 : -1;
      const std::string side = white ? "white" : "black";
      expect_pair(c.u, s.u * sign, side + " terms", f);
      expect_pair(c.mob, s.mob * sign, side + " mobility", f);
      // Two numbers share one integer: units above bit 16, weights below it. With 3 units and
      // weights of 20 the expected value is 3 * 65536 + 20 = 196628. White's loops fill the attack
      // on black, and the other way round.
      EXPECT_EQ(white ? c.attack_on_black : c.attack_on_white, s.units * 65536 + s.weights)
          << side << ": " << f;
      // One colour's run can raise both threat counters: its own through the threats it makes, and
      // the enemy's through its own pieces that stand attacked. Hence the swapped pair in the next
      // check.
      EXPECT_EQ(white ? c.threat_white : c.threat_black, s.threats) << side << ": " << f;
      EXPECT_EQ(white ? c.threat_black : c.threat_white, s.suffered) << side << ": " << f;
      EXPECT_EQ(white ? c.reach_white : c.reach_black, s.reach) << side << ": " << f;
    }
  }
}

// Compares the finished score, which also covers what the piece loop test leaves out, such as king
// safety, passers and the interpolation between opening and endgame.
TEST(ReferenceEval, FullEvaluationMatches) {
  // With equal weights, a group scaled by the wrong option would still match. The second and third
  // sets give the four options four different values, so such a mix-up changes the score.
  struct Weights {
    i32 stat, mobility, king, pawns;
  } weights[] = {{1024, 1024, 1024, 1024}, {700, 1500, 2048, 512}, {2048, 512, 600, 1300}};
  TestPosition tp;
  for (const Weights& w : weights) {
    // These are global options, so they have to be set before either evaluation runs for this
    // round.
    StaticWeighting = w.stat, MobilityWeighting = w.mobility;
    KingSafetyWeighting = w.king, PawnsWeighting = w.pawns;
    int compared = 0;
    for (const std::string& f : positions()) {
      ASSERT_TRUE(tp.set(f)) << f;
      if (!(tp.pos.cur->material & 0xFF)) continue;  // pawn endings have their own evaluation
      const int v = evaluate_uncached(tp.pos);
      const RefEval r = reference_evaluate(tp.pos);
      // The engine's score is from the side to move, the reference's from white's view. With black
      // to move, -35 from the engine is compared as 35.
      EXPECT_EQ(tp.pos.white_to_move ? v : -v, r.final_p) << f << " weights " << w.stat;
      EXPECT_EQ(tp.pos.cur->white_attacks, r.white.attacks) << f;
      EXPECT_EQ(tp.pos.cur->black_attacks, r.black.attacks) << f;
      compared++;
    }
    // Guards against a loop that passes because it skipped nearly everything. The counter starts
    // at zero for each weight set, so every set must reach the minimum by itself.
    EXPECT_GT(compared, 1000);
  }
  // The weights outlive this test, so they go back to 1024 for whatever runs later in the same
  // process.
  StaticWeighting = MobilityWeighting = KingSafetyWeighting = PawnsWeighting = 1024;
}


