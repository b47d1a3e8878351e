// Pawn structure: shelter records, castling terms, passed pawns, the pawn hash.
#include "eval/pawns.h"

#include <gtest/gtest.h>

#include <cstring>

#include "eval/caches.h"
#include "eval/eval_fixture.h"
#include "eval/evaluate.h"
#include "shell/options.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

PawnEntry entry_of(const std::string& fen) {
  TestPosition tp;
  EXPECT_TRUE(tp.set(fen)) << fen;
  PawnEntry e{};
  compute_pawn_entry(tp.pos, e);
  return e;
}

}  // namespace

TEST(Pawns, ShelterTotals) {
  eval_tables_init();
  struct Case {
    const char* fen;
    int white, black;
  } cases[] = {
      // g1 behind f2 g2 h2, no enemy pawn on f-h: 0 -> 10, diagonal 0, storms 5 + 10 + 10
      {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", 35, 139},
      // the same for black on g8
      {"6k1/5ppp/8/8/8/8/8/4K3 w - - 0 1", 139, 35},
      // g-pawn one step up: file-2 shelter 15
      {"4k3/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", 40, 139},
      // black pawn blocking g2 on g3: its storm is halved (50 / 2)
      {"4k3/8/8/8/8/6p1/5PPP/6K1 w - - 0 1", 50, 139},
      // no pawns: 30 + 55 + 30, diagonal 8, storms 25
      {"6k1/8/8/8/8/8/8/6K1 w - - 0 1", 148, 148},
      // start position: e1/e8 shelter 10; castling squares do not beat it
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 10, 10},
  };
  for (const Case& c : cases) {
    const PawnEntry e = entry_of(c.fen);
    EXPECT_EQ(e.white_shelter, c.white * 65536) << c.fen;
    EXPECT_EQ(e.black_shelter, c.black * 65536) << c.fen;
  }
  EXPECT_EQ(white_shelter_at(0xe000, 0, G1), 35);
}

TEST(Pawns, CastlingAlternativeReplacesAWorseShelter) {
  // King on e1 without pawns in front; the g1 shelter (f2 g2 h2) + 5 is better.
  const PawnEntry none = entry_of("4k3/8/8/8/8/8/5PPP/4K2R w - - 0 1");
  const PawnEntry castle = entry_of("4k3/8/8/8/8/8/5PPP/4K2R w K - 0 1");
  EXPECT_GT(none.white_shelter, 40 * 65536);
  EXPECT_EQ(castle.white_shelter, (35 + 5) * 65536);
}

TEST(Pawns, CastlingRightsTerm) {
  const PawnEntry none = entry_of("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1");
  const PawnEntry white = entry_of("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQ - 0 1");
  const PawnEntry black = entry_of("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w kq - 0 1");
  const PawnEntry king_side = entry_of("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w K - 0 1");
  EXPECT_EQ(white.score - none.score, score_pair(10, 0));
  EXPECT_EQ(king_side.score - none.score, score_pair(5, 0));
  EXPECT_EQ(black.score - none.score, -score_pair(10, 0));
}

