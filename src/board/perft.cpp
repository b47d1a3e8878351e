// perft: leaf counts of the legal move tree built from the engine's own
// generators; and the make/unmake timing command.
#include "board/perft.h"

#include <cstdio>
#include <cstdlib>

#include "board/fen.h"
#include "board/make.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "platform/clock.h"

namespace vornath {

namespace {

// Evasions in check, otherwise captures followed by ordinary moves.
template <bool White>
Move* gen_all(Position& pos, Move* list) {
  const PlyState* st = pos.cur;
  if (White ? st->white_checkers : st->black_checkers) return gen_evasions<White>(pos, list, ~0ULL);
  return gen_ordinary<White>(pos, gen_captures<White>(pos, list, ~0ULL));
}

template <bool White>
u64 perft_node(Position& pos, int depth) {
  Move list[MoveListSize];
  const Move* end = gen_all<White>(pos, list);
  u64 leaves = 0;
  for (const Move* m = list; m < end; m++) {
    do_make<White>(pos, *m);
    if (!king_attacked<White>(pos)) {
      if (depth <= 1) {
        leaves++;
      } else {
        compute_attacks(pos);
        leaves += perft_node<!White>(pos, depth - 1);
      }
    }
    do_unmake<White>(pos, *m);
  }
  return leaves;
}

template <bool White>
void perft_root(Position& pos, int depth) {
  Move list[MoveListSize];
  const Move* end = gen_all<White>(pos, list);
  u64 total = 0;
  char text[8];
  const i64 start = micro_tick();
  for (const Move* m = list; m < end; m++) {
    do_make<White>(pos, *m);
    if (!king_attacked<White>(pos)) {
      u64 leaves = 1;
      if (depth > 1) {
        compute_attacks(pos);
        leaves = perft_node<!White>(pos, depth - 1);
      }
      std::printf("%s: %llu\n", move_to_text(*m, text), static_cast<unsigned long long>(leaves));
      total += leaves;
    }
    do_unmake<White>(pos, *m);
  }
  std::printf("\nNodes searched: %llu\n", static_cast<unsigned long long>(total));
  const i64 us = micro_tick() - start;
  // under a microsecond the speed has no measure: count that as one
  const double per_second = double(total) * 1e6 / double(us > 0 ? us : 1);
  std::printf("Time: %lldms Leaves per second: %.0f\n", (long long)(us / 1000), per_second);
}

}  // namespace

u64 perft(Position& pos, int depth) {
  if (depth < 1) return 1;
  return pos.white_to_move ? perft_node<true>(pos, depth) : perft_node<false>(pos, depth);
}

// A depth of 1 to 64 plies written as digits alone (blanks around allowed); 0 otherwise.
static int parse_perft_depth(const char* text) {
  while (*text == ' ') text++;
  int depth = 0, digits = 0;
  for (; *text >= '0' && *text <= '9'; text++, digits++)
    if (digits < 3) depth = depth * 10 + (*text - '0');
  while (*text == ' ') text++;
  if (*text || digits == 0 || digits > 2 || depth > 64) return 0;
  return depth;
}

void perft_command(Position& pos, const char* text) {
  const int depth = parse_perft_depth(text);
  if (depth < 1) {
    std::printf("usage: perft <depth>, a depth of 1 to 64 plies\n");
    std::fflush(stdout);
    return;
  }
  // an invalid position may lack a king: nothing to count on it
  if (!PositionValid) {
    std::printf("\nNodes searched: 0\n");
    std::fflush(stdout);
    return;
  }
  compute_attacks(pos);
  if (pos.white_to_move)
    perft_root<true>(pos, depth);
  else
    perft_root<false>(pos, depth);
  std::fflush(stdout);
}

void makeundo_command(Position& pos) {
  if (!PositionValid) return;  // make trusts the board to hold both kings
  compute_attacks(pos);
  Move list[MoveListSize];
  const Move* end = gen_ordinary(pos, gen_captures(pos, list, ~0ULL));
  const int n = int(end - list);
  std::printf("%d psudo-legal moves\n", n);
  std::fflush(stdout);
  const i64 start = tick();
  for (int i = 0; i < 10000000; i++) {
    for (const Move* m = list; m < end; m++) {
      make(pos, *m);
      unmake(pos, *m);
    }
  }
  const i64 elapsed = tick() - start;
  std::printf("%d0 million MakeUndo in %.3fs\n", n, double(elapsed) / 1000000.0);
  std::fflush(stdout);
}

}  // namespace vornath
