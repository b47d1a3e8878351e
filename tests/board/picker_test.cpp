/*
 * Tests the staged move picker, which hands out moves one at a time in numbered phases. Most tests
 * set up a position, place killers in pos.cur where needed, call start_picker with a mode, drain
 * it through pick_all and then check the order and phase of what came out. Random walks supply
 * many positions, and the hash moves and killers fed in are sometimes deliberately unsuitable. In
 * a move, the low 15 bits identify it, bit 15 is the check mark and the upper half holds the
 * ordering value, so comparisons of identity mask with 0x7fff.
 */
#include "board/picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board/make.h"
#include "board/movegen.h"
#include "board/picker_support.h"
#include "board/quiet_checks.h"
#include "board/see.h"
#include "board/tables.h"
#include "board/validity.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

struct Picked {
  Move move;
  int phase;  // the picker's phase after returning it
};

// Calls the picker for the side to move until it returns 0. The cap of 600 calls turns a picker
// that never ends into a test failure instead of a hang. The phase is read right after the call,
// before the next one can advance it.
std::vector<Picked> pick_all(Position& pos, Picker& p) {
  std::vector<Picked> out;
  for (int guard = 0; guard < 600; ++guard) {
    Move m = pos.white_to_move ? next_move_white(pos, p) : next_move_black(pos, p);
    if (!m) return out;
    out.push_back({m, p.phase});
  }
  ADD_FAILURE() << "picker never ended";
  return out;
}

// After make the opponent is to move, so in_check then answers for the opponent's king. The move
// is undone before returning, so the caller's position can go on being used.
bool gives_check(Position& pos, Move m) {
  make(pos, m);
  compute_attacks(pos);
  bool check = in_check(pos);
  unmake(pos, m);
  return check;
}

// Xorshift step on the caller's state, so a given start value repeats the same choices. The state
// must not be zero, because zero maps to itself.
u64 next_random(u64& x) {
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return x;
}

std::vector<std::pair<std::string, bool>> varied_fens() {
  std::vector<std::pair<std::string, bool>> out = data_fens("perft.txt");
  std::vector<std::pair<std::string, bool>> openings = data_fens("openings.epd");
  // Takes entries 0, 25, 50 and so on, to keep the run short while still spreading over the file.
  for (size_t i = 0; i < openings.size(); i += 25) out.push_back(openings[i]);
  const char* extra[] = {
      "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
      "2n3k1/1P1P4/8/8/8/8/1p1p4/2N3K1 w - - 0 1",
      "2n3k1/1P1P4/8/8/8/8/1p1p4/2N3K1 b - - 0 1",
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
      "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
      "4r1k1/1q3ppp/8/3n4/2B5/1Q3N2/5PPP/4R1K1 w - - 0 1",
      // a crowd of queens before defended pawns: most captures are deferred
      "rnbqkbnr/8/pppppppp/8/QQQQQQQQ/8/8/4K3 w - - 0 1",
  };
  for (const char* f : extra) out.push_back({f, false});
  return out;
}

