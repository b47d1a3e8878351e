#include "platform/cpu.h"

#include <cpuid.h>
#include <sched.h>
#include <unistd.h>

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

bool popcnt_supported() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx >> 23) & 1;
}

}  // namespace vornath
