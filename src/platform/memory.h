// Memory from the operating system: explicit huge pages, or aligned heap blocks.
#pragma once

#include <cstddef>

namespace vornath {

// Size of one huge page; a huge-page block is a whole number of them.
constexpr std::size_t HugePageSize = std::size_t(2) << 20;

// Maps `size` bytes (rounded up to whole huge pages) backed by explicit huge
// pages; null when the system has none to give. *mapped receives the length
// to hand back to huge_pages_free.
void* huge_pages_alloc(std::size_t size, std::size_t* mapped);
void huge_pages_free(void* ptr, std::size_t mapped);

// Heap block of `size` bytes aligned to `alignment` (a power of two); null on failure.
// A block larger than half the memory the system has available is refused as
// well: a table that pushes the machine into swapping or out of memory serves
// worse than a smaller one. Requests above AllocationCeiling are refused too,
// so the tests can drive the fallback paths.
void* aligned_heap_alloc(std::size_t alignment, std::size_t size);
void aligned_heap_free(void* ptr);
inline std::size_t AllocationCeiling = ~std::size_t(0);
// Bytes of memory the system could give now (free plus reclaimable).
std::size_t available_memory();
// The most memory this process has held resident so far, in bytes.
std::size_t peak_resident_memory();
// The memory this process holds resident now, in bytes; 0 where unknown.
std::size_t resident_memory();
// Hands the heap's free pages back to the system: a long run that frees big
// blocks in many threads' heaps otherwise keeps them resident.
void return_free_memory();

// Asks the system once for the right to lock large pages in memory, where it
// grants that per process (Windows' lock-memory privilege); where the huge-page
// pool is a system setting (Linux) there is nothing to ask. No result: a refusal
// only makes huge_pages_alloc fail.
void enable_lock_memory_privilege();

}  // namespace vornath
