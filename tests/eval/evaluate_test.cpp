// The evaluation driver: known values, draw rules, fifty-move scaling, noise,
// the cache, the lazy exit, the by-products and the colour-mirror symmetry.
#include "eval/evaluate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "board/make.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "eval/caches.h"
#include "eval/eval_fixture.h"
#include "eval/king_safety.h"
#include "eval/masks.h"
#include "eval/pieces.h"
#include "eval/tablebase_link.h"
#include "shell/options.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// Static evaluation, white's view, without caches.
int white_view(TestPosition& tp) {
  const int v = evaluate_uncached(tp.pos);
  return tp.pos.white_to_move ? v : -v;
}

int white_view(const std::string& fen) {
  TestPosition tp;
  EXPECT_TRUE(tp.set(fen)) << fen;
  return white_view(tp);
}

std::string with_counter(const std::string& fen, int reversible) {
  // replace the fifth field
  size_t pos = 0;
  for (int i = 0; i < 4; i++) pos = fen.find(' ', pos) + 1;
  size_t end = fen.find(' ', pos);
  return fen.substr(0, pos) + std::to_string(reversible) + fen.substr(end);
}

}  // namespace

TEST(Evaluate, DrawRulesGiveOneInWhitesView) {
  struct Case {
    const char* fen;
    bool draw;
  } cases[] = {
      // black: dark-square bishop and h-pawn, white king in the corner h1
      {"8/8/8/4b3/7p/8/k7/7K w - - 0 1", true},
      {"8/8/8/4b3/7p/8/k7/6K1 w - - 0 1", true},  // g1 touches h1
      {"8/8/8/4b3/7p/8/k7/5K2 w - - 0 1", false},
      // the exception: h4 against g2 and h3
      {"8/8/8/4b3/7p/7P/k5P1/7K w - - 0 1", false},
      // light-square bishop and a-pawn, king on a1
      {"8/8/8/3b4/p7/8/7k/K7 w - - 0 1", true},
      // knight and a2-pawn with the white king next to a1
      {"8/8/8/8/3k4/8/p7/1K3n2 w - - 0 1", true},
      // stalemate pattern: white to move, only a blocked pawn, king boxed in
      {"7k/8/8/8/8/p7/P1q5/K7 w - - 0 1", true},
  };
  for (const Case& c : cases) {
    const int v = white_view(c.fen);
    if (c.draw) {
      EXPECT_EQ(v, 1) << c.fen;
      // the flipped position is drawn too and also reads +1 in white's view
      EXPECT_EQ(white_view(flip_fen(c.fen)), 1) << flip_fen(c.fen);
    } else {
      EXPECT_LT(v, -1) << c.fen;
      EXPECT_GT(white_view(flip_fen(c.fen)), 1) << flip_fen(c.fen);
    }
  }
  // +1 in white's view is -1 for black to move
  TestPosition tp;
  ASSERT_TRUE(tp.set("8/8/8/4b3/7p/8/k7/7K b - - 0 1"));
  EXPECT_EQ(evaluate_uncached(tp.pos), -1);
}

TEST(Evaluate, KingDangerFormula) {
  using king_detail::king_danger;
  const i32 shelter = 35 * 65536;
  // no attackers: the shelter total alone, as an opening-only pair
  EXPECT_EQ(king_danger(0, shelter, true, 0), score_pair(35, 0));
  // queen and rook on the zone: 2 units, weight 65, scale 4: 260 / 8 -> 32
  EXPECT_EQ(king_danger(2 * 65536 + 65, shelter, true, 2), score_pair(67, 0));
  // without a queen the value shrinks by the remaining pieces over 8: 67 * 3 / 8 -> 25
  EXPECT_EQ(king_danger(2 * 65536 + 65, shelter, false, 3), score_pair(25, 0));
  // the scale stops growing at 8 units
  EXPECT_EQ(king_danger(9 * 65536 + 16, 0, true, 0), king_danger(12 * 65536 + 16, 0, true, 0));
  KingSafetyWeighting = 512;
  EXPECT_EQ(king_danger(0, shelter, true, 0), score_pair(17, 0));
  KingSafetyWeighting = 1024;
}

