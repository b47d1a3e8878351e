/*
 * Runs see_ok, a yes-or-no judgement of the exchange a move starts, over a table of positions with
 * known answers. Each row is played twice, once as written and once with the colours swapped and
 * the ranks flipped, and both runs must give the same answer. Each run builds its own board from
 * the FEN and turns the move text into a move on it, so no position carries over between rows.
 */
#include "board/see.h"

#include <gtest/gtest.h>

#include "board/picker_support.h"

using namespace vornath;
using namespace vornath::testing;

namespace {

// The expected value is true when the mover does not come out behind. A quiet move to an
// unattacked square gains nothing and still counts as true.
struct SeeCase {
  const char* name;
  const char* fen;
  // Square names as file and rank, such as "d1d5". The mirrored run also reads the fifth
  // character, which in a four-letter move is the terminator.
  const char* move;
  bool expected;
};

// Many rows form pairs that differ by one piece, so a changed answer points at the rule for that
// piece. With a rook behind on e1, e2e6 wins a pawn and trades rooks, which is true; without it a
// rook goes for a pawn, which is false. In the pin rows the defender may take back only if the
// capture square lies on its pin line.
const SeeCase Cases[] = {
    {"queen takes a pawn defended by a pawn", "4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", false},
    {"rook takes a bishop defended only by a bishop", "4k3/8/2b5/3b4/8/8/8/3RK3 w - - 0 1", "d1d5",
     false},
    {"knight to a square nobody attacks", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1c3", true},
    {"a pawn nearby that does not reach the square", "4k3/8/8/3p4/8/8/8/1N2K3 w - - 0 1", "b1c3",
     true},
    {"knight onto a pawn-guarded square", "4k3/8/8/8/3p4/8/8/1N2K3 w - - 0 1", "b1c3", false},
    {"rook takes an undefended pawn", "4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", true},
    {"bishop takes a pawn defended by a knight", "4k3/8/2n5/4p3/8/8/1B6/4K3 w - - 0 1", "b2e5",
     false},
    {"x-ray: the second rook backs the first", "4r1k1/8/4p3/8/8/8/4R3/4R1K1 w - - 0 1", "e2e6",
     true},
    {"no second rook: the exchange loses", "4r1k1/8/4p3/8/8/8/4R3/6K1 w - - 0 1", "e2e6", false},
    {"x-ray behind their rook: the queen joins their defence",
     "4q1k1/4r3/4p3/8/8/8/4R3/4R1K1 w - - 0 1", "e2e6", false},
    {"doubled rooks on both sides: the first capturer loses",
     "4r1k1/4r3/4p3/8/8/8/4R3/4R1K1 w - - 0 1", "e2e6", false},
    {"a queen off the line does not defend", "3qr1k1/8/4p3/8/8/8/4R3/4R1K1 w - - 0 1", "e2e6",
     true},
    {"a bishop pinned off the capture square is ignored", "3rk3/8/8/6b1/3N4/4B3/8/2K5 b - - 0 1",
     "d8d4", true},
    {"the same bishop unpinned takes back", "3rk3/8/8/8/3N4/4B3/8/2K5 b - - 0 1", "d8d4", false},
    {"pinned pawn does not defend off its line", "6k1/8/4p3/5n2/2B5/8/8/5QK1 w - - 0 1", "f1f5",
     true},
    {"the same pawn unpinned defends", "6k1/8/4p3/5n2/8/8/8/5QK1 w - - 0 1", "f1f5", false},
    {"moving the pinner frees the pinned knight", "8/8/8/Rn1k4/8/p7/8/R3K3 w - - 0 1", "a5a3",
     false},
    {"another rook takes while the knight stays pinned", "8/8/8/Rn1k4/8/p7/8/R3K3 w - - 0 1",
     "a1a3", true},
    {"a pinned rook defends squares on its pin line", "8/8/8/R2r2k1/2Q5/8/8/K7 w - - 0 1", "c4c5",
     false},
    {"a pinned rook does not defend off its pin line", "8/8/8/R2r2k1/2Q5/8/8/K7 w - - 0 1", "c4d4",
     true},
    {"queen takes a pawn defended only by the king", "6k1/5p2/8/8/8/8/8/5QK1 w - - 0 1", "f1f7",
     false},
    {"the king cannot take back when a rook backs the queen", "6k1/5p2/8/8/8/5Q2/8/5RK1 w - - 0 1",
     "f3f7", true},
    {"our king takes the last capturer back", "7k/3n4/8/4pK2/8/2B5/8/8 w - - 0 1", "c3e5", true},
    {"our king cannot take back against a second attacker", "7k/3n2b1/8/4pK2/8/2B5/8/8 w - - 0 1",
     "c3e5", false},
    {"their king takes last, ours is adjacent too", "8/8/4k3/R3p3/4K3/8/8/8 w - - 0 1", "a5e5",
     true},
    {"queen takes a rook defended by a bishop exits early", "4k3/8/5b2/8/3r4/8/8/3QK3 w - - 0 1",
     "d1d4", false},
    {"pawn takes a guarded knight", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", true},
    {"bishop takes a guarded bishop", "4k3/8/2p5/3b4/8/8/6B1/4K3 w - - 0 1", "g2d5", true},
    {"rook takes a knight guarded by a pawn", "4k3/8/2p5/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", false},
    {"en passant leaves the square to a defender", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6",
     true},
    {"quiet queen move into a knight fork square", "4k3/8/8/8/2n5/8/8/3QK3 w - - 0 1", "d1d2",
     false},
};

}  // namespace

TEST(SeeOk, CaseTableForBothColours) {
  for (const SeeCase& c : Cases) {
    // Adds the row's name to any failure in this pass of the loop, for both colours.
    SCOPED_TRACE(c.name);
    {
      // The inner block ends this board's life before the mirrored one is built.
      FenBoard b(c.fen);
      Move m = move_from_text(b.pos, c.move);
      // A zero move would make the verdict meaningless. A failed assertion leaves the whole test,
      // so later rows do not run.
      ASSERT_NE(m, 0u);
      EXPECT_EQ(see_ok(b.pos, m), c.expected) << c.fen << " " << c.move;
    }
    {
      // The black twin on the mirrored position.
      std::string fen = mirror_fen(c.fen);
      FenBoard b(fen);
      // Ranks flip and files stay: '1' + '8' - '2' is '7', so "d1d5" becomes "d8d4". The fifth
      // character is copied as it is.
      char text[8] = {c.move[0], char('1' + '8' - c.move[1]),
                      c.move[2], char('1' + '8' - c.move[3]),
                      c.move[4], 0};
      Move m = move_from_text(b.pos, text);
      ASSERT_NE(m, 0u);
      EXPECT_EQ(see_ok(b.pos, m), c.expected) << fen << " " << text;
    }
  }
}
