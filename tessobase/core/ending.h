// Endings, their names and the index of a position inside an ending's table.
//
// A table is laid out in its own frame: the side named first in the stem
// ("KQ" of "KQKR") is called white, whatever colour it has on the board; a
// position whose board colours are the other way round is mirrored top to
// bottom with colours and side to move swapped. Inside the frame the index is
// folded by symmetry: 8-fold (white king in the a1-d1-d4 triangle) without
// pawns, left-right (white king on files a-d) with pawns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tesso {

constexpr int MaxMen = 3;  // men besides the two kings: five-man tables at most

// Kinds of men in the table frame.
enum Kind : std::uint8_t { Pawn = 1, Knight = 2, Bishop = 3, Rook = 4, Queen = 5 };

struct Ending {
  char name[12];              // stem, e.g. "KQKR"
  int count;                  // men besides the kings
  std::uint8_t kind[MaxMen];  // stem order: the first side's men, then the second side's
  bool white[MaxMen];         // true: the man belongs to the stem's first side
  bool pawns;                 // any pawn: left-right folding only
  std::uint64_t size;         // entries in the table of one side to move
};

// Parses a stem such as "KRPKR" (men in any order on either side); the
// result is renamed to the canonical stem (stronger side first, men Q R B N P).
// False for anything else, or more than MaxMen men.
bool parse_ending(const std::string& text, Ending& out);

// Every ending with from..to men in total, kings counted (3..5).
std::vector<Ending> all_endings(int from_men, int to_men);

// Endings the table of e looks into: those a capture or a promotion leads to
// (the bare-kings ending excluded).
std::vector<Ending> successors(const Ending& e);

// A position in the table frame: squares of the white king, the black king
// and the men in the ending's order; `white_to_move` for the first side.
struct FramePosition {
  int white_king;
  int black_king;
  int square[MaxMen];
  bool white_to_move;
};

// Index of a frame position (symmetry folded here). Squares must be on the
// board and pawns on ranks 2..7; overlapping men are indexed all the same.
std::uint64_t index_of(const Ending& e, const FramePosition& p);

// The position an index stands for (folded form: the white king in its fold).
// The side to move is not part of the index and left untouched.
void position_of(const Ending& e, std::uint64_t index, FramePosition& p);

// A position given as the engine's board codes: 1..7 white pawn, knight,
// king, light bishop, dark bishop, rook, queen; 9..15 black. Squares 0 = a1
// .. 63 = h8. Kings are given apart, not among the men.
struct Men {
  int count;
  std::uint8_t code[MaxMen + 1];
  std::uint8_t square[MaxMen + 1];
  std::uint8_t white_king;
  std::uint8_t black_king;
  bool white_to_move;
};

// Where a position's value is kept.
struct Placement {
  Ending ending;
  int side;              // table to read: 0 = the stem's first side to move, 1 = the second
  bool colours_swapped;  // the stem's first side is black on the board
  std::uint64_t index;
};

// Finds the ending, side and index of a position. False when the men do not
// make an ending of 1..MaxMen men (bare kings, too many men, a bad code or
// square, a pawn on the first or last rank). The wdl and the distance read
// from the table are for the side to move on the board either way.
bool locate(const Men& men, Placement& out);

}  // namespace tesso
