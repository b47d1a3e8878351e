/*
 * Gives the board tests ready positions, move lists and data lines. new_board builds the shared
 * tables first, set_position then fills the board through the engine's own position command, and
 * the move helpers work on that board and leave it as they found it.
 */
#include "board/board_support.h"

#include <fstream>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/tables.h"
#include "eval/eval_tables.h"
#include "memory/slab.h"

namespace vornath::testing {

void init_board_tables() {
  static bool done = false;
  if (done) return;
  init_slab(SlabMegabytes);
  init_eval_tables();
  init_capture_order();
  done = true;
}

TestBoard::TestBoard() : states(StackSize) {
  pos.stack = states.data();
  // One record stays free below the current one.
  pos.cur = pos.stack + 1;
}

std::unique_ptr<TestBoard> new_board() {
  init_board_tables();
  return std::make_unique<TestBoard>();
}

bool set_position(TestBoard& b, const std::string& fen, bool chess960) {
  // A global, so the mode lasts until the next call sets it.
  Chess960 = chess960;
  const std::string command = fen.empty() ? "startpos" : "fen " + fen;
  position_command(b.pos, command.c_str());
  return PositionValid;
}

std::vector<Move> generated_moves(Position& pos) {
  Move list[MoveListSize];
  const PlyState* st = pos.cur;
  const bool check = pos.white_to_move ? st->white_checkers : st->black_checkers;
  // gen_captures returns the end of its list and gen_ordinary goes on writing from there.
  const Move* end =
      check ? gen_evasions(pos, list, ~0ULL) : gen_ordinary(pos, gen_captures(pos, list, ~0ULL));
  return std::vector<Move>(list, const_cast<Move*>(end));
}

std::vector<Move> legal_moves(Position& pos) {
  std::vector<Move> legal;
  for (Move m : generated_moves(pos)) {
    // Read before make, which passes the turn; the king to test is the mover's.
    const bool white = pos.white_to_move;
    make(pos, m);
    const bool attacked = white ? king_attacked<true>(pos) : king_attacked<false>(pos);
    unmake(pos, m);
    if (!attacked) legal.push_back(m);
  }
  return legal;
}

std::string text(Move m) {
  char buffer[8];
  return move_to_text(m, buffer);
}

Move find_move(Position& pos, const std::string& t) {
  // These moves are not tested for leaving the king attacked, so an illegal move can be found too.
  for (Move m : generated_moves(pos))
    if (text(m) == t) return m;
  return 0;
}

std::vector<std::string> data_lines(const std::string& name) {
  std::ifstream in(std::string(VORNATH_TEST_DATA) + "/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace vornath::testing
