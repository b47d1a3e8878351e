/*
 * Builds an auto-reset event from a mutex, a condition variable and a flag. The flag keeps a
 * signal sent before the wait begins, and repeated signals merge into one.
 */
#include "platform/sync.h"

#include <ctime>

namespace vornath {

void event_init(Event& e) {
  pthread_mutex_init(&e.m, nullptr);
  pthread_cond_init(&e.c, nullptr);
  e.signalled = false;
}

void event_signal(Event& e) {
  pthread_mutex_lock(&e.m);
  e.signalled = true;
  pthread_cond_signal(&e.c);
  pthread_mutex_unlock(&e.m);
}

void event_wait(Event& e) {
  pthread_mutex_lock(&e.m);
  while (!e.signalled) pthread_cond_wait(&e.c, &e.m);
  e.signalled = false;
  pthread_mutex_unlock(&e.m);
}

bool event_wait_for(Event& e, int ms) {
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_nsec += long(ms) * 1000000L;
  // Carries whole seconds, as tv_nsec must stay below 1,000,000,000: 900 ms plus 250 ms gives 1 s
  // and 150,000,000 ns.
  until.tv_sec += until.tv_nsec / 1000000000L;
  until.tv_nsec %= 1000000000L;
  pthread_mutex_lock(&e.m);
  while (!e.signalled) {
    if (pthread_cond_timedwait(&e.c, &e.m, &until) != 0) break;
  }
  bool got = e.signalled;
  e.signalled = false;
  pthread_mutex_unlock(&e.m);
  return got;
}

}  // namespace vornath
