// Shared set-up for the evaluation tests: tables built once, a position with
// its own state stack, FEN colour flipping and private caches.
#pragma once

#include <string>
#include <vector>

#include "board/position.h"

namespace vornath::testing {

// Builds the slab, the material and piece-square tables and the shelter records once.
void eval_tables_init();

struct TestPosition {
  Position pos{};
  std::vector<PlyState> stack;
  TestPosition();
  // Sets the position; false when it is not valid.
  bool set(const std::string& fen);
};

// The same position with colours exchanged and the board turned top to bottom.
std::string flip_fen(const std::string& fen);

// FEN of the current position (counters: reversible and 1).
std::string to_fen(const Position& pos);

// Positions reached by `plies` pseudo-random legal moves from each start FEN.
std::vector<std::string> random_walks(const std::vector<std::string>& starts, int plies, u64 seed);

// Reads FENs (first four or six fields of each line) from a data file.
std::vector<std::string> read_fens(const std::string& file);

// Gives the evaluation its own pawn hash and evaluation cache while alive.
struct PrivateCaches {
  std::vector<u64> pawns, evals;
  void* saved_pawn;
  u64 saved_pawn_mask;
  u64* saved_eval;
  u64 saved_eval_mask;
  PrivateCaches(int pawn_entries = 1 << 12, int eval_entries = 1 << 14);
  ~PrivateCaches();
  void clear();
};

}  // namespace vornath::testing
