// Processor facts the engine asks for once at start-up.
#pragma once

namespace vornath {

// Logical processors this process may run on (at least 1).
int processor_count();

// The processor has the population-count instruction (CPUID leaf 1, ECX bit 23).
bool popcnt_supported();

}  // namespace vornath
