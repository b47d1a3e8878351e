#include <windows.h>

#include "platform/sync.h"

namespace vornath {

// A slim lock and a condition variable rather than a kernel event object:
// they wait and wake inside the process (wine too keeps them out of its
// server), and a split point wakes a helper through one.
namespace {

struct EventState {
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE woken = CONDITION_VARIABLE_INIT;
  bool signalled = false;
};

EventState& state(Event& e) { return *static_cast<EventState*>(e.system); }

}  // namespace

void event_init(Event& e) {
  // a second init (threads restarted) keeps the object and clears the signal
  if (!e.system) e.system = new EventState;
  EventState& s = state(e);
  AcquireSRWLockExclusive(&s.lock);
  s.signalled = false;
  ReleaseSRWLockExclusive(&s.lock);
}

void event_destroy(Event& e) {
  delete static_cast<EventState*>(e.system);
  e.system = nullptr;
}

void event_signal(Event& e) {
  EventState& s = state(e);
  AcquireSRWLockExclusive(&s.lock);
  s.signalled = true;
  ReleaseSRWLockExclusive(&s.lock);
  WakeConditionVariable(&s.woken);
}

void event_wait(Event& e) {
  EventState& s = state(e);
  AcquireSRWLockExclusive(&s.lock);
  while (!s.signalled) SleepConditionVariableSRW(&s.woken, &s.lock, INFINITE, 0);
  s.signalled = false;
  ReleaseSRWLockExclusive(&s.lock);
}

bool event_wait_for(Event& e, int ms) {
  EventState& s = state(e);
  const ULONGLONG until = GetTickCount64() + ULONGLONG(ms);
  AcquireSRWLockExclusive(&s.lock);
  while (!s.signalled) {
    const ULONGLONG now = GetTickCount64();
    if (now >= until || !SleepConditionVariableSRW(&s.woken, &s.lock, DWORD(until - now), 0)) break;
  }
  const bool got = s.signalled;
  s.signalled = false;
  ReleaseSRWLockExclusive(&s.lock);
  return got;
}

}  // namespace vornath
