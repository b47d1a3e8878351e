/*
 * Runs a routine on a Win32 thread through a trampoline that holds the caller's `Thread` by
 * address, so that object must outlive the routine.
 */
#include <windows.h>

#include "platform/thread.h"

namespace vornath {

static DWORD WINAPI trampoline(void* p) {
  Thread& t = *static_cast<Thread*>(p);
  t.routine(t.arg);
  t.active.store(false, std::memory_order_release);
  return 0;
}

bool thread_start(Thread& t, ThreadRoutine routine, void* arg, std::size_t stack_bytes) {
  t.routine = routine;
  t.arg = arg;
  t.active.store(true, std::memory_order_release);
  // the size reserves address space; pages are committed as the stack grows
  HANDLE h = CreateThread(nullptr, stack_bytes, trampoline, &t, STACK_SIZE_PARAM_IS_A_RESERVATION,
                          nullptr);
  if (!h) {
    t.active.store(false, std::memory_order_release);
    t.joinable = false;
    return false;
  }
  t.handle = std::uintptr_t(h);
  t.joinable = true;
  return true;
}

void thread_join(Thread& t) {
  if (!t.joinable) return;
  // `active` drops shortly before the thread really ends, so the join waits on the handle.
  // Clearing `joinable` afterwards keeps a second join from closing it twice.
  WaitForSingleObject(HANDLE(t.handle), INFINITE);
  CloseHandle(HANDLE(t.handle));
  t.joinable = false;
}

}  // namespace vornath
