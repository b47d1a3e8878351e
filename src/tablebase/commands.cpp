// Console commands on the root: the two look-ups and the tablebase main line.
#include <cstdio>

#include "base/print.h"
#include "board/make.h"
#include "board/movetext.h"
#include "tablebase/tablebase.h"

namespace vornath {

namespace {

constexpr int LookupFailed = -100;

// What the walk knows of the line so far. A loss coded k is mate in k - 3
// moves, so without a capture or special move in between the plies left fall
// by one each ply; a capture or special move starts a new count.
struct Walk {
  int left = -1;  // plies the distance allows from here, -1 not known
  int moves = 0;
  int seen = 0;  // keys since the last capture or special move
  u64 keys[StackSize];
  const char* why = nullptr;
};

// Leaves the line the distance tables give from here in the `move` fields of
// the records above the current one, ended by a 0 move. Stops, with the
// reason in `w.why`, where the tables contradict themselves.
void main_line_walk(Position& pos, Walk& w) {
  PlyState* above = pos.cur + 1;
  above->move = 0;
  compute_attacks(pos);
  int c = 0;
  if (!omni_probe(pos, c)) {
    print("info string Failure in main_line\n");
    return;
  }
  // the tables know no counter: past it the line is a draw, mate or not to come
  if (c != OmniMated && pos.cur->reversible >= 100) {
    w.why = "the fifty-move rule draws";
    return;
  }
  for (int i = 0; i < w.seen; i++)
    if (w.keys[i] == pos.cur->key) {
      w.why = "the position repeats";
      return;
    }
  w.keys[w.seen++] = pos.cur->key;
  Move best = 0;
  int code = 0, flag = 0;
  if (!tb_best_move(pos, best, code, flag)) {
    above->move = 0;
    pos.key_count = 0;
    return;
  }
  // A win's distance is that of the loss it moves into, unknown when that
  // move converts (the loss is then counted in the new material).
  int left = -1;
  if (c >= OmniMated)
    left = 2 * (c - OmniMated);
  else if (c == OmniWin && !flag)
    left = 2 * (code - OmniMated) + 1;
  if (w.left >= 0 && (c == OmniDraw || (left >= 0 && left != w.left))) {
    w.why = c == OmniDraw ? "the result changes" : "the distance does not fall by one";
    above->move = 0;  // the best-move search tried its moves there
    return;
  }
  const Move m = move_id(best);
  pos.key_count = 0;
  make(pos, m);
  pos.key_count = 1;
  w.moves++;
  if (c == OmniDraw) {
    // a draw ends the line after one move; older moves above must not show
    (pos.cur + 1)->move = 0;
    unmake(pos, m);
    return;
  }
  if (pos.cur->captured || move_kind(m) != KindNormal) {
    w.left = -1;
    w.seen = 0;
  } else {
    w.left = left - 1;
  }
  main_line_walk(pos, w);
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
  static Walk w;
  w = Walk{};
  main_line_walk(root, w);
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
  if (w.why) print("info string main line stopped after %d moves: %s\n", w.moves, w.why);
}

}  // namespace vornath
