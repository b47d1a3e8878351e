// Placeholders until go, supervision and threads land; their owner deletes each as it is built.
#include "shell/hooks.h"

namespace vornath {

void go_command(Position&, const char*) {}
void benchmark_command(Position&, const char*) {}
void halt_search(int) {}
void ponder_hit() {}
void InitThreads() {}
i32 StartThreads() { return 1; }

}  // namespace vornath
