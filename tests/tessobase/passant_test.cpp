// Tables with pawns under en passant. A double push that lets the opponent
// take en passant leads to a position worth the best of its moves, the
// capture included; the library answers such a position the same way. The
// fixture holds KPKP positions with such a push and the positions the pushes
// make, valued by Stockfish at depth 50 or more (a win's distance is not in
// the distance probe's answer, so only the tables' own entries show it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/format.h"
#include "core/table.h"
#include "core/writer.h"
#include "gen/rules.h"
#include "gen/verify.h"
#include "tessobase/lib_support.h"
#include "tessobase/tables_fixture.h"

namespace tesso {
namespace {

using namespace tesso::testing;

// KPKP and what it leads to, shared by the tests here.
const std::string& kpkp_tables() {
  static const std::string dir = generated_tables({"KPKP"}, "passant", 4);
  return dir;
}

struct Case {
  std::string fen;
  int wdl;    // for the side to move
  int moves;  // Stockfish's mate in n (win) or mated in n (loss); 0 for a draw
};

// Lines "FEN; draw" or "FEN; mate N" (negative: the side to move is mated), then the depth.
std::vector<Case> fixture() {
  std::ifstream in(std::string(TESSO_TEST_FIXTURES) + "/passant_positions.txt");
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t cut = line.find(';');
    std::istringstream value(line.substr(cut + 1));
    std::string word;
    int n = 0;
    value >> word;
    if (word == "mate") value >> n;
    cases.push_back({line.substr(0, cut), n > 0 ? 1 : n < 0 ? -1 : 0, n < 0 ? -n : n});
  }
  return cases;
}

// The stored distance of a position without an en-passant square.
Score stored(const std::string& dir, const std::string& fen) {
  Placement p;
  EXPECT_TRUE(locate(men_of_fen(fen), p)) << fen;
  Table t;
  std::string error;
  EXPECT_TRUE(
      open_table(dir + "/" + table_file_name(p.ending.name, p.side, TableKind::Distance), t, error))
      << error;
  static BlockCache* cache = create_block_cache(1 << 20);
  Score s{9, 0};
  EXPECT_TRUE(probe(t, p.index, *cache, s)) << fen;
  close_table(t);
  return s;
}

TEST(TessoPassant, FixtureHasBothKinds) {
  const std::vector<Case> cases = fixture();
  ASSERT_FALSE(cases.empty());
  int with_square = 0;
  for (const Case& c : cases) with_square += record_of(c.fen).ep_square != 0;
  EXPECT_GT(with_square, 0);
  EXPECT_LT(with_square, int(cases.size()));
}

// Positions without an en-passant square against the table itself (moves to
// mate included); with one, through the library's wdl and distance probes.
// One test for the whole fixture: each would wait for the same tables.
TEST(TessoPassant, AgreesWithStockfish) {
  const std::string& dir = kpkp_tables();
  Lib& l = fresh_lib();
  ASSERT_GT(l.load_wdl(dir.c_str()), 0);
  ASSERT_GT(l.register_omni(dir.c_str()), 0);
  for (const Case& c : fixture()) {
    SCOPED_TRACE(c.fen);
    if (record_of(c.fen).ep_square == 0) {
      const Score s = stored(dir, c.fen);
      EXPECT_EQ(s.wdl, c.wdl);
      EXPECT_EQ(s.moves, c.moves);
      continue;
    }
    const Answer wdl = wdl_of(c.fen), omni = omni_of(c.fen);
    ASSERT_TRUE(wdl.ok && omni.ok);
    EXPECT_EQ(wdl.value, c.wdl);
    EXPECT_EQ(omni.value, c.wdl > 0 ? OmniWin : c.wdl == 0 ? OmniDraw : OmniMated + c.moves);
  }
}

// An en-passant capture empties two squares: the capturer's and the
// pushed pawn's. Taking c4xb3 after b2-b4 opens the fourth rank, or the
// diagonal through b4, to the capturer's king: such a capture is illegal
// (once the generator thought it legal, and KQPKP and KRPKP held wrong
// distances).
TEST(TessoPassant, ACaptureThatOpensALineToTheKingIsIllegal) {
  gen::init_rules();
  struct Line {
    const char* ending;  // a line piece, the pushed pawn, the capturer
    int piece, king;     // squares of the line piece and the capturer's king
    bool opens;
  };
  constexpr int a4 = 24, a5 = 32, b3 = 17, b4 = 25, c3 = 18, c4 = 26, h4 = 31, h5 = 39;
  for (const Line& c :
       {Line{"KRPKP", a4, h4, true}, Line{"KRPKP", a4, h5, false}, Line{"KQPKP", a4, h4, true},
        Line{"KBPKP", a5, c3, true}, Line{"KBPKP", a5, h5, false}}) {
    Ending e;
    ASSERT_TRUE(parse_ending(c.ending, e));
    FramePosition p{};
    p.white_king = 0;  // a1
    p.black_king = c.king;
    p.square[0] = c.piece;
    p.square[1] = b4;
    p.square[2] = c4;
    p.white_to_move = false;
    gen::FrameBoard b;
    ASSERT_TRUE(gen::set_board(e, p, b));
    gen::FrameBoard after;
    gen::play(b, gen::FrameMove{4, b3, 3, 0}, after);
    EXPECT_FALSE(after.occupied & (1ULL << b4)) << c.ending;
    EXPECT_EQ(gen::attacked(after, c.king, true), c.opens) << c.ending << " king " << c.king;
  }
}

TEST(TessoPassant, KpkpVerifies) {
  Ending e;
  ASSERT_TRUE(parse_ending("KPKP", e));
  EXPECT_TRUE(gen::verify_ending(kpkp_tables(), e, 3, 2));
}

// The verifier knows en passant: a copy of KPKP where one position holds the
// value it has when a2-a4 cannot be taken en passant (a win; b4xa3 draws) is
// refused at that position.
TEST(TessoPassant, VerifierCatchesAValueThatIgnoresEnPassant) {
  namespace fs = std::filesystem;
  const char* const fen = "8/8/8/8/1p6/6k1/P7/K7 w - - 0 1";
  const std::string& source = kpkp_tables();
  ScratchDir dir;
  for (const auto& f : fs::directory_iterator(source))
    if (f.path().extension() == ".tsd" || f.path().extension() == ".tsw")
      fs::copy_file(f.path(), dir.path + "/" + f.path().filename().string());
  const Score after = stored(source, "8/8/8/8/Pp6/6k1/8/K7 b - - 0 1");
  ASSERT_EQ(after.wdl, -1);  // lost for Black but for the capture
  ASSERT_EQ(stored(source, fen).wdl, 0);
  Placement p;
  ASSERT_TRUE(locate(men_of_fen(fen), p));
  Ending e = p.ending;
  for (TableKind kind : {TableKind::Distance, TableKind::Wdl}) {
    const std::string path = dir.path + "/" + table_file_name(e.name, p.side, kind);
    Table t;
    std::string error;
    ASSERT_TRUE(open_table(path, t, error)) << error;
    std::vector<std::uint8_t> raw;
    ASSERT_TRUE(read_all(t, raw, error)) << error;
    const unsigned longest = t.longest;
    close_table(t);
    raw[p.index] = kind == TableKind::Wdl ? std::uint8_t(WdlWin)
                                          : std::uint8_t(DistancePlies + 2 * after.moves + 1);
    ASSERT_TRUE(write_table(path, e, p.side, kind, raw, longest, error)) << error;
  }
  bool ok = true;
  const std::string said = stdout_of([&] { ok = gen::verify_ending(dir.path, e, 1 << p.side, 2); });
  EXPECT_FALSE(ok);
  EXPECT_NE(said.find(std::string(fen).substr(0, 24)), std::string::npos) << said;
}

}  // namespace
}  // namespace tesso
