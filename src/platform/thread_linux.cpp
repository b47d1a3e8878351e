/*
 * Runs a routine on a POSIX thread through a trampoline that clears `active` once the routine
 * returns. The new thread works on the caller's `Thread` object, which must stay in place until
 * the join.
 */
#include <pthread.h>

#include "platform/thread.h"

namespace vornath {

static_assert(sizeof(pthread_t) <= sizeof(std::uintptr_t));

static void* trampoline(void* p) {
  Thread& t = *static_cast<Thread*>(p);
  t.routine(t.arg);
  t.active.store(false, std::memory_order_release);
  return nullptr;
}

bool thread_start(Thread& t, ThreadRoutine routine, void* arg, std::size_t stack_bytes) {
  t.routine = routine;
  t.arg = arg;
  // Set before the create: a short routine may end first, and its false would be overwritten.
  t.active.store(true, std::memory_order_release);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stack_bytes) pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t id;
  int rc = pthread_create(&id, &attr, trampoline, &t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    t.active.store(false, std::memory_order_release);
    t.joinable = false;
    return false;
  }
  t.handle = std::uintptr_t(id);
  t.joinable = true;
  return true;
}

void thread_join(Thread& t) {
  if (!t.joinable) return;
  pthread_join(pthread_t(t.handle), nullptr);
  t.joinable = false;
}

}  // namespace vornath
