#include "say.h"

#include <cstdarg>
#include <cstdio>

namespace tesso {

void say(const char* format, ...) {
  char line[1536];
  int n = std::snprintf(line, sizeof line, "info string TessoBaseLib: ");
  va_list args;
  va_start(args, format);
  const int m = std::vsnprintf(line + n, sizeof line - n - 1, format, args);
  va_end(args);
  n = m < 0 ? n : n + m;
  if (n > int(sizeof line) - 2)
    n = int(sizeof line) - 2;  // a long path is cut, the line still ends
  line[n++] = '\n';
  line[n] = 0;
  std::fputs(line, stdout);
  std::fflush(stdout);
}

}  // namespace tesso
