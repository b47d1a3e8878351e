/*
 * Supplies evaluation tests with ready positions, FEN text and private caches. A test position
 * runs the one-time table set-up when it is constructed, then gets loaded from FEN. The random
 * walks build on this: they load a start, play legal moves with the board code and write the
 * result back as FEN. The private caches work by swapping global table pointers and masks, so they
 * affect all evaluation while one is alive.
 */
#include "eval/eval_fixture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "eval/caches.h"
#include "eval/eval_tables.h"
#include "eval/pawns.h"
#include "memory/slab.h"

namespace vornath::testing {

void eval_tables_init() {
  static bool done = false;
  if (done) return;
  done = true;
  PopcntAvailable = __builtin_cpu_supports("popcnt");
  init_slab(SlabMegabytes);
  init_eval_tables();
  init_king_shelter();
  setup_castling();  // standard castling masks, as the position command sets them
}

// The stack is sized before its address is taken, and must not be resized later because pos points
// into it. Starting at entry 1 keeps cur[-1] readable at the root.
TestPosition::TestPosition() : stack(StackSize) {
  eval_tables_init();
  pos.stack = stack.data();
  pos.cur = stack.data() + 1;
}

bool TestPosition::set(const std::string& fen) {
  std::string text = fen;
  parse_fen(pos, text.c_str());
  pos.height = 0;
  pos.key_count = 0;
  return PositionValid;
}

std::string flip_fen(const std::string& fen) {
  std::istringstream in(fen);
  std::string board, side, castle, ep, rest;
  in >> board >> side >> castle >> ep;
  // Keeps the leading space, so the counters can be appended unchanged.
  std::getline(in, rest);
  std::vector<std::string> rows;
  std::stringstream rs(board);
  for (std::string row; std::getline(rs, row, '/');) rows.push_back(row);
  std::reverse(rows.begin(), rows.end());
  std::string out;
  for (size_t i = 0; i < rows.size(); i++) {
    if (i) out += '/';
    for (char ch : rows[i])
      out += std::isupper(ch) ? char(std::tolower(ch)) : char(std::toupper(ch));
  }
  out += side == "w" ? " b " : " w ";
  std::string c;
  for (char ch : castle)
    c += ch == '-' ? '-' : std::isupper(ch) ? char(std::tolower(ch)) : char(std::toupper(ch));
  // keep the usual KQkq order
  std::string ordered;
  // Swapping case turns KQkq into kqKQ, and Kq into kQ, which this loop writes as Qk. A lone '-'
  // matches nothing and leaves the result empty.
  for (char ch : std::string("KQkq"))
    if (c.find(ch) != std::string::npos) ordered += ch;
  out += (ordered.empty() ? std::string("-") : ordered) + " ";
  // The file stays and the rank is mirrored: e3 gives '1' + 5, so e6.
  if (ep == "-")
    out += "-";
  else
    out += std::string{ep[0], char('1' + ('8' - ep[1]))};
  return out + (rest.empty() ? std::string(" 0 1") : rest);
}

std::string to_fen(const Position& pos) {
  // Indexed by piece code: black is white plus 8, and codes 4 and 5 both print as a bishop.
  static const char letters[] = ".PNKBBRQ.pnkbbrq";
  std::string out;
  for (int rank = 7; rank >= 0; rank--) {
    int empty = 0;
    for (int file = 0; file < 8; file++) {
      const int code = pos.board[8 * rank + file];
      if (!code) {
        empty++;
        continue;
      }
      if (empty) out += char('0' + empty), empty = 0;
      out += letters[code];
    }
    if (empty) out += char('0' + empty);
    if (rank) out += '/';
  }
  out += pos.white_to_move ? " w " : " b ";
  const int c = pos.cur->castling;
  std::string rights;
  if (c & 1) rights += 'K';
  if (c & 2) rights += 'Q';
  if (c & 4) rights += 'k';
  if (c & 8) rights += 'q';
  out += rights.empty() ? "-" : rights;
  // Square 0 means no en passant; 20 gives file 4 and rank index 2, so e3.
  const int ep = pos.cur->ep_square;
  out += ep ? std::string(" ") + char('a' + (ep & 7)) + char('1' + (ep >> 3)) : std::string(" -");
  return out + " " + std::to_string(pos.cur->reversible) + " 1";
}

// One xorshift state runs through all starts, so equal arguments repeat the same walks, but
// reordering the starts changes them. Invalid starts add no result.
std::vector<std::string> random_walks(const std::vector<std::string>& starts, int plies, u64 seed) {
  std::vector<std::string> out;
  TestPosition tp;
  for (const std::string& f : starts) {
    if (!tp.set(f)) continue;
    for (int ply = 0; ply < plies; ply++) {
      // Must run before move generation, since the checker sets read next come from it.
      compute_attacks(tp.pos);
      const bool in_check =
          tp.pos.white_to_move ? tp.pos.cur->white_checkers : tp.pos.cur->black_checkers;
      Move list[MoveListSize];
      Move* end = in_check ? gen_evasions(tp.pos, list, ~0ULL)
                           : gen_ordinary(tp.pos, gen_captures(tp.pos, list, ~0ULL));
      // try the moves from a random start until one is legal
      const int n = int(end - list);
      bool moved = false;
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      for (int i = 0; i < n && !moved; i++) {
        // Wraps round the list: with n = 5 and a start of 3 the order is 3, 4, 0, 1, 2.
        const Move m = list[(seed + i) % n];
        // Read before make, which passes the turn to the other side.
        const bool white = tp.pos.white_to_move;
        make(tp.pos, m);
        compute_attacks(tp.pos);
        const bool legal = white ? !(tp.pos.cur->black_attacks & square_bb(tp.pos.white_king))
                                 : !(tp.pos.cur->white_attacks & square_bb(tp.pos.black_king));
        if (legal)
          moved = true;
        else
          unmake(tp.pos, m);
      }
      // With no legal move the walk ends early, and the position reached is still recorded.
      if (!moved || tp.pos.key_count > 200) break;
    }
    out.push_back(to_fen(tp.pos));
  }
  return out;
}

std::vector<std::string> read_fens(const std::string& file) {
  std::vector<std::string> fens;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string f[6];
    int n = 0;
    while (n < 6 && ls >> f[n]) n++;
    if (n < 4) continue;
    // Fields five and six may be EPD operations instead of counters; unless both begin with a
    // digit, "0 1" is used.
    bool counters = n == 6 && std::isdigit(u8(f[4][0])) && std::isdigit(u8(f[5][0]));
    fens.push_back(f[0] + " " + f[1] + " " + f[2] + " " + f[3] +
                   (counters ? " " + f[4] + " " + f[5] : std::string(" 0 1")));
  }
  return fens;
}

// Each pawn entry takes four u64 words. Both entry counts must be powers of two, as count - 1
// serves as the index mask: 4096 gives 0xFFF.
PrivateCaches::PrivateCaches(int pawn_entries, int eval_entries)
    : pawns(size_t(pawn_entries) * 4), evals(size_t(eval_entries)) {
  saved_pawn = PawnHashTable;
  saved_pawn_mask = PawnHashMask;
  saved_eval = EvalHashTable;
  saved_eval_mask = EvalHashMask;
  PawnHashTable = pawns.data();
  PawnHashMask = u64(pawn_entries) - 1;
  EvalHashTable = evals.data();
  EvalHashMask = u64(eval_entries) - 1;
}

// Puts back what the constructor found, so nested instances must end in reverse order of creation.
PrivateCaches::~PrivateCaches() {
  PawnHashTable = saved_pawn;
  PawnHashMask = saved_pawn_mask;
  EvalHashTable = saved_eval;
  EvalHashMask = saved_eval_mask;
}

void PrivateCaches::clear() {
  std::fill(pawns.begin(), pawns.end(), 0);
  std::fill(evals.begin(), evals.end(), 0);
}

}  // namespace vornath::testing
