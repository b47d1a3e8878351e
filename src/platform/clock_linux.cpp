/*
 * Folds the seconds and nanoseconds of the kernel's clocks into single microsecond counts.
 */
#include <ctime>

#include "platform/clock.h"

namespace vornath {

std::int64_t tick() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Cuts to whole milliseconds before scaling: 2 s and 3,456,789 ns give 2,003,000.
  return (std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000) * 1000;
}

std::int64_t micro_tick() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

std::int64_t process_cpu_time() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void sleep_ms(int ms) {
  timespec t{ms / 1000, long(ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

}  // namespace vornath
