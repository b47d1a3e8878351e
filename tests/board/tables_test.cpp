/*
 * Compares the board lookup tables with fixed sample keys, hand-listed squares and a slow ray walk
 * that does not use them. The tables are global, so each test that reads them calls
 * init_board_tables first and can run by itself. The test that writes history and gain entries
 * puts them back through the clear functions, and the one that makes the slab run out does so in a
 * child process.
 */
#include "board/tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>

#include "board/board_support.h"
#include "memory/slab.h"

using namespace vornath;
using vornath::testing::init_board_tables;

namespace {

// The reference for the magic lookups. It steps along each of the four rays from the square and
// leaves out the square itself.
Bitboard slow_slider(int sq, Bitboard occ, bool rook) {
  // The bool picks the row: false gives the diagonals and true the straight lines.
  static const int steps[2][4][2] = {{{1, 1}, {1, -1}, {-1, 1}, {-1, -1}},
                                     {{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
  Bitboard r = 0;
  for (const auto& s : steps[rook]) {
    // File and rank are bounded separately, so a ray leaving the h file cannot come back in on the
    // a file.
    for (int f = file_of(sq) + s[0], k = rank_of(sq) + s[1]; f >= 0 && f < 8 && k >= 0 && k < 8;
         f += s[0], k += s[1]) {
      r |= square_bb(f + 8 * k);
      // The blocker is added before the ray stops, so it counts as attacked whatever its colour. A
      // rook on a1 with a piece on a3 gets a2 and a3 on that file.
      if (occ & square_bb(f + 8 * k)) break;
    }
  }
  return r;
}

Bitboard squares(std::initializer_list<int> list) {
  Bitboard b = 0;
  for (int s : list) b |= square_bb(s);
  return b;
}

}  // namespace

TEST(Tables, ZobristSampleKeys) {
  init_board_tables();
  EXPECT_EQ(ZobristCastle[0], 0u);
  EXPECT_EQ(ZobristCastle[1], 0x11c6f2a70f50e768ULL);
  // The key of a set of rights is the XOR of the keys of its single rights, so entry 6 equals
  // entries 2 and 4 combined.
  EXPECT_EQ(ZobristCastle[15],
            ZobristCastle[1] ^ ZobristCastle[2] ^ ZobristCastle[4] ^ ZobristCastle[8]);
  EXPECT_EQ(ZobristCastle[6], ZobristCastle[2] ^ ZobristCastle[4]);
  EXPECT_EQ(ZobristPiece[0][A1], 0x8ebf214fc30500feULL);
  EXPECT_EQ(ZobristPiece[WP][E2], 0xccb647abdd191e5fULL);
  EXPECT_EQ(ZobristEp[0], 0xf7af5050f048aa92ULL);
}

TEST(Tables, LineGeometry) {
  init_board_tables();
  EXPECT_EQ(Direction[E4][E4], DirNone);
  EXPECT_EQ(Direction[A1][H8], 1);
  EXPECT_EQ(Direction[A8][H1], 0);
  EXPECT_EQ(Direction[A1][B3], DirNone);
  EXPECT_EQ(Direction[A1][H1], 2);
  EXPECT_EQ(Direction[E2][E7], 3);
  // The first square is left out and the second is included. With the king first and a checker
  // second, the set holds both the blocking squares and the capture.
  EXPECT_EQ(Interpose[E1][E8], squares({E2, E3, E4, E5, E6, E7, E8}));
  // Without a shared line only the second square remains, as a knight's check can be answered on
  // no square between.
  EXPECT_EQ(Interpose[E1][F3], squares({F3}));
  EXPECT_EQ(Interpose[A1][C3], squares({B2, C3}));
  // Squares on the line through the king are removed on both sides, because a slider still reaches
  // the one behind him. The checker's own square stays when it is adjacent, so he may take it.
  EXPECT_EQ(KingEvasion[E1][E8], KingAttacks[E1] & ~squares({E2}));
  EXPECT_TRUE(KingEvasion[E4][E5] & square_bb(E5));
  EXPECT_FALSE(KingEvasion[E4][E5] & square_bb(E3));
  EXPECT_EQ(KingEvasion[E4][A8], KingAttacks[E4] & ~squares({D5, F3}));
  EXPECT_EQ(KingEvasion[E4][F6], KingAttacks[E4]);  // a knight's square: no line
}

TEST(Tables, LeaperAndMaskTables) {
  init_board_tables();
  EXPECT_EQ(KingAttacks[A1], squares({A2, B1, B2}));
  EXPECT_EQ(KnightAttacks[A1], squares({B3, C2}));
  EXPECT_EQ(KnightAttacks[H8], squares({G6, F7}));
  EXPECT_EQ(WhitePawnAttacks[A2], squares({B3}));
  EXPECT_EQ(WhitePawnAttacks[E8], 0u);
  EXPECT_EQ(BlackPawnAttacks[H7], squares({G6}));
  EXPECT_EQ(BlackPawnAttacks[D1], 0u);
  EXPECT_EQ(RookEmpty[A1], (FileA | Rank1) & ~square_bb(A1));
  EXPECT_EQ(NotBishopEmpty[D4], ~BishopEmpty[D4]);
  EXPECT_EQ(AdjacentFiles[0], FileA << 1);
  EXPECT_EQ(AdjacentFiles[4], (FileA << 3) | (FileA << 5));
  // The mask covers the pawn's file and its neighbours, strictly ahead of its rank. On the a file
  // there is just one neighbour.
  EXPECT_EQ(PassedMaskWhite[E6], squares({D7, E7, F7, D8, E8, F8}));
  EXPECT_EQ(PassedMaskBlack[A3], squares({A2, B2, A1, B1}));
  for (int sq = 0; sq < 64; sq++) {
    EXPECT_EQ(SetMask[sq], square_bb(sq));
    EXPECT_EQ(ClearMask[sq], ~square_bb(sq));
  }
}

TEST(Tables, MagicBitCountsAndSlices) {
  init_board_tables();
  int bishop_total = 0, rook_total = 0;
  for (int sq = 0; sq < 64; sq++) {
    const int f = file_of(sq), r = rank_of(sq);
    const bool corner = (f == 0 || f == 7) && (r == 0 || r == 7);
    const bool edge = f == 0 || f == 7 || r == 0 || r == 7;
    const bool centre = f >= 3 && f <= 4 && r >= 3 && r <= 4;
    const bool ring = f >= 2 && f <= 5 && r >= 2 && r <= 5 && !centre;
    const int bishop_bits = corner ? 6 : centre ? 9 : ring ? 7 : 5;
    const int rook_bits = corner ? 12 : edge ? 11 : 10;
    EXPECT_EQ(64 - BishopMagic[sq].shift, bishop_bits) << sq;
    EXPECT_EQ(64 - RookMagic[sq].shift, rook_bits) << sq;
    // The slices lie end to end, so each base is the sum of the sizes before it. A square with n
    // index bits takes 1 << n entries.
    EXPECT_EQ(BishopMagic[sq].attacks, BishopAttackTable + bishop_total);
    EXPECT_EQ(RookMagic[sq].attacks, RookAttackTable + rook_total);
    bishop_total += 1 << bishop_bits;
    rook_total += 1 << rook_bits;
  }
  // 4 corners x 64, 4 centre x 512, 12 ring x 128 and 44 other squares x 32 add up to 5248.
  EXPECT_EQ(bishop_total, 5248);
  EXPECT_EQ(rook_total, 102400);
}

TEST(Tables, MagicLookupsEqualRayWalk) {
  init_board_tables();
  // A fixed seed makes each run test the same boards. It must not be zero, since a xorshift state
  // of zero never changes.
  u64 x = 0x2545f4914f6cdd1dULL;
  auto next = [&] {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x * 0x2545f4914f6cdd1dULL;
  };
  for (int sq = 0; sq < 64; sq++) {
    for (int i = 0; i < 300; i++) {
      // ANDing two random words sets about a quarter of the squares, and a third word on odd
      // passes about an eighth, so both crowded and open lines occur.
      Bitboard occ = next() & next();
      if (i & 1) occ &= next();
      ASSERT_EQ(bishop_attacks(sq, occ), slow_slider(sq, occ, false)) << sq;
      ASSERT_EQ(rook_attacks(sq, occ), slow_slider(sq, occ, true)) << sq;
      ASSERT_EQ(queen_attacks(sq, occ), slow_slider(sq, occ, false) | slow_slider(sq, occ, true));
    }
    EXPECT_EQ(bishop_attacks(sq, 0), BishopEmpty[sq]);
    EXPECT_EQ(rook_attacks(sq, 0), RookEmpty[sq]);
  }
}

TEST(Tables, SlabCarvedInOrderAndCleared) {
  init_board_tables();
  auto at = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  // each piece page-aligned (all are at least 4096 bytes) and after the previous one
  EXPECT_EQ(at(RookAttackTable) % 4096, 0u);
  // 819200 is 102400 entries of 8 bytes, and the bishop table's 41984 is 5248 x 8. The bounds are
  // inequalities because page alignment may leave gaps.
  EXPECT_GE(at(BishopAttackTable), at(RookAttackTable) + 819200);
  EXPECT_GE(at(PositionalGain), at(BishopAttackTable) + 41984);
  EXPECT_GE(at(History), at(PositionalGain) + MaxThreads * 16 * 4096 * 2);
  EXPECT_GE(at(PST), at(History) + MaxThreads * 16 * 64 * 2);
  EXPECT_GE(at(MaterialTable), at(PST) + 4096);
  EXPECT_LE(at(MaterialTable) + 1679616, at(RookAttackTable) + SlabMegabytes * 1048576);
  for (int t : {0, 7, MaxThreads - 1}) {
    EXPECT_EQ(history_at(t, WK, G1), 2048);
    EXPECT_EQ(history_at(t, BQ, A8), 2048);
    EXPECT_EQ(gain_at(t, WN, 4095), 0);
  }
  // A thread other than 0 is used, so a clear that covered only the first thread's part would be
  // noticed.
  history_at(3, WN, F3) = 100;
  gain_at(3, WN, 77) = -5;
  ClearHistory();
  ClearGains();
  EXPECT_EQ(history_at(3, WN, F3), 2048);
  EXPECT_EQ(gain_at(3, WN, 77), 0);
}

TEST(Tables, SlabTooSmallStopsWithMessage) {
  // the report goes to standard output; send it where the death test looks
  EXPECT_EXIT(
      {
        dup2(2, 1);
        init_slab(1);
      },
      ::testing::ExitedWithCode(1),
      "FromSlab " + std::to_string(MaxThreads * 16 * 4096 * sizeof(i16)) + " failed");
}