// Full-node picker over one position (not in check) with the given hash move
// and killers: every generated move exactly once, in the phases' order.
void check_full_node(Position& pos, u32 hash, u16 k1, u16 k2, const std::string& where) {
  SCOPED_TRACE(where);
  std::vector<Move> gen = generated_moves(pos);
  std::set<u32> expected;
  for (Move m : gen) expected.insert(m & 0x7fff);
  // The picker takes the killers from the current ply state, not as arguments, so they must be in
  // place before picking starts.
  pos.cur->killer1 = k1;
  pos.cur->killer2 = k2;
  Picker p;
  start_picker(p, PickFull, hash);
  std::vector<Picked> got = pick_all(pos, p);
  std::set<u32> seen;
  for (const Picked& x : got)
    ASSERT_TRUE(seen.insert(x.move & 0x7fff).second)
        << "twice: " << text(x.move) << " phase " << x.phase << " hash " << text(hash) << " k1 "
        << text(k1) << " k2 " << text(k2);
  for (u32 m : expected)
    EXPECT_TRUE(seen.count(m)) << "missing " << text(m) << " hash " << text(hash) << " k1 "
                               << text(k1) << " k2 " << text(k2);
  // With no duplicates and nothing missing, equal sizes also prove that no extra move slipped in,
  // such as a random hash move or killer that the position does not allow.
  EXPECT_EQ(seen.size(), expected.size());
  EXPECT_LE(p.phase, 7);

  // Phase 1 is demanded just for a hash move that the generator also produces; a made-up one must
  // not appear.
  const bool hash_ok = hash && expected.count(hash & 0x7fff);
  if (hash_ok) {
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].move & 0x7fff, hash & 0x7fff);
    EXPECT_EQ(got[0].phase, 1);
  }
  int last_phase = 0;
  // Starting at the largest value lets the first move of each list pass the descending check.
  u32 last_capture = ~0u, last_ordinary = ~0u;
  for (size_t i = 0; i < got.size(); ++i) {
    const Picked& x = got[i];
    EXPECT_GE(x.phase, last_phase);
    last_phase = x.phase;
    const u32 id = x.move & 0x7fff;
    // Castling is excluded because in Chess960 its target square can hold the king's own rook. En
    // passant is added by kind because its target square is empty.
    const bool capture_slot =
        (pos.board[move_to(x.move)] != Empty && move_kind(x.move) != KindCastle) ||
        move_kind(x.move) == KindEnPassant;
    switch (x.phase) {
      case 1:
        EXPECT_EQ(i, 0u);
        break;
      case 2:  // good captures, largest entry first
        EXPECT_LE(x.move, last_capture);
        last_capture = x.move;
        // An entry with a bit of 0x30 set in its upper half counts as good without the exchange
        // test; the others must pass see_ok. Phase 6 holds the opposite case: both bits clear and
        // see_ok false.
        EXPECT_TRUE(((x.move >> 16) & 0x30) || see_ok(pos, x.move));
        break;
      case 3:
        // The mask drops the check mark, which a stored killer may carry.
        EXPECT_EQ(id, k1 & 0x7fffu);
        EXPECT_FALSE(capture_slot);
        break;
      case 4:
        EXPECT_EQ(id, k2 & 0x7fffu);
        EXPECT_FALSE(capture_slot);
        break;
      case 5:
        // Whole entries are compared, so the ordering value decides first and the move bits break
        // ties.
        EXPECT_LE(x.move, last_ordinary);
        last_ordinary = x.move;
        EXPECT_NE(id, hash & 0x7fff);
        EXPECT_NE(id, k1 & 0x7fffu);
        EXPECT_NE(id, k2 & 0x7fffu);
        break;
      case 6:  // deferred: a cheaper victim that fails the exchange test
        EXPECT_EQ((x.move >> 16) & 0x30, 0u);
        EXPECT_FALSE(see_ok(pos, x.move));
        break;
      default:
        ADD_FAILURE() << "phase " << x.phase;
    }
  }
}

}  // namespace

TEST(Picker, FullNodeReturnsEveryMoveOnceInPhaseOrder) {
  int positions = 0;
  for (auto& [fen, is960] : varied_fens()) {
    FenBoard b(fen, is960);
    // The running count feeds both seeds, so positions get different choices while a rerun repeats
    // them exactly.
    u64 x = 0x1234567 + positions;
    random_walk(b, 8, positions * 7 + 1, [&](Position& pos) {
      // Positions in check are left out, as check_full_node expects.
      if (in_check(pos)) return;
      ++positions;
      std::vector<Move> gen = generated_moves(pos);
      // Killers are quiet moves of some position of this ply: kind 0 or 1,
      // here possibly captures or not moves at all. Hash moves may be anything.
      std::vector<Move> quiet, captures, plain_captures;
      for (Move m : gen) {
        const bool capture = pos.board[move_to(m)] != Empty && move_kind(m) != KindCastle;
        if (capture || move_kind(m) == KindEnPassant || is_promotion(m)) {
          captures.push_back(m);
          // Promotions and en passant stay out of this list because it supplies killers, which
          // here have kind 0 or 1.
          if (move_kind(m) == KindNormal) plain_captures.push_back(m);
        } else {
          quiet.push_back(m);
        }
      }
      auto any = [&](const std::vector<Move>& v) -> u32 {
        // An empty list gives 0, meaning no move; otherwise the ordering value is cut off and the
        // check mark kept.
        return v.empty() ? 0 : v[next_random(x) % v.size()] & 0xffff;
      };
      // 0x9fff clears bits 13 and 14, which limits the kind to 0 or 1 but leaves squares and check
      // mark random.
      auto noise_killer = [&]() { return u16(next_random(x) & 0x9fff); };
      check_full_node(pos, 0, 0, 0, fen);
      check_full_node(pos, any(quiet), u16(any(quiet)), u16(any(quiet)), fen + " quiet");
      check_full_node(pos, any(captures), u16(any(plain_captures)), u16(any(quiet)),
                      fen + " capture");
      check_full_node(pos, any(gen), u16(any(quiet)), u16(any(plain_captures)), fen + " any");
      check_full_node(pos, u32(next_random(x) & 0x7fff), noise_killer(), noise_killer(),
                      fen + " noise");
      u32 same = any(quiet);
      check_full_node(pos, same, u16(same), u16(same), fen + " all equal");
      // Killers that differ just in the check mark are the same move and must come out once.
      check_full_node(pos, 0, u16(same), u16(same | CheckFlag), fen + " equal killers");
    });
  }
  // Guards against the check filter or the data files leaving too little tested.
  EXPECT_GT(positions, 150);
}

