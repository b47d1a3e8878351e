// Placeholders for the tablebase layer's calls from the search driver and the
// diagnostics; its owner deletes each as it is built.
#include "eval/evaluate.h"
#include "shell/tb_calls.h"

namespace vornath {

// Without distance tables the root is never answered; it is still evaluated
// under its own key, which also decides whether the evaluation may probe.
bool resolve_root(Position& root, Move&) {
  constexpr u64 RootKeyMix = 0xFA73E65B089C41D2ULL;
  TablebaseUse = 1;
  root.cur->key ^= RootKeyMix;
  evaluate(root, EvalNoLow, EvalNoHigh, 0, 255);
  root.cur->key ^= RootKeyMix;
  TablebaseUse = root.cur->eval_complete ? 0 : 1;
  return false;
}
int tb_max_wdl_pieces() { return 0; }
void tb_pause_loader() {}
void tb_allow_loader() {}
bool omni_probe(Position&, int&) { return false; }
bool tb_best_move(Position&, Move&, int&, int&) { return false; }

}  // namespace vornath
