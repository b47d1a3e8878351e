/*
 * Tests make, unmake and compute_attacks against a position rebuilt by validate, so the
 * incrementally kept keys, material, psq and bitboards have an independent yardstick. Small tests
 * play a single move through after() and check hand-written results; the random games compare the
 * fields with from_scratch() after each move, then unmake the game backwards against stored
 * snapshots. The attack fields are refreshed by a separate compute_attacks call once a move is
 * made. The tests also touch globals, namely Chess960, PST and PositionValid, and write the old or
 * default value back when done.
 */
#include "board/make.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "board/board_support.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "board/tables.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// Plays one move given as text on the position of `fen`.
std::unique_ptr<TestBoard> after(const std::string& fen, const std::string& move,
                                 bool chess960 = false) {
  // A move that find_move cannot find comes back as 0. That is recorded as a failure, and the
  // guard then keeps make from running on it, so the caller still receives a usable board.
  auto b = new_board();
  EXPECT_TRUE(set_position(*b, fen, chess960)) << fen;
  const Move m = find_move(b->pos, move);
  EXPECT_NE(m, 0u) << move << " in " << fen;
  if (m) make(b->pos, m);
  compute_attacks(b->pos);
  return b;
}

// The position's fields recomputed by validation on a copy of the board.
struct Scratch {
  u64 key, pawn_key;
  u32 material;
  i32 psq;
  bool valid;
  u64 bitboards[17];
  u8 white_king, black_king;
};
// Only the board, side to move, castling rights, en passant square and reversible count are
// carried over; keys, material, psq, bitboards and king squares have to come out of validate. The
// scratch board is static and shared by all calls, which is why the result is returned by value:
// two results can be held at once without one overwriting the other.
Scratch from_scratch(const Position& pos) {
  static auto copy = new_board();
  Position& c = copy->pos;
  std::memcpy(c.board, pos.board, 64);
  c.white_to_move = pos.white_to_move;
  // Clearing the first ply entry keeps values left by an earlier call from passing for freshly
  // computed ones.
  std::memset(static_cast<void*>(c.stack), 0, sizeof(PlyState));
  c.cur = c.stack;
  c.cur->castling = pos.cur->castling;
  c.cur->ep_square = pos.cur->ep_square;
  c.cur->reversible = pos.cur->reversible;
  // validate reports through the global PositionValid. The old value is saved here and written
  // back below, so the caller sees the verdict only in Scratch::valid.
  const bool valid_before = PositionValid;
  validate(c);
  Scratch s{c.cur->key, c.cur->pawn_key, c.cur->material, c.cur->psq, PositionValid,
            {},         c.white_king,    c.black_king};
  std::memcpy(s.bitboards, c.bitboards, sizeof s.bitboards);
  PositionValid = valid_before;
  return s;
}

}  // namespace

TEST(Make, StartPositionDerivedFields) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, ""));
  const PlyState* st = b->pos.cur;
  // The value splits into 0x6683f = 419903 above the low byte and 0x20 = 32 in it, as the next two
  // checks spell out. Bit 31, the irregular bit of the promotion test, is clear.
  EXPECT_EQ(st->material, 0x6683f20u);
  EXPECT_EQ(st->material >> 8, 419903u);
  EXPECT_EQ(st->material & 0xff, 32u);
  EXPECT_EQ(st->key, 0x9a06f9c2a6c86e21ULL);
  EXPECT_EQ(st->pawn_key, 0x148305db2ed790faULL);
  EXPECT_EQ(st->castling, 15);
  // psq is (0, 0) by the symmetry of the piece-square table (zero until it is built)
  EXPECT_EQ(st->psq, 0);
  EXPECT_EQ(b->pos.white_king, E1);
  EXPECT_EQ(b->pos.black_king, E8);
  // Bishops have a separate code for each square colour: c1 and f8 are dark squares, f1 and c8
  // light ones. A bishop put on the board with the wrong code would upset the bitboards and keys.
  EXPECT_EQ(b->pos.board[C1], WBD);
  EXPECT_EQ(b->pos.board[F1], WBL);
  EXPECT_EQ(b->pos.board[C8], BBL);
  EXPECT_EQ(b->pos.board[F8], BBD);
}