TEST(Picker, HashCaptureComesFirstAndOnce) {
  FenBoard b("4r1k1/1q3ppp/8/3n4/2B5/1Q3N2/5PPP/4R1K1 w - - 0 1");
  Move hash = move_from_text(b.pos, "c4d5");
  Picker p;
  start_picker(p, PickFull, hash);
  std::vector<Picked> got = pick_all(b.pos, p);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].move & 0x7fff, hash);
  EXPECT_EQ(std::count_if(got.begin(), got.end(),
                          [&](const Picked& x) { return same_move(x.move, hash); }),
            1);
}

TEST(Picker, KillerOnAnOccupiedSquareIsNotAKiller) {
  // The killer b3d5 is a capture here: it comes from the capture list.
  FenBoard b("4r1k1/1q3ppp/8/3n4/2B5/1Q3N2/5PPP/4R1K1 w - - 0 1");
  Move capture = move_from_text(b.pos, "b3d5"), quiet = move_from_text(b.pos, "h2h3");
  // Killers are 16 bits wide, so the ordering value is not stored.
  b.pos.cur->killer1 = u16(capture);
  b.pos.cur->killer2 = u16(quiet);
  Picker p;
  start_picker(p, PickFull, 0);
  std::vector<Picked> got = pick_all(b.pos, p);
  for (const Picked& x : got) {
    if (same_move(x.move, capture)) {
      // Phases 2 and 6 are the capture phases; phase 3 would mean it had been accepted as killer
      // 1.
      EXPECT_TRUE(x.phase == 2 || x.phase == 6);
    }
    if (same_move(x.move, quiet)) {
      EXPECT_EQ(x.phase, 4);
    }
  }
  // Killer 2 comes straight after the captures.
  auto it = std::find_if(got.begin(), got.end(), [](const Picked& x) { return x.phase > 2; });
  ASSERT_NE(it, got.end());
  EXPECT_TRUE(same_move(it->move, quiet));
}

TEST(Picker, CapturesAndChecksWithATargetMask) {
  int positions = 0;
  for (auto& [fen, is960] : varied_fens()) {
    FenBoard b(fen, is960);
    random_walk(b, 6, positions + 77, [&](Position& pos) {
      if (in_check(pos)) return;
      ++positions;
      const int them = pos.white_to_move ? BlackAll : WhiteAll;
      const int pawn = pos.white_to_move ? BP : WP;
      // Runs once with every enemy piece as target and once without the pawns, so that pawn
      // captures fall outside the mask.
      for (Bitboard mask : {pos.bitboards[them], pos.bitboards[them] & ~pos.bitboards[pawn]}) {
        std::vector<Move> gen = generated_moves(pos);
        // The hash move is an arbitrary generated one and may lie outside the mask.
        Move hash = gen.empty() ? 0 : gen[positions % gen.size()] & 0x7fff;
        Picker p;
        start_picker(p, PickCapturesChecks, hash, mask);
        std::vector<Picked> got = pick_all(pos, p);
        std::set<u32> seen;
        int last_phase = 0;
        for (size_t i = 0; i < got.size(); ++i) {
          const Picked& x = got[i];
          ASSERT_TRUE(seen.insert(x.move & 0x7fff).second) << fen << " twice " << x.move;
          EXPECT_GE(x.phase, last_phase);
          last_phase = x.phase;
          if (i == 0 && x.phase == 8) {
            EXPECT_EQ(x.move, hash);
          } else if (x.phase == 9) {
            // Captures of the targets (promotions by push are in the capture list too).
            const int to = move_to(x.move);
            EXPECT_TRUE((mask & SetMask[to]) || move_kind(x.move) == 3 || is_promotion(x.move));
          } else {
            EXPECT_EQ(x.phase, 10);
            EXPECT_TRUE(gives_check(pos, x.move)) << fen << " " << x.move;
            // A checking move onto a target square belongs to the capture phase; here it would be
            // a repeat.
            EXPECT_FALSE(mask & SetMask[move_to(x.move)]);
          }
        }
        EXPECT_EQ(p.phase, 10);
      }
    });
  }
  EXPECT_GT(positions, 100);
}

