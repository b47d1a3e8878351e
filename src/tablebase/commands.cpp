// Console commands on the root: the two look-ups and the tablebase main line.
#include <cstdio>

#include "base/print.h"
#include "board/make.h"
#include "board/movetext.h"
#include "tablebase/tablebase.h"

namespace vornath {

namespace {

constexpr int LookupFailed = -100;

// Leaves the line the distance tables give from here in the `move` fields of
// the records above the current one, ended by a 0 move.
void main_line_walk(Position& pos) {
  PlyState* above = pos.cur + 1;
  above->move = 0;
  compute_attacks(pos);
  int c = 0;
  if (!omni_probe(pos, c)) {
    print("info string Failure in main_line\n");
    return;
  }
  Move best = 0;
  int code = 0, flag = 0;
  if (!tb_best_move(pos, best, code, flag)) {
    above->move = 0;
    pos.key_count = 0;
    return;
  }
  const Move m = move_id(best);
  pos.key_count = 0;
  make(pos, m);
  pos.key_count = 1;
  if (c == OmniDraw) {
    // a draw ends the line after one move; older moves above must not show
    (pos.cur + 1)->move = 0;
    unmake(pos, m);
    return;
  }
  main_line_walk(pos);
  unmake(pos, m);
  pos.key_count = 1;
}

}  // namespace

void wdl_lookup_command(Position& root) {
  compute_attacks(root);
  int value = 0;
  if (!wdl_probe(root, value, false, true)) value = LookupFailed;
  std::printf("TessoWdlValue %d\n", value);
  std::fflush(stdout);
}

void omni_lookup_command(Position& root) {
  compute_attacks(root);
  int value = 0;
  if (!omni_probe(root, value)) value = LookupFailed;
  std::printf("TessoOmniValue %d\n", value);
  std::fflush(stdout);
}

void mainline_command(Position& root) {
  main_line_walk(root);
  int c = 0;
  if (!omni_probe(root, c) || c == 0) {
    print("info string Failure in main_line\n");
    return;
  }
  std::printf("mainline (%c", c == OmniWin ? 'W' : c == OmniDraw ? 'D' : 'L');
  if (c >= OmniMated) std::printf("%d", c - OmniMated);
  std::printf("): ");
  char text[8];
  for (const PlyState* st = root.cur + 1; st < root.stack + StackSize && st->move; st++)
    std::printf("%s ", move_to_text(st->move, text));
  print("\n");
}

}  // namespace vornath
