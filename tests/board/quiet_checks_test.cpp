#include "board/quiet_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "board/make.h"
#include "board/movegen.h"
#include "board/picker_support.h"
#include "board/see.h"
#include "board/tables.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

std::vector<Move> quiet_checks(Position& pos, Bitboard mask) {
  Move list[MoveListSize];
  Move* end = gen_quiet_checks(pos, list, mask);
  EXPECT_EQ(*end, 0u);
  return std::vector<Move>(list, end);
}

std::vector<Move> gain_moves(Position& pos, int threshold) {
  Move list[MoveListSize];
  Move* end = gen_gain_moves(pos, list, threshold);
  EXPECT_EQ(*end, 0u);
  return std::vector<Move>(list, end);
}

bool gives_check(Position& pos, Move m) {
  make(pos, m);
  compute_attacks(pos);
  bool check = in_check(pos);
  unmake(pos, m);
  return check;
}

Bitboard enemies(const Position& pos) {
  return pos.bitboards[pos.white_to_move ? BlackAll : WhiteAll];
}

bool contains(const std::vector<Move>& v, Move m) {
  return std::any_of(v.begin(), v.end(), [&](Move x) { return same_move(x, m); });
}

}  // namespace

TEST(QuietChecks, EveryMoveIsAGeneratedNonCaptureThatChecks) {
  std::vector<std::pair<std::string, bool>> fens = data_fens("perft.txt");
  std::vector<std::pair<std::string, bool>> openings = data_fens("openings.epd");
  for (size_t i = 0; i < openings.size(); i += 10) fens.push_back(openings[i]);
  const char* extra[] = {
      "4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1",   "4k3/8/8/8/4P3/8/8/4Q1K1 w - - 0 1",
      "4k3/8/8/8/4B3/8/8/4R1K1 w - - 0 1",   "4k3/8/8/8/8/4K3/8/4R3 w - - 0 1",
      "7k/8/8/4P3/8/8/1B6/6K1 w - - 0 1",    "3k4/8/8/8/8/8/3P4/3RK3 w - - 0 1",
      "8/8/8/3k4/8/8/2P1P3/2R1K3 w - - 0 1", "8/8/8/4k3/8/3PP3/3P1P2/4K3 w - - 0 1",
      "4k3/8/3p4/8/3Q1P2/8/8/6K1 w - - 0 1", "4k3/8/8/8/P2n4/3B4/8/1Q5K w - - 0 1",
      "4k3/3p4/Q7/1B6/8/8/8/7K w - - 0 1",   "r3k3/1p6/8/3N4/8/8/1R6/4K3 w - - 0 1",
  };
  for (const char* f : extra) {
    fens.push_back({f, false});
    fens.push_back({mirror_fen(f), false});
  }
  int emitted = 0, positions = 0;
  for (auto& [fen, is960] : fens) {
    FenBoard b(fen, is960);
    random_walk(b, 10, positions + 5, [&](Position& pos) {
      if (in_check(pos)) return;
      ++positions;
      std::vector<Move> gen = generated_moves(pos);
      std::vector<Move> checks = quiet_checks(pos, enemies(pos));
      std::set<u32> seen;
      for (Move m : checks) {
        EXPECT_TRUE(seen.insert(m).second) << fen << " twice " << text(m);
        EXPECT_EQ(m >> 15, 0u) << "no score, no check mark";
        EXPECT_EQ(pos.board[move_to(m)], Empty) << fen << " " << text(m);
        EXPECT_TRUE(contains(gen, m)) << fen << " not generated " << text(m);
        EXPECT_TRUE(gives_check(pos, m)) << fen << " no check " << text(m);
        ++emitted;
      }
      // With only their pawns left out of the mask, checking pawn captures may come too.
      const Bitboard pawns = pos.bitboards[pos.white_to_move ? BP : WP];
      for (Move m : quiet_checks(pos, enemies(pos) & ~pawns)) {
        EXPECT_TRUE(contains(gen, m)) << fen << " not generated " << text(m);
        EXPECT_TRUE(gives_check(pos, m)) << fen << " no check " << text(m);
        EXPECT_TRUE(pos.board[move_to(m)] == Empty || (pawns & SetMask[move_to(m)]));
      }
    });
  }
  EXPECT_GT(positions, 200);
  EXPECT_GT(emitted, 300);
}