TEST(Picker, GainMovesComeAfterCapturesAndChecks) {
  FenBoard b("rnbqkbnr/ppp2ppp/3p4/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3");
  Position& pos = b.pos;
  // The gain table is shared between tests, so it is cleared before and after use.
  ClearGains();
  const Move ng5 = make_move(F3, G5), bb5 = make_move(F1, B5), d4 = make_move(D2, D4),
             ke2 = make_move(E1, E2);
  // Masking with 4095 keeps the two squares and drops the kind, which gives the table index.
  gain_at(0, WN, ng5 & 4095) = 50;
  gain_at(0, WBL, bb5 & 4095) = 40;  // also a quiet check
  gain_at(0, WP, d4 & 4095) = 30;
  gain_at(0, WK, ke2 & 4095) = 20;
  Picker p;
  // The last argument is the lowest gain wanted: 50, 40 and 30 reach 25, while the king move with
  // 20 is left out.
  start_picker(p, PickCapturesChecksGains, 0, 0, 25);
  std::vector<Picked> got = pick_all(pos, p);
  std::vector<Move> gains;
  int last_phase = 0;
  bool saw_check = false;
  for (const Picked& x : got) {
    EXPECT_GE(x.phase, last_phase);
    last_phase = x.phase;
    if (x.phase == 14) {
      EXPECT_NE(pos.board[move_to(x.move)], Empty);
    }
    if (x.phase == 15) {
      EXPECT_TRUE(gives_check(pos, x.move));
      // Remembers that b5 turned up as a check, so the phase is known to have run.
      saw_check |= same_move(x.move, bb5);
    }
    if (x.phase == 16) gains.push_back(x.move);
  }
  EXPECT_TRUE(saw_check);
  ASSERT_EQ(gains.size(), 3u);
  EXPECT_EQ(gains[0], ng5 | (50u << 16));
  // The bishop move is returned a second time here: unlike in a full node, a check that also has a
  // gain appears in both phases.
  EXPECT_EQ(gains[1], bb5 | (40u << 16));
  EXPECT_EQ(gains[2], d4 | (30u << 16));
  ClearGains();
}

TEST(Picker, PreparedListIsReturnedAsItStands) {
  FenBoard b("4k3/8/8/8/8/8/3q4/4K3 w - - 0 1");
  Picker p;
  start_picker(p, PickPrepared, 0);
  // The picker is not told where the list ends; the returned pointer just lets the test copy the
  // list for comparison.
  Move* end = gen_evasions(b.pos, p.moves, ~0ULL);
  std::vector<Move> list(p.moves, end);
  std::vector<Picked> got = pick_all(b.pos, p);
  ASSERT_EQ(got.size(), list.size());
  // Full values are compared, so neither order nor upper bits may change.
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(got[i].move, list[i]);
  Picker q;
  // Started directly in phase 17, the picker has nothing to give and returns 0 at once.
  start_picker(q, 17, 0);
  EXPECT_EQ(next_move_white(b.pos, q), 0u);
}

TEST(SortOrdinary, DropsHashAndKillersAndSortsStably) {
  // k2 carries bit 15, yet it must remove 0x0333 entries, so matching ignores that bit.
  const u32 hash = 0x0111, k1 = 0x0222, k2 = 0x8333;  // a killer may carry the check mark
  struct Row {
    std::vector<u32> in, out;
  } rows[] = {
      {{}, {}},
      {{0x00050111}, {}},
      {{0x00010444, 0x00030555, 0x00020666}, {0x00030555, 0x00020666, 0x00010444}},
      // The three moves go wherever they stand; the check mark ranks a move above its twin.
      {{0x00070222, 0x00058444, 0x00050444, 0x00090111, 0x00050555, 0x00020333, 0x00010333},
       {0x00058444, 0x00050555, 0x00050444}},
      {{0x00010444, 0x00010444, 0x00010222}, {0x00010444, 0x00010444}},
      {{0x00040333, 0x00040111, 0x00040222}, {}},
  };
  for (const Row& r : rows) {
    std::vector<u32> list = r.in;
    // The slot after the moves is the terminating zero; the value behind it reveals a write past
    // the end.
    list.push_back(0);
    list.push_back(0xdeadbeef);  // past the end: untouched
    sort_ordinary(list.data(), list.data() + r.in.size(), hash, k1, k2);
    std::vector<u32> expect = r.out;
    // Freed slots must be zero up to the terminator: seven moves with three survivors leave five
    // zeros before the guard value.
    expect.resize(r.in.size() + 1, 0);
    expect.push_back(0xdeadbeef);
    EXPECT_EQ(list, expect);
  }
}
