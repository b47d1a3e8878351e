// The probe record built from positions: byte layout, folding, fused pawn
// pairs and the order in which pairs are split when no table has them fused.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "tablebase/tb_support.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

struct RecordCase {
  const char* fen;
  std::vector<int> codes;
  std::vector<int> squares;
  int white_king, black_king, white_to_move, any_pawn, ep;
};

// Expected bytes 0..15 of a record.
std::string expected_hex(const RecordCase& c) {
  ProbeRecord r{};
  for (size_t i = 0; i < c.codes.size(); i++) {
    r.code[i] = u8(c.codes[i]);
    r.square[i] = u8(c.squares[i]);
  }
  r.white_king = u8(c.white_king);
  r.black_king = u8(c.black_king);
  r.white_to_move = u8(c.white_to_move);
  r.any_pawn = u8(c.any_pawn);
  r.ep_square = u8(c.ep);
  r.count = u8(c.codes.size());
  return hex(r);
}

class ProbeRecordTest : public TablebaseTest {};

}  // namespace

TEST(ProbeRecordLayout, SixteenBytesAtTheAgreedOffsets) {
  EXPECT_EQ(sizeof(ProbeRecord), 16u);
  EXPECT_EQ(offsetof(ProbeRecord, code), 0u);
  EXPECT_EQ(offsetof(ProbeRecord, square), 4u);
  EXPECT_EQ(offsetof(ProbeRecord, white_king), 8u);
  EXPECT_EQ(offsetof(ProbeRecord, black_king), 9u);
  EXPECT_EQ(offsetof(ProbeRecord, white_to_move), 10u);
  EXPECT_EQ(offsetof(ProbeRecord, any_pawn), 11u);
  EXPECT_EQ(offsetof(ProbeRecord, ep_square), 12u);
  EXPECT_EQ(offsetof(ProbeRecord, count), 13u);
  EXPECT_EQ(offsetof(ProbeRecord, nodes), 14u);
}

TEST_F(ProbeRecordTest, BytesBuiltFromPositions) {
  load_wdl("");
  const RecordCase cases[] = {
      // kings alone
      {"8/8/8/8/8/8/8/K6k w - - 0 1", {}, {}, A1, H1, 1, 0, 0},
      // rook and a pawn pair against the king: two men, the pair fused on e4
      {"4k3/8/8/4p3/4P3/8/8/R3K3 b - - 0 1", {WR, 8}, {A1, E4}, E1, E8, 0, 1, 0},
      // dark-square bishops take the light-square codes
      {"4k3/8/8/8/8/8/8/2B1K1b1 w - - 0 1", {WBL, BBL}, {C1, G1}, E1, E8, 1, 0, 0},
      {"4k3/8/8/8/8/8/8/3BK1b1 w - - 0 1", {WBL, BBL}, {D1, G1}, E1, E8, 1, 0, 0},
      // a run of three pairs: the middle one is listed as two pawns
      {"4k3/8/8/ppp5/PPP5/8/8/4K3 w - - 0 1", {WP, BP, 8, 8}, {B4, B5, A4, C4}, E1, E8, 1, 1, 0},
      // a run of two pairs: only the first stays fused
      {"4k3/8/8/1pp5/1PP5/8/8/4K3 b - - 0 1", {WP, BP, 8}, {C4, C5, B4}, E1, E8, 0, 1, 0},
      // pairs on the h-file and the a-file of the next rank are not neighbours
      {"4k3/8/p7/P6p/7P/8/8/4K3 w - - 0 1", {8, 8}, {H4, A5}, E1, E8, 1, 1, 0},
      // en passant, either side to move
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {BP, WP}, {D5, E5}, E1, E8, 1, 1, D6},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", {WP, BP}, {D4, E4}, E1, E8, 0, 1, D3},
      // four men in square order
      {"q3k3/8/8/8/8/8/8/RN2K1n1 w - - 0 1", {WR, WN, BN, BQ}, {A1, B1, G1, A8}, E1, E8, 1, 0, 0},
  };
  for (const RecordCase& c : cases) {
    ProbeRecord r;
    ASSERT_TRUE(build_probe_record(set(c.fen), ProbeKind::Wdl, r)) << c.fen;
    EXPECT_EQ(hex(r), expected_hex(c)) << c.fen;
  }
}

TEST_F(ProbeRecordTest, MoreThanFourMenIsNoRecord) {
  load_wdl("");
  const char* fens[] = {
      "4k3/8/8/8/8/8/P7/RNBQK3 w - - 0 1",     // five single men
      "4k3/8/8/p7/P7/8/8/RNBQK3 w - - 0 1",    // four single men and a pair
      "4k3/8/8/ppp5/PPP5/8/8/R3K3 w - - 0 1",  // a split pair costs two
  };
  for (const char* fen : fens) {
    ProbeRecord r;
    EXPECT_FALSE(build_probe_record(set(fen), ProbeKind::Wdl, r)) << fen;
    EXPECT_TRUE(fake_has_log().empty()) << "the library was asked about " << fen;
  }
}

TEST_F(ProbeRecordTest, PairsAreSplitOneByOneWhenNoTableHasThemFused) {
  load_wdl("fused no\n");
  ProbeRecord r;
  ASSERT_TRUE(build_probe_record(set("4k3/8/8/p1p5/P1P5/8/8/4K3 w - - 0 1"), ProbeKind::Wdl, r));
  const std::vector<std::string> log = fake_has_log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], expected_hex({"", {8, 8}, {A4, C4}, E1, E8, 1, 1, 0}));
  EXPECT_EQ(log[1], expected_hex({"", {WP, 8, BP}, {A4, C4, A5}, E1, E8, 1, 1, 0}));
  EXPECT_EQ(log[2], expected_hex({"", {WP, WP, BP, BP}, {A4, C4, A5, C5}, E1, E8, 1, 1, 0}));
  EXPECT_EQ(hex(r), log[2]);
}

TEST_F(ProbeRecordTest, AFusedTableIsAskedOnce) {
  load_wdl("");
  ProbeRecord r;
  ASSERT_TRUE(build_probe_record(set("4k3/8/8/p1p5/P1P5/8/8/4K3 w - - 0 1"), ProbeKind::Wdl, r));
  EXPECT_EQ(fake_has_log().size(), 1u);
}

TEST_F(ProbeRecordTest, NoSplitBeyondFourMen) {
  load_wdl("fused no\n");
  ProbeRecord r;
  // three single men and a pair: the pair cannot be split
  EXPECT_FALSE(build_probe_record(set("4k3/8/8/p7/P7/8/8/RN2K1n1 w - - 0 1"), ProbeKind::Wdl, r));
  EXPECT_EQ(fake_has_log().size(), 1u);
}

TEST_F(ProbeRecordTest, EachKindAsksItsOwnTable) {
  // wdl bases loaded, no omni bases registered: only kings alone have an omni table
  load_wdl("");
  ProbeRecord r;
  EXPECT_TRUE(build_probe_record(set("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"), ProbeKind::Wdl, r));
  EXPECT_FALSE(build_probe_record(set("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"), ProbeKind::Omni, r));
  EXPECT_TRUE(build_probe_record(set("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), ProbeKind::Omni, r));
}