TEST(QuietChecks, DiscoveredChecksOfABlockingKnight) {
  // Rook e1, knight e4, king e8: every knight move uncovers the rook.
  FenBoard b("4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1");
  std::vector<Move> checks = quiet_checks(b.pos, enemies(b.pos));
  for (const char* to : {"d2", "f2", "c3", "g3", "c5", "g5", "d6", "f6"}) {
    std::string t = std::string("e4") + to;
    EXPECT_TRUE(contains(checks, move_from_text(b.pos, t.c_str()))) << t;
  }
  // The discovered checks come first, in ascending destination order.
  ASSERT_GE(checks.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(move_from(checks[i]), E4);
  for (int i = 1; i < 8; ++i) EXPECT_LT(move_to(checks[i - 1]), move_to(checks[i]));
}

TEST(QuietChecks, FiltersAndOrder) {
  struct Row {
    const char* fen;
    std::vector<const char*> present, absent;
  } rows[] = {
      // A queen check onto a square a pawn covers is dropped even when defended.
      {"4k3/8/3p4/8/3Q1P2/8/8/6K1 w - - 0 1", {"d4a4", "d4e4", "d4e3"}, {"d4e5"}},
      {"4k3/8/3p4/R7/8/8/8/6K1 w - - 0 1", {"a5a8"}, {"a5e5"}},
      // A knight-covered square stops the queen but not the bishop.
      {"4k3/8/8/8/P2n4/3B4/8/1Q5K w - - 0 1", {"d3b5", "b1e1"}, {"b1b5"}},
      // Checks that lose the piece by exchange are dropped.
      {"4k3/8/2n5/8/8/8/8/1N1QK3 w - - 0 1", {"d1e2", "d1h5"}, {"d1d7", "d1d8"}},
      // A pawn push that checks needs a defender on its square, by attack or from behind.
      {"8/8/8/3k4/8/8/2P5/4K3 w - - 0 1", {}, {"c2c4"}},
      {"8/8/8/3k4/8/8/2P5/2R1K3 w - - 0 1", {"c2c4"}, {}},
      {"8/8/8/4k3/8/3P4/8/4K3 w - - 0 1", {}, {"d3d4"}},
      {"8/8/8/4k3/8/3PP3/8/4K3 w - - 0 1", {"d3d4"}, {}},
      // A pinned pawn of theirs does not cover the square; a free one does.
      {"4k3/3p4/Q7/1B6/8/8/8/7K w - - 0 1", {"a6e6"}, {}},
      {"4k3/3p4/Q7/8/8/8/8/7K w - - 0 1", {}, {"a6e6"}},
      // Discovered checks: a pawn off the king's file pushes, a king steps off the line.
      {"7k/8/8/4P3/8/8/1B6/6K1 w - - 0 1", {"e5e6"}, {}},
      {"4k3/8/8/8/8/4K3/8/4R3 w - - 0 1", {"e3d3", "e3f4"}, {"e3e2", "e3e4"}},
  };
  for (const Row& r : rows) {
    for (bool mirrored : {false, true}) {
      std::string fen = mirrored ? mirror_fen(r.fen) : r.fen;
      FenBoard b(fen);
      std::vector<Move> checks = quiet_checks(b.pos, enemies(b.pos));
      auto find = [&](const char* t) {
        char m[6] = {t[0], mirrored ? char('1' + '8' - t[1]) : t[1], t[2],
                     mirrored ? char('1' + '8' - t[3]) : t[3], 0};
        return contains(checks, move_from_text(b.pos, m));
      };
      for (const char* t : r.present) EXPECT_TRUE(find(t)) << fen << " " << t;
      for (const char* t : r.absent) EXPECT_FALSE(find(t)) << fen << " " << t;
    }
  }
}

TEST(GainMoves, ThresholdAndOrder) {
  FenBoard b("4k3/8/8/8/8/8/3P4/1N2K3 w - - 0 1");
  Position& pos = b.pos;
  ClearGains();
  // Nothing reaches a threshold above every gain.
  EXPECT_TRUE(gain_moves(pos, 1).empty());
  // At threshold 0 every quiet move comes.
  std::vector<Move> all = gain_moves(pos, 0);
  std::vector<std::string> texts;
  for (Move m : all) texts.push_back(text(m));
  // Equal gains leave the moves in descending order of their own bits.
  EXPECT_EQ(texts, (std::vector<std::string>{"d2d4", "d2d3", "e1f2", "e1e2", "e1f1", "e1d1", "b1c3",
                                             "b1a3"}));
  gain_at(0, WN, make_move(B1, C3) & 4095) = 70;
  gain_at(0, WP, make_move(D2, D3) & 4095) = 12;
  gain_at(0, WK, make_move(E1, E2) & 4095) = -3;
  std::vector<Move> best = gain_moves(pos, 10);
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0], make_move(B1, C3) | (70u << 16));
  EXPECT_EQ(best[1], make_move(D2, D3) | (12u << 16));
  // A negative gain is a large unsigned entry and sorts first.
  std::vector<Move> low = gain_moves(pos, -5);
  ASSERT_FALSE(low.empty());
  EXPECT_EQ(low[0], make_move(E1, E2) | (0xfffdu << 16));
  // Other threads keep their own gains.
  pos.thread_index = 3;
  EXPECT_TRUE(gain_moves(pos, 10).empty());
  pos.thread_index = 0;
  ClearGains();
}