TEST(Make, DoublePushWithoutCapturerLeavesNoEpSquare) {
  auto b = after("", "e2e4");
  const PlyState* st = b->pos.cur;
  // No black pawn can take on e3, so the square is dropped. It is checked directly because
  // from_scratch copies ep_square from the tested position: the key comparison shows that key and
  // square agree, not that the square is right.
  EXPECT_EQ(st->ep_square, 0);
  EXPECT_EQ(st->key, from_scratch(b->pos).key);
  EXPECT_EQ(st->pawn_key, from_scratch(b->pos).pawn_key);
  EXPECT_EQ(st->reversible, 0);
  EXPECT_EQ(st->move, make_move(E2, E4));
  // with a black pawn beside the arrival square the square behind counts
  auto c = after("4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1", "e2e4");
  EXPECT_EQ(c->pos.cur->ep_square, E3);
  EXPECT_EQ(c->pos.cur->key, from_scratch(c->pos).key);
}

TEST(Make, CastlingRightsFollowCastleMask) {
  struct Case {
    const char* fen;
    const char* move;
    int castling;
  };
  // A right is lost when a piece leaves a king or rook home square and also when one arrives
  // there. So a1a8 costs two at once: white's long right because a1 empties, black's because the
  // a8 rook is taken, leaving the two short ones.
  const Case cases[] = {
      {"r3k2r/6B1/8/8/8/8/8/4K3 w kq - 0 1", "g7h8", CastleBQ},  // rook taken on h8
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", CastleWK | CastleBK},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1", CastleBK | CastleBQ},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8h1", CastleWQ | CastleBQ},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", CastleBK | CastleBQ},
  };
  for (const Case& c : cases) {
    auto b = after(c.fen, c.move);
    EXPECT_EQ(b->pos.cur->castling, c.castling) << c.fen << " " << c.move;
    EXPECT_EQ(b->pos.cur->key, from_scratch(b->pos).key) << c.move;
  }
  auto b = after("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1");
  EXPECT_EQ(b->pos.board[G1], WK);
  EXPECT_EQ(b->pos.board[F1], WR);
  EXPECT_EQ(b->pos.board[H1], Empty);
  // Castling restarts the reversible count although no pawn moved and nothing was taken; an
  // ordinary king move from this position would have given 1.
  EXPECT_EQ(b->pos.cur->reversible, 0);
}

TEST(Make, PromotionsSetCodesAndIrregularBit) {
  struct Case {
    const char* fen;
    const char* move;
    int square, code;
    bool irregular;
  };
  // The irregular column follows what is already on the board: b7b8q sets the bit with a queen on
  // d1 and leaves it clear without one, and b7b8r sets it with just one other rook present.
  // Promoted bishops take their code from the arrival square, so c8 gives the light-square code
  // and d8 and g1 the dark-square one.
  const Case cases[] = {
      {"4k3/1P6/8/8/8/8/8/3QK3 w - - 0 1", "b7b8q", B8, WQ, true},  // a second queen
      {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", B8, WQ, false},
      {"4k3/1P6/8/8/8/8/8/R3K3 w - - 0 1", "b7b8r", B8, WR, true},  // a rook already there
      {"4k3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7c8b", C8, WBL, false},
      {"7k/3P4/8/8/8/8/8/4K3 w - - 0 1", "d7d8b", D8, WBD, false},
      {"1n2k3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7b8n", B8, WN, false},
      {"4k3/8/8/8/8/8/6p1/4K2R b - - 0 1", "g2h1q", H1, BQ, false},
      {"4k3/8/8/8/8/8/6p1/4K3 b - - 0 1", "g2g1b", G1, BBD, false},
  };
  for (const Case& c : cases) {
    auto b = after(c.fen, c.move);
    const PlyState* st = b->pos.cur;
    EXPECT_EQ(b->pos.board[c.square], c.code) << c.move;
    EXPECT_EQ(b->pos.bitboards[c.code] & square_bb(c.square), square_bb(c.square));
    EXPECT_EQ((st->material >> 31) != 0, c.irregular) << c.fen << " " << c.move;
    const Scratch s = from_scratch(b->pos);
    // Bit 31 is masked out because make and validate need not agree on it; the remaining bits must
    // match exactly.
    EXPECT_EQ(st->material & 0x7fffffff, s.material & 0x7fffffff) << c.move;
    EXPECT_EQ(st->key, s.key) << c.move;
    EXPECT_EQ(st->pawn_key, s.pawn_key) << c.move;
  }
}

TEST(Make, EnPassantCaptureAndUnmake) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 2"));
  Position& pos = b->pos;
  EXPECT_EQ(pos.cur->ep_square, E6);
  const Move m = find_move(pos, "d5e6");
  ASSERT_EQ(move_kind(m), KindEnPassant);
  const PlyState* before = pos.cur;
  make(pos, m);
  EXPECT_EQ(pos.board[E5], Empty);
  EXPECT_EQ(pos.board[E6], WP);
  // The arrival square was empty, so captured stays 0. unmake must still bring the pawn back, and
  // on e5 rather than on e6 where the capturing pawn landed.
  EXPECT_EQ(pos.cur->captured, 0);
  EXPECT_EQ(pos.bitboards[BP], 0u);
  EXPECT_EQ(pos.cur->key, from_scratch(pos).key);
  EXPECT_EQ(pos.cur->pawn_key, from_scratch(pos).pawn_key);
  unmake(pos, m);
  // Undoing returns to the very same ply entry, so the pointer itself is compared and not just its
  // contents.
  EXPECT_EQ(pos.cur, before);
  EXPECT_EQ(pos.board[E5], BP);
  EXPECT_EQ(pos.board[D5], WP);
  EXPECT_EQ(pos.board[E6], Empty);
  EXPECT_EQ(pos.bitboards[BP], square_bb(E5));
  EXPECT_EQ(pos.bitboards[Occupied], square_bb(E8) | square_bb(E1) | square_bb(D5) | square_bb(E5));
}

