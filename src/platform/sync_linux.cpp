/*
 * Builds an event that resets itself from a mutex, a condition variable and a flag, held in one
 * heap object behind `Event::system`. A signal sets the flag, so one sent before the wait is kept,
 * and the wait that sees it clears it. Init must come first, since signal and wait use the pointer
 * untested.
 */
#include <pthread.h>

#include <ctime>

#include "platform/sync.h"

namespace vornath {

namespace {

struct EventState {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t c = PTHREAD_COND_INITIALIZER;
  bool signalled = false;
};

EventState& state(Event& e) { return *static_cast<EventState*>(e.system); }

}  // namespace

void event_init(Event& e) {
  // a second init (threads restarted) keeps the object and clears the signal
  if (!e.system) e.system = new EventState;
  EventState& s = state(e);
  pthread_mutex_lock(&s.m);
  s.signalled = false;
  pthread_mutex_unlock(&s.m);
}

void event_destroy(Event& e) {
  if (!e.system) return;
  EventState* s = &state(e);
  pthread_cond_destroy(&s->c);
  pthread_mutex_destroy(&s->m);
  delete s;
  e.system = nullptr;
}

void event_signal(Event& e) {
  EventState& s = state(e);
  pthread_mutex_lock(&s.m);
  s.signalled = true;
  pthread_cond_signal(&s.c);
  pthread_mutex_unlock(&s.m);
}

void event_wait(Event& e) {
  EventState& s = state(e);
  pthread_mutex_lock(&s.m);
  while (!s.signalled) pthread_cond_wait(&s.c, &s.m);
  s.signalled = false;
  pthread_mutex_unlock(&s.m);
}

bool event_wait_for(Event& e, int ms) {
  EventState& s = state(e);
  timespec until;
  // A condition variable with default attributes measures its deadline on the realtime clock.
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_nsec += long(ms) * 1000000L;
  until.tv_sec += until.tv_nsec / 1000000000L;
  until.tv_nsec %= 1000000000L;
  pthread_mutex_lock(&s.m);
  while (!s.signalled) {
    if (pthread_cond_timedwait(&s.c, &s.m, &until) != 0) break;
  }
  // The flag decides, not the return code, so a signal that lands as the time runs out still
  // counts.
  bool got = s.signalled;
  s.signalled = false;
  pthread_mutex_unlock(&s.m);
  return got;
}

}  // namespace vornath