// The white piece loop alone on small positions whose terms are counted by hand.
TEST(Evaluate, WhitePieceTermsByHand) {
  struct Case {
    const char* fen;
    ScorePair u, mob;
    i32 attack_on_black;
  } cases[] = {
      // Nd5 defended by e4, hitting e7 of the king zone: outpost (11, 13) + d-file (3, 3);
      // mobility over b6 c7 e7 f6
      {"4k3/8/8/3N4/4P3/8/8/4K3 w - - 0 1", score_pair(14, 16), score_pair(24, 32), 65536 + 15},
      // undefended, on a square no black pawn can attack: the reduced outpost (2, 3)
      {"4k3/8/8/3N4/8/8/8/4K3 w - - 0 1", score_pair(2, 3), score_pair(24, 32), 65536 + 15},
      // Ra1: next to its king's zone (d1) and on an open file; 11 squares of mobility
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", score_pair(26, 17), score_pair(22, 33), 0},
      // the same rook on a file with a black pawn that has no neighbour in front: (8, 11),
      // plus (2, 3) for hitting that undefended pawn; 9 squares of mobility
      {"4k3/8/p7/8/8/8/8/R3K3 w - - 0 1", score_pair(3 + 2 + 8, 1 + 3 + 11),
       score_pair(2 * 9, 3 * 9), 0},
      // a rook checking along an empty rank: the squares between are x-rays worth 0;
      // rank 8 with the king there (5, 10); open file (23, 16)
      {"R3k3/8/8/8/8/8/8/4K3 b - - 0 1", score_pair(5 + 23, 10 + 16), score_pair(2 * 11, 3 * 11),
       65536 + 25},
      // a bishop where no black pawn can reach it but with no pawn of its own defending it
      // gets no outpost term; it hits f7 of the king zone and c6 b7 a8 e6 f7 g8 ahead
      {"4k3/8/8/3B4/8/8/8/4K3 w - - 0 1", 0, score_pair(5 * 6, 5 * 6), 65536 + 15},
      // defended by e4 and hitting f7 of the zone: the outpost (4, 6); e4 stands on the
      // bishop's colour with weight 5: -(5, 5)
      {"4k3/8/8/3B4/4P3/8/8/4K3 w - - 0 1", score_pair(4, 6) - score_pair(5, 5),
       score_pair(5 * 6, 5 * 6), 65536 + 15},
  };
  for (const Case& k : cases) {
    TestPosition tp;
    ASSERT_TRUE(tp.set(k.fen));
    Position& pos = tp.pos;
    PawnEntry pe{};
    compute_pawn_entry(pos, pe);
    EvalContext c{pos, pos.cur, pe};
    c.occ = pos.bitboards[Occupied];
    c.wpa = white_pawn_attacks(pos.bitboards[WP]);
    c.bpa = black_pawn_attacks(pos.bitboards[BP]);
    c.wz = KingAttacks[pos.white_king];
    c.bz = KingAttacks[pos.black_king];
    piece_loops<true>(c);
    EXPECT_EQ(pair_opening(c.u), pair_opening(k.u)) << k.fen;
    EXPECT_EQ(pair_endgame(c.u), pair_endgame(k.u)) << k.fen;
    EXPECT_EQ(c.mob, k.mob) << k.fen;
    EXPECT_EQ(c.attack_on_black, k.attack_on_black) << k.fen;
  }
}

TEST(Evaluate, FailedProbeIsNotCached) {
  PrivateCaches caches;
  TestPosition tp;
  ASSERT_TRUE(tp.set("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1"));
  const u64 key = tp.pos.cur->key;
  auto cached = [&] { return ((key ^ *eval_slot(key, 0)) & EvalCacheKeyMask) == 0; };
  const u8 loaded = WdlLoaded, use = TablebaseUse;
  const i32 men = MaxWdlPieces;
  WdlLoaded = 1;
  TablebaseUse = 1;
  // four men within reach of the tables: the probe is made, no table answers, nothing is stored
  MaxWdlPieces = 5;
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
  EXPECT_FALSE(cached());
  const int value = tp.pos.cur->eval;
  EXPECT_EQ(tp.pos.cur->eval_stage, 0);
  EXPECT_EQ(tp.pos.cur->eval_complete, 0);
  // too many men for the tables, or too little depth left: no probe, so the value is stored
  MaxWdlPieces = 3;
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
  EXPECT_TRUE(cached());
  EXPECT_EQ(i16(*eval_slot(key, 0) & 0xFFFF), value);
  caches.clear();
  MaxWdlPieces = 5;
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, WdlWeakProbeDepthHalfPly - 1);
  EXPECT_TRUE(cached());
  WdlLoaded = loaded;
  TablebaseUse = use;
  MaxWdlPieces = men;
}