TEST(Make, Chess960CastlingWithKingBesideRook) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, "1k6/8/8/8/8/8/8/RK5R w HA - 3 1", true));
  Position& pos = b->pos;
  // set_position fills these globals from the FEN, with files counted from 0: the king on b is 1,
  // the rooks on a and h are 0 and 7.
  EXPECT_EQ(KingFile, 1);
  EXPECT_EQ(LongRookFile, 0);
  EXPECT_EQ(ShortRookFile, 7);
  // Chess960 castling is written as the king moving onto its own rook. The pieces still end on the
  // usual squares, c1 and d1, so here both start squares must end up empty.
  const Move m = find_move(pos, "b1a1");
  ASSERT_EQ(move_kind(m), KindCastle);
  make(pos, m);
  EXPECT_EQ(pos.board[C1], WK);
  EXPECT_EQ(pos.board[D1], WR);
  EXPECT_EQ(pos.board[A1], Empty);
  EXPECT_EQ(pos.board[B1], Empty);
  EXPECT_EQ(pos.white_king, C1);
  EXPECT_EQ(pos.cur->castling, 0);
  EXPECT_EQ(pos.cur->reversible, 0);
  EXPECT_EQ(pos.cur->key, from_scratch(pos).key);
  EXPECT_EQ(pos.cur->pawn_key, from_scratch(pos).pawn_key);
  unmake(pos, m);
  EXPECT_EQ(pos.board[A1], WR);
  EXPECT_EQ(pos.board[B1], WK);
  EXPECT_EQ(pos.white_king, B1);
  EXPECT_EQ(pos.bitboards[Occupied], square_bb(A1) | square_bb(B1) | square_bb(H1) | square_bb(B8));
  // king side where the king lands on the rook's square: king f1, rook g1
  ASSERT_TRUE(set_position(*b, "k7/8/8/8/8/8/8/5KR1 w G - 0 1", true));
  const Move k = find_move(pos, "f1g1");
  ASSERT_EQ(move_kind(k), KindCastle);
  // King and rook swap squares here. Both must be lifted before either is put down, or clearing
  // one start square would wipe out the piece that has just arrived there; the WhiteAll check
  // would then miss a bit.
  make(pos, k);
  EXPECT_EQ(pos.board[G1], WK);
  EXPECT_EQ(pos.board[F1], WR);
  EXPECT_EQ(pos.bitboards[WhiteAll], square_bb(F1) | square_bb(G1));
  // The flag is global and outlives this board, so it is cleared for the tests that follow.
  Chess960 = false;
}

