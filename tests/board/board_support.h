// Shared helpers of the board tests: tables built once, positions with their
// own state stack, FEN setup the way the position command does it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/position.h"

namespace vornath::testing {

// Builds the slab tables and the capture-order table once per process.
void init_board_tables();

// A Position with its own 2048-record state stack.
struct TestBoard {
  Position pos{};
  std::vector<PlyState> states;
  TestBoard();
};
std::unique_ptr<TestBoard> new_board();

// Runs the position command on "fen <fen>" (or "startpos" when fen is empty)
// with Chess960 mode set as given; returns PositionValid.
bool set_position(TestBoard& b, const std::string& fen, bool chess960 = false);

// Legal moves of the side to move: generated, made, checked, unmade.
std::vector<Move> legal_moves(Position& pos);
// The generator lists the search uses: evasions in check, else captures + ordinary.
std::vector<Move> generated_moves(Position& pos);

// Text of a move ("e2e4"), for messages.
std::string text(Move m);
// The move of the given text among the generated moves, 0 if none.
Move find_move(Position& pos, const std::string& text);

// Lines of tests/data/<name>, blank and '#' lines dropped.
std::vector<std::string> data_lines(const std::string& name);

}  // namespace vornath::testing
