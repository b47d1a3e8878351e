// Restricts the calling thread, and every thread it starts meanwhile, to
// the first `n` processors it may run on, as taskset does; the old mask
// comes back at the end of the scope.
#pragma once

#include <sched.h>

namespace vornath::testing {

struct Pinned {
  cpu_set_t all;
  int count = 0;  // processors in the new mask: fewer than n on a small machine
  explicit Pinned(int n) {
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0) return;
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int c = 0; c < CPU_SETSIZE && count < n; ++c)
      if (CPU_ISSET(c, &all)) CPU_SET(c, &some), ++count;
    if (sched_setaffinity(0, sizeof some, &some) != 0) count = 0;
  }
  ~Pinned() {
    if (count) sched_setaffinity(0, sizeof all, &all);
  }
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;
};

}  // namespace vornath::testing
