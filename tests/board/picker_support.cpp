/*
 * Sets up boards and move sequences for the ordering tests. A FenBoard owns its board, and
 * random_walk plays moves on it, handing each position to a callback before undoing the whole
 * line. The remaining helpers work on FEN text or read check information that compute_attacks has
 * to fill in first.
 */
#include "board/picker_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "board/make.h"
#include "board/movetext.h"

namespace vornath::testing {

// pos refers into the board just created, which works because board is declared first. A rejected
// FEN records a failure but does not stop the constructor.
FenBoard::FenBoard(const std::string& fen, bool chess960) : board(new_board()), pos(board->pos) {
  EXPECT_TRUE(set_position(*board, fen, chess960)) << "rejected: " << fen;
}

Move move_from_text(const Position& pos, const char* text) { return parse_move(pos, text); }

std::string mirror_fen(const std::string& fen) {
  std::istringstream in(fen);
  std::string board, side, castling, ep, rest;
  in >> board >> side >> castling >> ep;
  // The remainder keeps its leading space, so the return statement adds none before it.
  std::getline(in, rest);
  auto swap_case = [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isupper(u) ? char(std::tolower(u)) : char(std::toupper(u));
  };
  std::vector<std::string> ranks;
  std::stringstream ranks_in(board);
  for (std::string r; std::getline(ranks_in, r, '/');) ranks.push_back(r);
  std::string out;
  for (int i = int(ranks.size()) - 1; i >= 0; --i) {
    for (char c : ranks[i]) out += std::isalpha(static_cast<unsigned char>(c)) ? swap_case(c) : c;
    if (i) out += '/';
  }
  std::string rights = "-";
  if (castling != "-") {
    std::string white, black;
    // Swapping case also swaps owners, and White's letters go first: "Kq" becomes "Qk".
    for (char c : castling)
      (std::isupper(static_cast<unsigned char>(c)) ? black : white) += swap_case(c);
    rights = white + black;
  }
  // Ranks mirror around the middle: d6 becomes d3.
  if (ep != "-") ep[1] = char('1' + '8' - ep[1]);
  return out + " " + (side == "w" ? "b" : "w") + " " + rights + " " + ep + rest;
}

std::vector<std::pair<std::string, bool>> data_fens(const std::string& name) {
  std::vector<std::pair<std::string, bool>> out;
  for (const std::string& line : data_lines(name)) {
    size_t semi = line.find(';');
    // A line without a semicolon is taken whole as a standard position.
    bool chess960 = semi != std::string::npos && line.compare(semi, 3, ";1;") == 0;
    out.push_back({line.substr(0, semi), chess960});
  }
  return out;
}

bool in_check(const Position& pos) {
  return pos.white_to_move ? pos.cur->white_checkers != 0 : pos.cur->black_checkers != 0;
}

void random_walk(FenBoard& board, int plies, u64 seed,
                 const std::function<void(Position&)>& visit) {
  Position& pos = board.pos;
  std::vector<Move> made;
  // Adding 1 keeps seed 0 from giving a zero state, which the shifts below could never leave.
  u64 x = seed * 0x9E3779B97F4A7C15ULL + 1;
  visit(pos);
  for (int ply = 0; ply < plies; ++ply) {
    std::vector<Move> legal = legal_moves(pos);
    if (legal.empty()) break;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    Move m = legal[x % legal.size()];
    make(pos, m);
    // Needed before visit, since in_check reads the checkers computed here.
    compute_attacks(pos);
    made.push_back(m);
    visit(pos);
  }
  while (!made.empty()) {
    unmake(pos, made.back());
    made.pop_back();
  }
}

}  // namespace vornath::testing
