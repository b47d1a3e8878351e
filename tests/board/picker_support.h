// Helpers of the ordering tests on top of the board tests' support: boards set
// from FEN text, mirrored positions and random lines of play.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board_support.h"

namespace vornath::testing {

// A board set to `fen` (the test fails when the position is rejected).
struct FenBoard {
  std::unique_ptr<TestBoard> board;
  Position& pos;
  explicit FenBoard(const std::string& fen, bool chess960 = false);
};

// Move from coordinate text ("e2e4", "e7e8q"), with the kind the position implies.
Move move_from_text(const Position& pos, const char* text);
// The same position with colours and ranks exchanged.
std::string mirror_fen(const std::string& fen);
// FENs of a data file (the part before the first ';') and their Chess960 marks.
std::vector<std::pair<std::string, bool>> data_fens(const std::string& name);
// Plays up to `plies` pseudo-random legal moves from the board's position and
// calls `visit` on the start and on every position reached; takes them back after.
void random_walk(FenBoard& board, int plies, u64 seed, const std::function<void(Position&)>& visit);
// True when the side to move is in check (attacks computed).
bool in_check(const Position& pos);

}  // namespace vornath::testing
