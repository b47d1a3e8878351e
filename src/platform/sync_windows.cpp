#include <windows.h>

#include "platform/sync.h"

namespace vornath {

void event_init(Event& e) {
  // a second init (threads restarted) keeps the object and clears the signal
  if (!e.system) e.system = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ResetEvent(HANDLE(e.system));
}

void event_destroy(Event& e) {
  if (e.system) CloseHandle(HANDLE(e.system));
  e.system = nullptr;
}

void event_signal(Event& e) { SetEvent(HANDLE(e.system)); }

void event_wait(Event& e) { WaitForSingleObject(HANDLE(e.system), INFINITE); }

bool event_wait_for(Event& e, int ms) {
  return WaitForSingleObject(HANDLE(e.system), DWORD(ms)) == WAIT_OBJECT_0;
}

}  // namespace vornath
