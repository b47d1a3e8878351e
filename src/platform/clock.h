// Time in microseconds on a monotonic clock, and process CPU time.
#pragma once

#include <cstdint>

namespace vornath {

// "Not given / unlimited" for any time value.
constexpr std::int64_t TimeUnlimited = (std::int64_t(1) << 59) - 1;

// The engine's tick: milliseconds of a monotonic clock, as microseconds.
std::int64_t tick();

// Microseconds of the monotonic clock, for short waits.
std::int64_t micro_tick();

// User plus system CPU time of the whole process, in microseconds.
std::int64_t process_cpu_time();

void sleep_ms(int ms);

}  // namespace vornath