TEST(Evaluate, NoLazyExitForCornerMatesAndOneFilePawnsWithAMinor) {
  PrivateCaches caches;
  TestPosition tp;
  struct Case {
    const char* fen;
    Move move;  // a quiet move from the position
    bool lazy;
  } cases[] = {
      {"7k/8/8/8/8/8/8/2BNK3 w - - 0 1", make_move(E1, F2), false},       // CornerMate
      {"4k3/4p3/8/8/8/8/4P3/2B1K3 w - - 0 1", make_move(E1, F2), false},  // white: one file
      {"4k3/4p3/8/8/8/8/3PP3/2B1K3 w - - 0 1", make_move(E1, F1), true},  // two files
      {"2b1k3/4p3/8/8/8/8/4P3/4K3 b - - 0 1", make_move(E8, F8), false},  // black: one file
      {"2b1k3/3pp3/8/8/8/8/4P3/4K3 b - - 0 1", make_move(E8, F8), true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(tp.set(c.fen)) << c.fen;
    caches.clear();
    evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
    make(tp.pos, c.move);
    // a window far from any score: taken whenever the lazy exit is allowed
    evaluate(tp.pos, 20000, 20001, u16(c.move), 0);
    EXPECT_EQ(tp.pos.cur->eval_stage != 0, c.lazy) << c.fen;
    unmake(tp.pos, c.move);
  }
}

TEST(Evaluate, PawnEndingResultSkipsTheNextGainUpdate) {
  PrivateCaches caches;
  TestPosition tp;
  ClearGains();
  const Move promote = make_move(E7, E8, KindPromoQ), step = make_move(E1, D1);
  ASSERT_TRUE(tp.set("8/4P3/8/8/8/8/k7/4K3 w - - 0 1"));
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
  EXPECT_EQ(tp.pos.cur->eval_stage, 1);
  EXPECT_EQ(tp.pos.cur->positional, 0);
  EXPECT_NE(tp.pos.cur->eval, 0);
  // the promotion leads to a full evaluation, whose gain update the pawn ending's stage suppresses
  make(tp.pos, promote);
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, u16(promote), 0);
  EXPECT_EQ(tp.pos.cur->eval_stage, 0);
  EXPECT_NE(tp.pos.cur->positional, 0);
  EXPECT_EQ(gain_at(0, WQ, promote & 0xFFF), 0);
  // after a full evaluation the next quiet move updates its entry
  make(tp.pos, make_move(A2, B2));
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, u16(make_move(A2, B2)), 0);
  make(tp.pos, step);
  const int before = tp.pos.cur[-1].positional;
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, u16(step), 0);
  const int g = tp.pos.cur->positional - before;
  EXPECT_EQ(gain_at(0, WK, step & 0xFFF), g >= 0 ? g : -1);
  ClearGains();
}

TEST(Evaluate, FiftyMoveScaling) {
  const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 4";
  const std::string strong = "4k3/8/8/8/8/8/2QQ4/4K3 w - - 0 1";
  for (const std::string& f : {fen, strong}) {
    const int base = white_view(with_counter(f, 0));
    ASSERT_NE(base, 1);
    EXPECT_EQ(white_view(with_counter(f, 50)), base) << f;
    for (int r : {51, 60, 100, 113})
      EXPECT_EQ(white_view(with_counter(f, r)), base * (114 - r) / 64) << f << " at " << r;
    // beyond 114 the factor would change the sign: the value is held at 0 (then 1)
    EXPECT_EQ(white_view(with_counter(f, 120)), 1) << f;
  }
  EXPECT_EQ(white_view(with_counter(strong, 100)), white_view(with_counter(strong, 0)) * 14 / 64);
}

TEST(Evaluate, RandomNoiseStaysWithinItsBounds) {
  const std::string fen = "r2q1rk1/ppp2ppp/2np4/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 0 8";
  TestPosition tp;
  ASSERT_TRUE(tp.set(fen));
  PrivateCaches caches;
  const int base = evaluate_uncached(tp.pos);
  EXPECT_EQ(evaluate_uncached(tp.pos), base);
  for (int bits = 1; bits <= 3; bits++) {
    for (int count : {1, 4, 8}) {
      RandomCount = count;
      RandomBits = bits;
      bool moved = false;
      for (int i = 0; i < 200; i++) {
        caches.clear();
        const u64 before = EvalRandom[0];
        evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
        EXPECT_NE(EvalRandom[0], before);  // one draw per full evaluation
        const int v = tp.pos.cur->eval;
        EXPECT_LE(std::abs(v - base), count * ((1 << bits) - 1));
        moved |= v != base;
      }
      EXPECT_TRUE(moved);
    }
  }
  RandomCount = 0;
  RandomBits = 1;
  // the command's evaluation leaves the generators alone
  const u64 before = EvalRandom[0];
  RandomCount = 3;
  evaluate_uncached(tp.pos);
  RandomCount = 0;
  EXPECT_EQ(EvalRandom[0], before);
}

