#include <sched.h>
#include <unistd.h>

#include "platform/cpu.h"

namespace vornath {

int processor_count() {
  // The affinity mask honours taskset and container limits; the online
  // count is the fallback when the mask cannot be read.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? int(n) : 1;
}

}  // namespace vornath
