// Our 3-man tables entry by entry against Debian's Gaviota tables.
#include <gtest/gtest.h>

#include "core/format.h"
#include "core/table.h"
#include "support/gaviota_tables.h"
#include "tessobase/tables_fixture.h"

namespace tesso {
namespace {

// Gaviota's piece kind of a table-frame man.
unsigned char gaviota_kind(int kind) {
  switch (kind) {
    case Pawn:
      return tb_PAWN;
    case Knight:
      return tb_KNIGHT;
    case Bishop:
      return tb_BISHOP;
    case Rook:
      return tb_ROOK;
  }
  // Kings are entered by the caller, so the kind left over is the queen.
  return tb_QUEEN;
}

TEST(TessoGaviota, EveryThreeManEntryEqualsGaviotasDistance) {
  // Static, so the Gaviota tables are set up once and outlive every probe in this test.
  static vornath::testing::GaviotaTables gaviota("kqk.gtb.cp4", 0);
  ASSERT_TRUE(gaviota.ready) << "Gaviota 3-man tables not found under " << GAVIOTA_TABLES;
  const std::string dir = testing::generated_tables(testing::ThreeMen);
  unsigned kpk_longest = 0, ours_kpk_longest = 0;
  for (const std::string& name : testing::ThreeMen) {
    Ending e;
    ASSERT_TRUE(parse_ending(name, e));
    std::uint64_t compared = 0;
    for (int side = 0; side < 2; ++side) {
      Table t;
      std::string error;
      ASSERT_TRUE(
          open_table(dir + "/" + table_file_name(e.name, side, TableKind::Distance), t, error))
          << error;
      std::vector<std::uint8_t> raw;
      ASSERT_TRUE(read_all(t, raw, error)) << error;
      // The longest mate is taken before the table is closed and covers both sides to move.
      if (name == "KPK") ours_kpk_longest = std::max(ours_kpk_longest, t.longest);
      close_table(t);
      for (std::uint64_t i = 0; i < e.size; ++i) {
        // Entries without a value have nothing to compare and are left out of the count.
        if (raw[i] == DistanceNone) continue;
        FramePosition p;
        position_of(e, i, p);
        // Each colour's list starts with its king and ends with tb_NOSQUARE, and the piece lists
        // with tb_NOPIECE. Three slots hold the king, the one man and the end mark; the man goes
        // to the colour that owns it.
        unsigned ws[3] = {unsigned(p.white_king), tb_NOSQUARE, tb_NOSQUARE};
        unsigned bs[3] = {unsigned(p.black_king), tb_NOSQUARE, tb_NOSQUARE};
        unsigned char wp[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
        unsigned char bp[3] = {tb_KING, tb_NOPIECE, tb_NOPIECE};
        (e.white[0] ? ws : bs)[1] = unsigned(p.square[0]);
        (e.white[0] ? wp : bp)[1] = gaviota_kind(e.kind[0]);
        unsigned info = 0, plies = 0;
        const unsigned stm = side == 0 ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
        ASSERT_TRUE(tb_probe_hard(stm, tb_NOSQUARE, tb_NOCASTLE, ws, bs, wp, bp, &info, &plies))
            << name << " index " << i;
        Score ours;
        ASSERT_TRUE(decode(TableKind::Distance, raw[i], ours));
        // A draw has no distance, so only the outcome is compared.
        if (info == tb_DRAW) {
          ASSERT_EQ(ours.wdl, 0) << name << " side " << side << " index " << i;
          ++compared;
          continue;
        }
        ASSERT_TRUE(info == tb_WMATE || info == tb_BMATE) << name << " index " << i;
        // Gaviota names the winning colour, our score is seen from the side to move. A white mate
        // with Black to move gives true == false, so the mover loses and -1 is expected.
        const bool mover_wins = (info == tb_WMATE) == (side == 0);
        ASSERT_EQ(ours.wdl, mover_wins ? 1 : -1) << name << " side " << side << " index " << i;
        // A stored byte is the distance in plies on top of DistancePlies.
        ASSERT_EQ(raw[i] - DistancePlies, plies) << name << " side " << side << " index " << i;
        // The mover's win takes an odd number of plies, so 55 plies are (55 + 1) / 2 = 28 moves.
        if (name == "KPK" && mover_wins) kpk_longest = std::max(kpk_longest, (plies + 1) / 2);
        ++compared;
      }
    }
    // A table of nothing but empty entries would otherwise pass without a single comparison.
    EXPECT_GT(compared, 0u) << name;
  }
  // KPK's longest mate is Gaviota's.
  EXPECT_EQ(ours_kpk_longest, kpk_longest);
  // The fixed number keeps the two maxima from agreeing on a wrong value, such as 0 when KPK was
  // never compared.
  EXPECT_EQ(kpk_longest, 28u);
}

}  // namespace
}  // namespace tesso
