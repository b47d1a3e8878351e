// The `eval` console command: the static evaluation of the root position.
#include <cstdio>
#include <cstring>

#include "base/flags.h"
#include "board/fen.h"
#include "eval/evaluate.h"

namespace vornath {

void eval_command(Position& root) {
  if (!SearchIdle.load(std::memory_order_relaxed) || !PositionValid || !root.cur) return;
  // Work on a copy with its own records, so nothing the root or a later
  // search reads is changed.
  static Position copy;
  static PlyState records[2];
  std::memcpy(static_cast<void*>(&copy), &root, sizeof copy);
  records[0] = root.cur == root.stack ? PlyState{} : root.cur[-1];
  records[1] = *root.cur;
  copy.stack = records;
  copy.cur = records + 1;
  copy.thread_index = 0;
  std::printf("eval %d\n", evaluate_uncached(copy));
  std::fflush(stdout);
}

}  // namespace vornath
