// Locks and auto-reset events: the small subset of threading the engine uses.
#pragma once

#include <pthread.h>

namespace vornath {

// A critical section: a non-recursive mutex.
struct Lock {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
};
inline void lock_init(Lock& l) { pthread_mutex_init(&l.m, nullptr); }
inline void lock_enter(Lock& l) { pthread_mutex_lock(&l.m); }
inline void lock_leave(Lock& l) { pthread_mutex_unlock(&l.m); }

// An auto-reset event: one signal releases one wait, then it resets itself.
struct Event {
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t c = PTHREAD_COND_INITIALIZER;
  bool signalled = false;
};
void event_init(Event& e);
void event_signal(Event& e);
void event_wait(Event& e);
// Waits at most `ms` milliseconds; returns true when the event was signalled.
bool event_wait_for(Event& e, int ms);

}  // namespace vornath