TEST(Make, SearchTwinsCountNodes) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, ""));
  Position& pos = b->pos;
  const u64 nodes = pos.nodes;
  const Move e4 = find_move(pos, "e2e4");
  make_white(pos, e4);
  compute_attacks(pos);
  const Move e5 = find_move(pos, "e7e5");
  make_black(pos, e5);
  // make_white and make_black add one node each. Neither the two unmakes nor the plain make below
  // changes the count, so it still stands at nodes + 2 afterwards.
  EXPECT_EQ(pos.nodes, nodes + 2);
  unmake_black(pos, e5);
  unmake_white(pos, e4);
  make(pos, e4);
  EXPECT_EQ(pos.nodes, nodes + 2);
  // Two moves made, two taken back and one made again leave a count of 1. The entry at index
  // key_count is the key of the current position.
  EXPECT_EQ(pos.key_count, 1u);
  EXPECT_EQ(pos.key_history[1], pos.cur->key);
}

TEST(Attacks, XrayThroughSingleBlocker) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, "4k3/8/8/4n3/8/8/8/4RK2 b - - 0 1"));
  const PlyState* st = b->pos.cur;
  // The set holds the lone piece standing between a white slider and the black king, and
  // xray_white maps that piece's square to the slider's, here e5 to e1. A second piece on e6 in
  // the next position empties the set.
  EXPECT_EQ(st->white_xray, square_bb(E5));
  EXPECT_EQ(b->pos.xray_white[E5], E1);
  EXPECT_EQ(st->black_xray, 0u);
  ASSERT_TRUE(set_position(*b, "4k3/8/4p3/4n3/8/8/8/4RK2 b - - 0 1"));
  EXPECT_EQ(b->pos.cur->white_xray, 0u);
  // a queen pins along a diagonal; a white piece can be the blocker too
  ASSERT_TRUE(set_position(*b, "8/7k/8/8/3B4/8/1q6/K7 w - - 0 1"));
  EXPECT_EQ(b->pos.cur->black_xray, 0u);  // the queen on b2 gives check: no x-ray
  ASSERT_TRUE(set_position(*b, "8/7k/8/8/8/2B5/1q6/K7 w - - 0 1"));
  EXPECT_EQ(b->pos.cur->white_checkers, square_bb(B2));
  ASSERT_TRUE(set_position(*b, "7k/6q1/8/8/3B4/8/8/K7 w - - 0 1"));
  EXPECT_EQ(b->pos.cur->black_xray, square_bb(D4));
  EXPECT_EQ(b->pos.xray_black[D4], G7);
}

TEST(Attacks, CheckersAndNullMoveFlags) {
  auto b = new_board();
  ASSERT_TRUE(set_position(*b, "4k3/3P4/8/8/8/8/8/4K3 b - - 0 1"));
  // The checker sets are named after the king in check, not after the side giving it:
  // black_checkers holds the white pawn on d7.
  EXPECT_EQ(b->pos.cur->black_checkers, square_bb(D7));
  EXPECT_EQ(b->pos.cur->white_checkers, 0u);
  ASSERT_TRUE(set_position(*b, "4k3/8/8/8/8/8/8/4K2r w - - 0 1"));
  const PlyState* st = b->pos.cur;
  EXPECT_EQ(st->white_checkers, square_bb(H1));
  EXPECT_EQ(st->black_attacks & square_bb(E1), square_bb(E1));
  // white has no knight or slider: nothing free to attack, bit 1 goes; black's rook keeps bit 0
  PlyState* s = b->pos.cur;
  // Both bits are set by hand, so a missing one afterwards can only have been cleared by
  // compute_attacks.
  s->material_flags = 3;
  compute_attacks(b->pos);
  EXPECT_EQ(s->material_flags, 1);
}

