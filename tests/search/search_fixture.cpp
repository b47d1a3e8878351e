/*
 * Turns a FEN and an optional move list into a root that node searches can be called on, and finds
 * legal moves by playing each candidate and looking for check. A static flag in init_engine makes
 * repeated calls, from constructors and table clears, return at once. Records live in the board's
 * own stack, which set rebuilds after the moves are played. HashAge is shared by all boards, so
 * each set starts a new generation for them all.
 */
#include "search/search_fixture.h"

#include <sstream>

#include "eval/eval_tables.h"
#include "memory/slab.h"

namespace vornath::test {

void init_engine() {
  static bool done = false;
  if (done) return;
  done = true;
  PopcntAvailable = __builtin_cpu_supports("popcnt");
  init_hash_defaults();
  Hash = 8;
  PawnsHashOneEighth = 1;
  ResizeHash();
  ResizePawnHash();
  ResizePvHash(1);
  ResizeEvalHash(256);
  init_slab(SlabMegabytes);
  init_eval_tables();
  init_capture_order();
  init_king_shelter();
  ResizeWdlHash(1);
}

void clear_all_tables() {
  init_engine();
  ClearHash();
  ClearPvHash();
  ClearPawnHash();
  ClearEvalHash();
  ClearHistory();
  ClearGains();
}

void SearchBoard::set(const std::string& fen, const std::string& moves) {
  pos = Position{};
  std::fill(stack.begin(), stack.end(), PlyState{});
  pos.stack = stack.data();
  pos.cur = pos.stack + 1;
  parse_fen(pos, fen.c_str());
  ASSERT_TRUE(PositionValid) << fen;
  setup_castling();
  compute_attacks(pos);
  pos.key_count = 0;
  pos.key_history[0] = pos.cur->key;

  std::istringstream in(moves);
  std::string text;
  while (in >> text) {
    Move m = parse(text);
    bool found = false;
    for (Move legal : legal_moves())
      if (same_move(legal, m)) {
        m = legal & 0x7fff;
        found = true;
      }
    // On failure this returns from set at once, so the re-basing below does not happen.
    ASSERT_TRUE(found) << "illegal move " << text << " in " << fen;
    make(pos, m);
    compute_attacks(pos);
  }

  // Re-base the stack the way the search driver does: the current record
  // becomes the first real one, the one below it and all above are cleared.
  PlyState current = *pos.cur;
  // The copy in current was taken first because pos.cur points into the vector cleared here.
  std::fill(stack.begin(), stack.end(), PlyState{});
  stack[1] = current;
  pos.cur = pos.stack + 1;
  pos.height = 0;
  // Ages wrap from 255 to 0. The stamp below must follow the clear, which would otherwise zero it.
  HashAge = u8(HashAge + 1);
  for (int i = 0; i < 256; ++i) stack[i].tt_age = HashAge;
  evaluate(pos, EvalNoLow, EvalNoHigh, 0, 0);
  pos.nodes = 0;
}

std::vector<Move> SearchBoard::legal_moves() {
  Move list[MoveListSize];
  Move* end;
  // Read before make changes the side to move: the test after each move asks whether the mover's
  // own king is attacked.
  const bool white_moves = white();
  if (in_check()) {
    end = gen_evasions(pos, list, ~Bitboard(0));
  } else {
    end = gen_captures(pos, list, ~Bitboard(0));
    end = gen_ordinary(pos, end);
  }
  std::vector<Move> legal;
  for (Move* p = list; p < end; ++p) {
    Move m = *p & 0x7fff;
    make(pos, m);
    compute_attacks(pos);
    bool ok = (white_moves ? pos.cur->white_checkers : pos.cur->black_checkers) == 0;
    unmake(pos, m);
    if (ok) legal.push_back(m);
  }
  return legal;
}

std::vector<unsigned char> table_snapshot() {
  const auto* p = reinterpret_cast<const unsigned char*>(HashTable);
  return std::vector<unsigned char>(p, p + HashEntries * sizeof(HashEntry));
}

std::string move_text(Move m) {
  char buf[8];
  return move_to_text(m, buf);
}

}  // namespace vornath::test