TEST(Evaluate, CacheHitEqualsFreshEvaluation) {
  PrivateCaches caches;
  TestPosition tp;
  const auto fens = read_fens(std::string(VORNATH_TEST_DATA) + "/openings.epd");
  ASSERT_GE(fens.size(), 100u);
  for (size_t i = 0; i < 100; i++) {
    ASSERT_TRUE(tp.set(fens[i]));
    const int fresh = evaluate_uncached(tp.pos);
    evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
    EXPECT_EQ(tp.pos.cur->eval, fresh) << fens[i];
    EXPECT_EQ(tp.pos.cur->eval_stage, 0);
    const PlyState full = *tp.pos.cur;
    // the second call is answered by the cache
    tp.pos.cur->eval = 12345;
    evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
    EXPECT_EQ(tp.pos.cur->eval, fresh) << fens[i];
    EXPECT_EQ(tp.pos.cur->positional, full.positional);
    EXPECT_EQ(tp.pos.cur->white_attacks, full.white_attacks) << fens[i];
    EXPECT_EQ(tp.pos.cur->black_attacks, full.black_attacks) << fens[i];
    EXPECT_EQ(tp.pos.cur->white_checkers, full.white_checkers);
    EXPECT_EQ(tp.pos.cur->black_checkers, full.black_checkers);
    EXPECT_EQ(tp.pos.cur->material_flags, full.material_flags) << fens[i];
    EXPECT_EQ(tp.pos.cur->eval_complete, 0);
  }
}