// Random legal games from many starting points: after every make the
// incremental fields equal a validation from scratch, and unmaking the whole
// game restores every field on the way back.
namespace {

// Everything unmake has to restore. The cur pointer is stored as an address, so snapshots can be
// compared only when they come from the same board.
struct Snapshot {
  u8 board[64];
  u64 bitboards[17];
  u8 white_king, black_king, white_to_move, height;
  PlyState* cur;
  u64 key_count;
  u8 carried[32];
  u64 last_key;
};

Snapshot snapshot(const Position& pos) {
  Snapshot s;
  std::memcpy(s.board, pos.board, 64);
  std::memcpy(s.bitboards, pos.bitboards, sizeof s.bitboards);
  s.white_king = pos.white_king;
  s.black_king = pos.black_king;
  s.white_to_move = pos.white_to_move;
  s.height = pos.height;
  s.cur = pos.cur;
  s.key_count = pos.key_count;
  // Only the first 32 bytes of the ply entry are kept and compared; fields beyond them may differ
  // after an unmake without failing the test.
  std::memcpy(s.carried, pos.cur, 32);
  s.last_key = pos.key_history[pos.key_count];
  return s;
}

// A failed ASSERT leaves just this helper, not its caller, so play_random_games has to ask
// HasFatalFailure after calling it.
void expect_same(const Snapshot& a, const Snapshot& b, const std::string& where) {
  ASSERT_EQ(std::memcmp(a.board, b.board, 64), 0) << where;
  ASSERT_EQ(std::memcmp(a.bitboards, b.bitboards, sizeof a.bitboards), 0) << where;
  ASSERT_EQ(a.white_king, b.white_king) << where;
  ASSERT_EQ(a.black_king, b.black_king) << where;
  ASSERT_EQ(a.white_to_move, b.white_to_move) << where;
  ASSERT_EQ(a.height, b.height) << where;
  ASSERT_EQ(a.cur, b.cur) << where;
  ASSERT_EQ(a.key_count, b.key_count) << where;
  ASSERT_EQ(std::memcmp(a.carried, b.carried, 32), 0) << where;
  ASSERT_EQ(a.last_key, b.last_key) << where;
}

// A xorshift generator: a fixed seed replays the same games on each run. The seed must not be 0,
// since shifts and xors of 0 give 0 for good.
struct Rng {
  u64 s;
  u64 next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

struct GameStats {
  int games = 0, plies = 0, castlings = 0, en_passant = 0, promotions = 0, captures = 0;
};

void play_random_games(const std::vector<std::string>& fens, bool chess960, int games_per_fen,
                       int max_plies, u64 seed, GameStats& stats) {
  auto b = new_board();
  Position& pos = b->pos;
  // a random piece-square table makes the psq check bite
  std::vector<i32> saved(PST, PST + 16 * 64);
  Rng rng{seed};
  // Entries range from -1000 to 1000. The table is filled before set_position runs, so the
  // starting psq and the later updates use the same values.
  for (int i = 0; i < 16 * 64; i++) PST[i] = i32(rng.next() % 2001) - 1000;
  for (const std::string& fen : fens) {
    for (int g = 0; g < games_per_fen; g++, stats.games++) {
      ASSERT_TRUE(set_position(*b, fen, chess960)) << fen;
      std::vector<Snapshot> before;
      std::vector<Move> played;
      for (int ply = 0; ply < max_plies; ply++) {
        const std::vector<Move> moves = legal_moves(pos);
        if (moves.empty() || pos.cur->reversible >= 100) break;
        // prefer the special moves now and then, so they all come up
        Move m = moves[rng.next() % moves.size()];
        // Each special move replaces the current choice with a chance of one in three, and a later
        // one can displace an earlier: of two, the first survives with 1/3 * 2/3 = 2/9.
        for (Move c : moves)
          if (move_kind(c) != KindNormal && rng.next() % 3 == 0) m = c;
        // The snapshot and the counters below must read the board before the move is made, as the
        // capture count looks at what stands on the arrival square.
        before.push_back(snapshot(pos));
        played.push_back(m);
        stats.plies++;
        stats.castlings += move_kind(m) == KindCastle;
        stats.en_passant += move_kind(m) == KindEnPassant;
        stats.promotions += is_promotion(m);
        // In Chess960 the castling king's arrival square holds its own rook, which is no capture.
        // En passant is not counted here either, as its arrival square is empty.
        stats.captures += pos.board[move_to(m)] != Empty && move_kind(m) != KindCastle;
        // Read now because the move flips the side to move; the twin to call and the king to test
        // both depend on who moved.
        const bool white = pos.white_to_move;
        // Odd plies use the plain make, even plies the twin for the side to move. From a start
        // with white to move the even plies are white's, so make_black gets its turn in games that
        // begin with black to move.
        if (ply & 1)
          make(pos, m);
        else if (white)
          make_white(pos, m);
        else
          make_black(pos, m);
        compute_attacks(pos);
        // the legality test the search uses agrees with the direct one
        const PlyState* st = pos.cur;
        const bool attacked = white ? (st->black_attacks & square_bb(pos.white_king))
                                    : (st->white_attacks & square_bb(pos.black_king));
        ASSERT_FALSE(attacked) << fen << " after " << text(m);
        const Scratch s = from_scratch(pos);
        const std::string where = fen + " ply " + std::to_string(ply) + " " + text(m);
        ASSERT_TRUE(s.valid) << where;
        ASSERT_EQ(st->key, s.key) << where;
        ASSERT_EQ(st->pawn_key, s.pawn_key) << where;
        ASSERT_EQ(st->psq, s.psq) << where;
        ASSERT_EQ(st->material & 0x7fffffff, s.material & 0x7fffffff) << where;
        // The irregular bit is checked one way only: if validation sets it, the incremental value
        // must have it too, while the reverse is allowed.
        if (s.material >> 31) {
          ASSERT_TRUE(st->material >> 31) << where;
        }
        ASSERT_EQ(std::memcmp(pos.bitboards, s.bitboards, sizeof s.bitboards), 0) << where;
        ASSERT_EQ(pos.white_king, s.white_king) << where;
        ASSERT_EQ(pos.black_king, s.black_king) << where;
        ASSERT_EQ(pos.key_history[pos.key_count], st->key) << where;
      }
      // Moves are undone last first, and before[i] was taken just before played[i]. Testing i
      // before the decrement lets the unsigned index stop at 0 without wrapping.
      for (std::size_t i = played.size(); i-- > 0;) {
        unmake(pos, played[i]);
        expect_same(snapshot(pos), before[i], fen + " unmake " + text(played[i]));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
  std::copy(saved.begin(), saved.end(), PST);
  EXPECT_GT(stats.games, 0);
  // Guards against an empty success: a set of positions whose games bring up no castling, en
  // passant, promotion or capture fails here.
  EXPECT_GT(stats.castlings, 0);
  EXPECT_GT(stats.en_passant, 0);
  EXPECT_GT(stats.promotions, 0);
  EXPECT_GT(stats.captures, 0);
  std::printf("%d games, %d plies: %d castlings, %d en passant, %d promotions, %d captures\n",
              stats.games, stats.plies, stats.castlings, stats.en_passant, stats.promotions,
              stats.captures);
}

std::vector<std::string> perft_fens(bool chess960) {
  std::vector<std::string> fens;
  for (const std::string& line : data_lines("perft.txt")) {
    const std::size_t a = line.find(';');
    // The character after the first semicolon tells the two kinds of line apart, '1' meaning
    // Chess960; the FEN is the text before it. A line therefore needs a semicolon.
    if ((line[a + 1] == '1') == chess960) fens.push_back(line.substr(0, a));
  }
  return fens;
}

}  // namespace

TEST(RandomGames, OpeningPositions) {
  GameStats stats;
  play_random_games(data_lines("openings.epd"), false, 3, 80, 0x1234567887654321ULL, stats);
}

TEST(RandomGames, SpecialMovesAndPerftPositions) {
  std::vector<std::string> fens = perft_fens(false);
  const char* extra[] = {
      "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",  // castling both ways
      "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1",         // double steps, en passant
      "n1n3kn/PPPP4/8/8/8/8/pppp4/N1N3KN w - - 0 1",         // promotions with captures
      "4k3/1P4P1/8/8/8/8/1p4p1/4K3 b - - 0 1",
      "rnbqkbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNBQKBNR w KQkq c6 0 3",
  };
  // The last extra position has c6 open for en passant at once, so that capture is on offer from
  // the first ply.
  fens.insert(fens.end(), std::begin(extra), std::end(extra));
  GameStats stats;
  play_random_games(fens, false, 40, 120, 0x9e3779b97f4a7c15ULL, stats);
}

TEST(RandomGames, Chess960Positions) {
  std::vector<std::string> fens = perft_fens(true);
  // The castling letters name the files of the rooks. The three positions put the king on b, g and
  // e, so king and rook paths overlap in different ways.
  fens.push_back("rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w HAha - 0 1");
  fens.push_back("r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1");
  fens.push_back("1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1");
  GameStats stats;
  play_random_games(fens, true, 40, 100, 0xdeadbeefcafef00dULL, stats);
  Chess960 = false;
}
