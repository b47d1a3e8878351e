// Time in microseconds on a monotonic clock, and process CPU time.
#pragma once

#include <cstdint>
#include <ctime>

namespace vornath {

// "Not given / unlimited" for any time value.
constexpr std::int64_t TimeUnlimited = (std::int64_t(1) << 59) - 1;

// The engine's tick: milliseconds of a monotonic clock, as microseconds.
inline std::int64_t tick() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (std::int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000) * 1000;
}

// Microseconds of the monotonic clock, for short waits.
inline std::int64_t micro_tick() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// User plus system CPU time of the whole process, in microseconds.
inline std::int64_t process_cpu_time() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

inline void sleep_ms(int ms) {
  timespec t{ms / 1000, long(ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

}  // namespace vornath