TEST(Evaluate, CachedZeroOrHugeValueIsComplete) {
  PrivateCaches caches;
  TestPosition tp;
  ASSERT_TRUE(tp.set("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
  const u64 key = tp.pos.cur->key;
  struct Case {
    int value;
    bool complete;
  } cases[] = {{0, true}, {15001, true}, {-15001, true}, {15000, false}, {-40, false}};
  for (const Case& c : cases) {
    *eval_slot(key, 0) = (key & EvalCacheKeyMask) | u16(i16(c.value));
    evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
    EXPECT_EQ(tp.pos.cur->eval, c.value);
    EXPECT_EQ(tp.pos.cur->eval_complete, c.complete ? 1 : 0) << c.value;
    EXPECT_EQ(tp.pos.cur->eval_stage, 0);
  }
}

TEST(Evaluate, ByProductsMatchTheAttackComputation) {
  // the full evaluation's attack, checker and x-ray sets equal compute_attacks'
  TestPosition tp;
  const auto fens = read_fens(std::string(VORNATH_TEST_DATA) + "/openings.epd");
  const char* extra[] = {
      "4k3/8/8/4n3/8/8/8/4RK2 w - - 0 1",        // pinned knight
      "3k4/8/8/8/8/8/8/R3K3 b - - 0 1",          // check along an empty rank (x-rays)
      "r3k2r/8/8/8/4Q3/8/8/R3K2R b KQkq - 0 1",  // queen check
  };
  std::vector<std::string> all(fens.begin(), fens.begin() + 200);
  for (const char* f : extra) all.push_back(f);
  for (const std::string& f : all) {
    if (!tp.set(f)) continue;
    if (!(tp.pos.cur->material & 0xFF)) continue;  // pawn endings fill their own sets
    evaluate_uncached(tp.pos);
    const PlyState e = *tp.pos.cur;
    u8 xw[64], xb[64];
    std::memcpy(xw, tp.pos.xray_white, 64);
    std::memcpy(xb, tp.pos.xray_black, 64);
    compute_attacks(tp.pos);
    const PlyState& a = *tp.pos.cur;
    EXPECT_EQ(e.white_attacks, a.white_attacks) << f;
    EXPECT_EQ(e.black_attacks, a.black_attacks) << f;
    EXPECT_EQ(e.white_checkers, a.white_checkers) << f;
    EXPECT_EQ(e.black_checkers, a.black_checkers) << f;
    // compute_attacks scans no slider that gives check; outside those the sets agree
    if (!e.black_checkers) {
      EXPECT_EQ(e.white_xray, a.white_xray) << f;
      for (Bitboard b = a.white_xray; b;) {
        int s = pop_lsb(b);
        EXPECT_EQ(xw[s], tp.pos.xray_white[s]) << f;
      }
    }
    if (!e.white_checkers) {
      EXPECT_EQ(e.black_xray, a.black_xray) << f;
      for (Bitboard b = a.black_xray; b;) {
        int s = pop_lsb(b);
        EXPECT_EQ(xb[s], tp.pos.xray_black[s]) << f;
      }
    }
  }
  // a rook checking along an empty rank: every square between goes into the x-ray set
  ASSERT_TRUE(tp.set("R2k4/8/8/8/8/8/8/4K3 b - - 0 1"));
  evaluate_uncached(tp.pos);
  EXPECT_EQ(tp.pos.cur->white_xray, square_bb(B8) | square_bb(C8));
  EXPECT_EQ(tp.pos.xray_white[B8], A8);
  EXPECT_EQ(tp.pos.cur->black_checkers, square_bb(A8));
}

TEST(Evaluate, LazyExitOnlyOutsideItsWindow) {
  PrivateCaches caches(1 << 8, 1 << 8);
  TestPosition tp;
  const auto fens = read_fens(std::string(VORNATH_TEST_DATA) + "/openings.epd");
  u64 rng = 0x2545F4914F6CDD1DULL;
  int lazy = 0, full = 0;
  for (size_t i = 0; i < 120; i++) {
    ASSERT_TRUE(tp.set(fens[i]));
    evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
    Move list[MoveListSize];
    Move* end = gen_captures(tp.pos, list, ~0ULL);
    end = gen_ordinary(tp.pos, end);
    for (Move* m = list; m < end; m++) {
      rng ^= rng << 13, rng ^= rng >> 7, rng ^= rng << 17;
      const int centre = int(rng % 801) - 400, half = int((rng >> 20) % 200);
      const int stage_before = tp.pos.cur->eval_stage;
      make(tp.pos, *m);
      caches.clear();
      evaluate(tp.pos, centre - half, centre + half, u16(*m), 0);
      const PlyState& st = *tp.pos.cur;
      if (st.eval_stage != 0) {
        lazy++;
        EXPECT_EQ(st.eval_stage, stage_before + 1);
        // the mover's view of the estimate lies outside the widened window
        const int mover = -st.eval, margin = 16 * stage_before;
        EXPECT_TRUE(mover < centre - half - margin || mover > centre + half + margin)
            << fens[i] << " move " << *m << " value " << mover;
      } else {
        full++;
        EXPECT_EQ(st.eval, evaluate_uncached(tp.pos));
      }
      unmake(tp.pos, *m);
    }
  }
  EXPECT_GT(lazy, 100);
  EXPECT_GT(full, 100);
}

TEST(Evaluate, LazyMarginGrowsAlongALine) {
  PrivateCaches caches;
  TestPosition tp;
  ASSERT_TRUE(tp.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
  const Move line[] = {make_move(G1, F3), make_move(G8, F6), make_move(B1, C3), make_move(B8, C6)};
  int stage = 0;
  for (Move m : line) {
    make(tp.pos, m);
    // a window far away from the score forces the lazy exit
    evaluate(tp.pos, 5000, 5001, u16(m), 0);
    EXPECT_EQ(tp.pos.cur->eval_stage, ++stage);
  }
  // a full evaluation sets the chain back to 0
  Move m = make_move(E2, E4);
  make(tp.pos, m);
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, u16(m), 0);
  EXPECT_EQ(tp.pos.cur->eval_stage, 0);
}

TEST(Evaluate, PositionalGainTracksQuietMoves) {
  PrivateCaches caches;
  TestPosition tp;
  ASSERT_TRUE(tp.set("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  ClearGains();
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, 0, 0);
  const int before = tp.pos.cur->positional;
  const Move m = make_move(G1, F3);
  make(tp.pos, m);
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, u16(m), 0);
  const int gain = tp.pos.cur->positional - before;  // white moved: change in white's favour
  EXPECT_EQ(gain_at(0, WN, m & 0xFFF), gain >= 0 ? gain : -1);
  unmake(tp.pos, m);
  // a second, smaller gain lets the entry decay by one
  make(tp.pos, m);
  caches.clear();
  gain_at(0, WN, m & 0xFFF) = i16(gain + 10);
  evaluate(tp.pos, EvalNoLow, EvalNoHigh, u16(m), 0);
  EXPECT_EQ(gain_at(0, WN, m & 0xFFF), gain + 9);
  unmake(tp.pos, m);
  ClearGains();
}

// Evaluations of a position and of its colour flip (board turned top to
// bottom, colours and side to move exchanged) agree from the side to move's
// view, i.e. the white-view values are negatives. Allowed exceptions, each a
// rule that is one-sided by design:
//  - a full evaluation that comes out at 0 becomes +1 in white's view, so a
//    drawn position reads +1 both ways;
//  - a score of exactly 0 is treated as "black is better" (draw rules and
//    corner driving for the black side run);
//  - the material table takes white as the stronger side when the material
//    value is positive and black otherwise, and its two-knight rule gives 3
//    instead of 0 only when white owns the knights and black has pawns;
//  - the b-file bishop fortresses for black's defence accept the black king
//    on b8-d8 (light bishop) or a8-d8 (dark bishop) and keep the white king
//    off a7, where white's defence mirrors to other squares.
TEST(Evaluate, ColourMirrorSymmetry) {
  const char* endgames[] = {
      "8/8/4k3/8/2P5/8/4K3/8 w - - 0 1",
      "8/5k2/8/3K4/8/5P2/8/8 b - - 0 1",
      "8/8/8/8/4k3/8/4P3/4K3 w - - 0 1",
      "6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1",
      "8/p4k2/1p6/8/5PP1/8/5K2/8 w - - 0 1",
      "4k3/8/8/8/8/8/2QQ4/4K3 w - - 0 1",
      "8/8/8/3k4/8/8/2B5/3NK3 w - - 0 1",
      "8/8/8/3k4/8/8/8/2BNK3 b - - 0 1",
      "4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
      "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1",
      "3rk3/8/8/3P4/8/8/8/3RK3 w - - 0 1",
      "8/6k1/6p1/8/8/8/1R4PP/6K1 w - - 0 1",
      "8/3q1k2/8/8/3P4/8/3Q4/3K4 w - - 0 1",
      "6k1/8/8/8/5b2/8/4B3/6K1 w - - 0 1",
      "6k1/8/8/8/5b2/8/3B4/6K1 b - - 0 1",
      "5k2/8/8/4n3/8/8/3N4/5K2 w - - 0 1",
      "r5k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
      "2kr4/ppp5/8/8/8/8/5PPP/5RK1 w - - 0 1",
      "8/8/1p6/1P6/8/8/k7/2BK4 w - - 0 1",
      "8/8/8/8/p7/8/1P6/K5kb w - - 0 1",
      "1k6/1p6/1P6/8/8/8/8/3BK3 b - - 0 1",
      "4k3/ppp5/8/8/8/8/PPP2n2/4K3 w - - 0 1",
      "4k3/8/8/2b5/8/8/5PPP/6K1 w - - 0 1",
      "r1b1k2r/ppppqppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP1QPPP/R1B1K2R w KQkq - 0 7",
      "2r3k1/pp3ppp/8/3P4/8/8/PP3PPP/2R3K1 b - - 0 1",
      "8/8/8/8/8/5k2/6p1/6K1 w - - 0 1",
  };
  auto fens = read_fens(std::string(VORNATH_TEST_DATA) + "/openings.epd");
  // games played on from the openings: middlegames and endgames with
  // captures, promotions and every kind of material
  const std::vector<std::string> starts(fens.begin(), fens.begin() + 200);
  for (int plies : {20, 45, 90})
    for (const std::string& f : random_walks(starts, plies, 0x9E3779B97F4A7C15ULL + plies))
      fens.push_back(f);
  for (const char* e : endgames) fens.push_back(e);
  TestPosition tp, flipped;
  int compared = 0;
  for (const std::string& f : fens) {
    ASSERT_TRUE(tp.set(f)) << f;
    const std::string g = flip_fen(f);
    ASSERT_TRUE(flipped.set(g)) << g;
    ASSERT_EQ(tp.pos.cur->material & 0xFF, flipped.pos.cur->material & 0xFF);
    const int a = white_view(tp), b = white_view(flipped);
    if (a == 1 && b == 1) continue;  // a drawn value reads +1 in both
    EXPECT_EQ(a, -b) << f << "  |  " << g;
    compared++;
  }
  EXPECT_GT(compared, 900);
}


