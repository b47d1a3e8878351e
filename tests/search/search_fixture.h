// A position prepared the way the search driver prepares the root: keys on the
// key history, the state stack re-based, the table generation stamped and the
// root evaluated. Node searches can then be called on it directly.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "memory/hash_tables.h"
#include "search/search.h"
#include "search/tt.h"
#include "shell/options.h"

namespace vornath::test {

// Tables, hash tables and the capture order, once per test binary.
void init_engine();

// Clears every learned table: transposition table, PV hash, pawn hash,
// evaluation cache, history and gains.
void clear_all_tables();

struct SearchBoard {
  Position pos{};
  std::vector<PlyState> stack = std::vector<PlyState>(StackSize);

  SearchBoard() { init_engine(); }
  SearchBoard(const SearchBoard&) = delete;

  // Sets up `fen`, plays the blank-separated `moves` and prepares the root.
  void set(const std::string& fen, const std::string& moves = "");

  bool white() const { return pos.white_to_move != 0; }
  bool in_check() const {
    return (white() ? pos.cur->white_checkers : pos.cur->black_checkers) != 0;
  }
  // The move a search left in the next record (best or cutoff move).
  Move next_move() const { return pos.cur[1].move; }

  int pv(int alpha, int beta, int depth) {
    return white() ? SearchPV<true>(pos, alpha, beta, depth, in_check())
                   : SearchPV<false>(pos, alpha, beta, depth, in_check());
  }
  // Iterative deepening 2, 4, ... depth with the full window.
  int deepen(int depth) {
    int v = 0;
    for (int d = 2; d <= depth; d += 2) v = pv(-ValueMate, ValueMate, d);
    return v;
  }
  int cut(int beta, int depth) {
    if (in_check())
      return white() ? SearchCUTCheck<true>(pos, beta, depth)
                     : SearchCUTCheck<false>(pos, beta, depth);
    return white() ? SearchCUT<true>(pos, beta, depth) : SearchCUT<false>(pos, beta, depth);
  }
  int all(int beta, int depth) {
    if (in_check())
      return white() ? SearchALLCheck<true>(pos, beta, depth)
                     : SearchALLCheck<false>(pos, beta, depth);
    return white() ? SearchALL<true>(pos, beta, depth) : SearchALL<false>(pos, beta, depth);
  }
  int low(int beta, int depth) {
    if (in_check())
      return white() ? SearchLowCheck<true>(pos, beta, depth)
                     : SearchLowCheck<false>(pos, beta, depth);
    return white() ? SearchLow<true>(pos, beta, depth) : SearchLow<false>(pos, beta, depth);
  }
  int quiesce(int beta, int qdepth = 0) {
    if (in_check())
      return white() ? QuiesceCheck<true>(pos, beta, qdepth)
                     : QuiesceCheck<false>(pos, beta, qdepth);
    return white() ? Quiesce<true>(pos, beta, qdepth) : Quiesce<false>(pos, beta, qdepth);
  }
  int quiesce_pv(int alpha, int beta, int qdepth = 1) {
    if (in_check())
      return white() ? QuiescePVCheck<true>(pos, alpha, beta, qdepth)
                     : QuiescePVCheck<false>(pos, alpha, beta, qdepth);
    return white() ? QuiescePV<true>(pos, alpha, beta, qdepth)
                   : QuiescePV<false>(pos, alpha, beta, qdepth);
  }
  int exclude(int beta, int depth, Move excluded) {
    if (in_check())
      return white() ? SearchExcludeCheck<true>(pos, beta, depth, excluded)
                     : SearchExcludeCheck<false>(pos, beta, depth, excluded);
    return white() ? SearchExclude<true>(pos, beta, depth, excluded)
                   : SearchExclude<false>(pos, beta, depth, excluded);
  }

  // Legal moves of the root (generated, made and tested).
  std::vector<Move> legal_moves();
  Move parse(const std::string& text) { return parse_move(pos, text.c_str()); }
};

// The transposition table as raw bytes, to compare before and after.
std::vector<unsigned char> table_snapshot();

std::string move_text(Move m);

// Test-case names from a `name` field: letters and digits, the rest '_'.
template <typename T>
std::string case_name(const ::testing::TestParamInfo<T>& info) {
  std::string s = info.param.name;
  for (char& ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

}  // namespace vornath::test
