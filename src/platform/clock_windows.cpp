#include <windows.h>

#include "platform/clock.h"

namespace vornath {

// The performance counter, not GetTickCount: the tick's 10-16 ms steps would
// make a 1 ms timer and short move times coarse.
static std::int64_t counter_frequency() {
  static const std::int64_t f = [] {
    LARGE_INTEGER q;
    QueryPerformanceFrequency(&q);
    return std::int64_t(q.QuadPart);
  }();
  return f;
}

static std::int64_t counter() {
  LARGE_INTEGER q;
  QueryPerformanceCounter(&q);
  return std::int64_t(q.QuadPart);
}

std::int64_t tick() {
  const std::int64_t f = counter_frequency(), c = counter();
  return (c / f * 1000 + c % f * 1000 / f) * 1000;
}

std::int64_t micro_tick() {
  const std::int64_t f = counter_frequency(), c = counter();
  return c / f * 1000000 + c % f * 1000000 / f;
}

std::int64_t process_cpu_time() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto hundreds = [](const FILETIME& t) {
    return (std::int64_t(t.dwHighDateTime) << 32) | std::int64_t(t.dwLowDateTime);
  };
  return (hundreds(kernel) + hundreds(user)) / 10;
}

void sleep_ms(int ms) {
  // The default scheduler period is about 15 ms; the waiting loops and the
  // timer thread sleep 1 ms a pass.
  static const bool fine = timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)fine;
  Sleep(DWORD(ms));
}

}  // namespace vornath
