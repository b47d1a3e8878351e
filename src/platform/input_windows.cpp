#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/input.h"

namespace vornath {

// A reader thread blocks in ReadFile and hands the bytes over. Polling the
// handle instead (PeekNamedPipe for a pipe, the event count for a console)
// fails under wine for a pipe from the host, and a console's events are not
// yet whole lines; a blocked ReadFile serves a console, a pipe and a file alike.
namespace {

SRWLOCK Guard = SRWLOCK_INIT;
CONDITION_VARIABLE Arrived = CONDITION_VARIABLE_INIT;
CONDITION_VARIABLE Drained = CONDITION_VARIABLE_INIT;
// bytes read and not yet taken, from Taken on; never destroyed, since the
// reader may still be inside ReadFile while the process exits
std::vector<char>& Pending = *new std::vector<char>;
std::size_t Taken = 0;
bool Ended = false;
INIT_ONCE Started = INIT_ONCE_STATIC_INIT;

// Past this much unread input the reader waits: a GUI that floods a stalled
// engine does not grow it without bound.
constexpr std::size_t PendingLimit = std::size_t(1) << 20;

DWORD WINAPI reader(void*) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  // a console: window and mouse events are of no use to a line reader
  if (GetConsoleMode(in, &mode)) {
    SetConsoleMode(in, mode & ~DWORD(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
    FlushConsoleInputBuffer(in);
  }
  char chunk[4096];
  for (;;) {
    DWORD n = 0;
    // End of input is a pipe broken or a read of no bytes (end of a file,
    // or Ctrl+Z at a console).
    const bool ok = in != INVALID_HANDLE_VALUE && in != nullptr &&
                    ReadFile(in, chunk, sizeof chunk, &n, nullptr) && n > 0;
    AcquireSRWLockExclusive(&Guard);
    if (!ok) {
      Ended = true;
      ReleaseSRWLockExclusive(&Guard);
      WakeAllConditionVariable(&Arrived);
      return 0;
    }
    while (Pending.size() - Taken > PendingLimit)
      SleepConditionVariableSRW(&Drained, &Guard, INFINITE, 0);
    if (Taken == Pending.size()) {
      Pending.clear();
      Taken = 0;
    }
    Pending.insert(Pending.end(), chunk, chunk + n);
    ReleaseSRWLockExclusive(&Guard);
    WakeAllConditionVariable(&Arrived);
  }
}

void start_reader() {
  InitOnceExecuteOnce(
      &Started,
      [](INIT_ONCE*, void*, void**) -> BOOL {
        HANDLE t = CreateThread(nullptr, 0, reader, nullptr, 0, nullptr);
        if (!t) {
          Ended = true;  // no reader, no input
          return TRUE;
        }
        CloseHandle(t);
        return TRUE;
      },
      nullptr, nullptr);
}

}  // namespace

int input_read_byte() {
  start_reader();
  AcquireSRWLockExclusive(&Guard);
  while (Taken == Pending.size() && !Ended)
    SleepConditionVariableSRW(&Arrived, &Guard, INFINITE, 0);
  int c = InputEnd;
  if (Taken < Pending.size()) c = (unsigned char)Pending[Taken++];
  ReleaseSRWLockExclusive(&Guard);
  WakeConditionVariable(&Drained);
  return c;
}

bool input_waiting() {
  start_reader();
  // Only a complete line counts, so a reader never blocks in the middle of a
  // line while the clock runs; the end of input counts too, so the reader
  // runs and sees it.
  AcquireSRWLockShared(&Guard);
  const bool ready = Ended ||
                     (Pending.size() > Taken &&
                      std::memchr(Pending.data() + Taken, '\n', Pending.size() - Taken)) ||
                     Pending.size() - Taken > PendingLimit;
  ReleaseSRWLockShared(&Guard);
  return ready;
}

}  // namespace vornath
