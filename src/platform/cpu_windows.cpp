#include <windows.h>

#include "platform/cpu.h"

namespace vornath {

int processor_count() {
  // Every processor group counts, so a machine with more than 64 logical
  // processors is seen whole; GetSystemInfo would give only the first group.
  const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (n > 0) return int(n);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? int(info.dwNumberOfProcessors) : 1;
}

}  // namespace vornath
