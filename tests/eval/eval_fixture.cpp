#include "eval/eval_fixture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "board/fen.h"
#include "board/tables.h"
#include "eval/caches.h"
#include "eval/pawns.h"
#include "shell/hooks.h"

namespace vornath::testing {

void eval_tables_init() {
  static bool done = false;
  if (done) return;
  done = true;
  PopcntAvailable = __builtin_cpu_supports("popcnt");
  init_slab(4);
  init_king_shelter();
}

TestPosition::TestPosition() : stack(StackSize) {
  eval_tables_init();
  pos.stack = stack.data();
  pos.cur = stack.data() + 1;
}

bool TestPosition::set(const std::string& fen) {
  std::string text = fen;
  parse_fen(pos, text.c_str());
  pos.height = 0;
  return PositionValid;
}

std::string flip_fen(const std::string& fen) {
  std::istringstream in(fen);
  std::string board, side, castle, ep, rest;
  in >> board >> side >> castle >> ep;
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
  for (char ch : std::string("KQkq"))
    if (c.find(ch) != std::string::npos) ordered += ch;
  out += (ordered.empty() ? std::string("-") : ordered) + " ";
  if (ep == "-")
    out += "-";
  else
    out += std::string{ep[0], char('1' + ('8' - ep[1]))};
  return out + (rest.empty() ? std::string(" 0 1") : rest);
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
    bool counters = n == 6 && std::isdigit(u8(f[4][0])) && std::isdigit(u8(f[5][0]));
    fens.push_back(f[0] + " " + f[1] + " " + f[2] + " " + f[3] +
                   (counters ? " " + f[4] + " " + f[5] : std::string(" 0 1")));
  }
  return fens;
}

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
