/*
 * Tests one CPUID feature bit; a processor without leaf 1 yields false.
 */
#include "platform/cpu.h"

#include <cpuid.h>

namespace vornath {

bool popcnt_supported() {
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (ecx >> 23) & 1;
}

}  // namespace vornath