TEST(Pawns, StructureScoresByHand) {
  struct Case {
    const char* fen;
    ScorePair score;
  } cases[] = {
      // a2: one island (0, -3), isolated on an open file (-15, -20), passed with no bonus yet
      {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", score_pair(-15, -23)},
      {"4k3/p7/8/8/8/8/8/4K3 w - - 0 1", score_pair(15, 23)},
      // a6: plus base (40, 50), one side free (5, 10), king distances from a7:
      // 24 * 6 - 36 * 3 = 36, and the nearest pawn 24 - 30 = -6
      {"4k3/8/P7/8/8/8/8/4K3 w - - 0 1", score_pair(30, 67)},
      {"4k3/8/8/8/8/p7/8/4K3 b - - 0 1", score_pair(-30, -67)},
  };
  for (const Case& c : cases) {
    const PawnEntry e = entry_of(c.fen);
    EXPECT_EQ(pair_opening(e.score), pair_opening(c.score)) << c.fen;
    EXPECT_EQ(pair_endgame(e.score), pair_endgame(c.score)) << c.fen;
  }
}

TEST(Pawns, NoPawns) {
  const PawnEntry e = entry_of("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(e.white_pawn_files, 0);
  EXPECT_EQ(e.black_pawn_files, 0);
  EXPECT_EQ(e.empty_files, 8);
  EXPECT_EQ(e.draw_white, 36);
  EXPECT_EQ(e.draw_black, 36);
  EXPECT_EQ(e.score, 0);  // no king-distance term without pawns
  EXPECT_EQ(e.white_passed | e.black_passed, 0);
}

TEST(Pawns, PassedFilesAndCounts) {
  struct Case {
    const char* fen;
    int white_passed, black_passed;
  } cases[] = {
      // e5 with only d6 diagonally in front, defended by d4, attacked once: passed
      {"4k3/8/3p4/4P3/3P4/8/8/4K3 w - - 0 1", 1 << 4, 0},
      // attacked twice, defended once: not passed
      {"4k3/8/3p1p2/4P3/3P4/8/8/4K3 w - - 0 1", 0, 0},
      // a blocked pawn is never passed; the free a-pawn is
      {"4k3/8/4p3/4P3/8/8/P7/4K3 w - - 0 1", 1 << 0, 0},
      // black passer on h3, white none
      {"4k3/8/8/8/8/7p/P7/4K3 w - - 0 1", 1 << 0, 1 << 7},
  };
  for (const Case& c : cases) {
    const PawnEntry e = entry_of(c.fen);
    EXPECT_EQ(e.white_passed, c.white_passed) << c.fen;
    EXPECT_EQ(e.black_passed, c.black_passed) << c.fen;
  }
  // file counts and draw factors: white a,b,c files, black c only
  const PawnEntry e = entry_of("4k3/2p5/8/8/8/8/PPP5/4K3 w - - 0 1");
  EXPECT_EQ(e.white_pawn_files, 3);
  EXPECT_EQ(e.black_pawn_files, 1);
  EXPECT_EQ(e.empty_files, 5);
  EXPECT_EQ(e.draw_white, 3 * 4);  // D[3] * D[2 files without black pawns]
  EXPECT_EQ(e.draw_black, 5 * 6);  // D[1] * D[0]
}

TEST(Pawns, ColourCountsDoubleForBlockedPawns) {
  // d4 (dark, weight 5) blocked by d5; e4 (light, weight 5) free
  const PawnEntry e = entry_of("4k3/8/8/3p4/3PP3/8/8/4K3 w - - 0 1");
  EXPECT_EQ(e.white_dark, 10);
  EXPECT_EQ(e.white_light, 5);
  EXPECT_EQ(e.black_light, 10);  // d5 light, blocked by d4
  EXPECT_EQ(e.black_dark, 0);
}

TEST(Pawns, HashRoundTripAndTornEntry) {
  PrivateCaches caches;
  TestPosition tp;
  ASSERT_TRUE(tp.set("r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2PBPN2/PP3PPP/RNBQK2R w KQkq - 0 6"));
  PawnEntry e{}, back{};
  EXPECT_FALSE(probe_pawn_entry(tp.pos.cur->pawn_key, back));
  evaluate_pawns(tp.pos, e);
  ASSERT_TRUE(probe_pawn_entry(tp.pos.cur->pawn_key, back));
  EXPECT_EQ(std::memcmp(&e, &back, sizeof e), 0);
  // a torn write (one data word from another structure) fails the key check
  u64* words = reinterpret_cast<u64*>(pawn_slot(tp.pos.cur->pawn_key));
  words[2] ^= 0x10;
  EXPECT_FALSE(probe_pawn_entry(tp.pos.cur->pawn_key, back));
}

TEST(Pawns, WeightingScalesStructure) {
  const std::string fen = "4k3/pp3p2/4p3/8/3P4/8/PP3P1P/4K3 w - - 0 1";
  const PawnEntry full = entry_of(fen);
  PawnsWeighting = 512;
  const PawnEntry half = entry_of(fen);
  PawnsWeighting = 1024;
  EXPECT_EQ(pair_opening(half.score), pair_opening(full.score) >> 1);
  EXPECT_EQ(pair_endgame(half.score), pair_endgame(full.score) >> 1);
}
