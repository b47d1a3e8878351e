/*
 * Prints formatted text under one lock, so threads' lines never mix, and flushes before releasing
 * it.
 */
#include "shell/print.h"

#include <cstdarg>
#include <cstdio>

#include "platform/sync.h"

namespace vornath {

static Lock PrintLock;

void print(const char* format, ...) {
  lock_enter(PrintLock);
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
  lock_leave(PrintLock);
}

}  // namespace vornath
