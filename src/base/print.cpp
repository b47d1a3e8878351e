/*
 * Formats to stdout under one mutex and flushes before releasing it, so each call's text leaves
 * whole.
 */
#include "base/print.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace vornath {

static std::mutex PrintLock;

void print(const char* format, ...) {
  std::lock_guard<std::mutex> hold(PrintLock);
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

}  // namespace vornath
