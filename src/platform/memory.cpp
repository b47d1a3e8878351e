/*
 * Serves blocks from explicit huge pages or from the aligned heap, both refused above
 * AllocationCeiling. The two kinds have separate release calls, and a huge-page block also needs
 * its mapped length back.
 */
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace vornath {

void* huge_pages_alloc(std::size_t size, std::size_t* mapped) {
  if (size > AllocationCeiling) return nullptr;
  // Rounds up because munmap needs whole huge pages here: 3 MB maps 4 MB.
  std::size_t length = (size + HugePageSize - 1) / HugePageSize * HugePageSize;
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB,
                 -1, 0);
  if (p == MAP_FAILED) return nullptr;
  *mapped = length;
  return p;
}

void huge_pages_free(void* ptr, std::size_t mapped) { munmap(ptr, mapped); }

void* aligned_heap_alloc(std::size_t alignment, std::size_t size) {
  if (size > AllocationCeiling) return nullptr;
  // aligned_alloc wants a size that is a multiple of the alignment.
  std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded);
}

void aligned_heap_free(void* ptr) { std::free(ptr); }

void enable_lock_memory_privilege() {}

}  // namespace vornath
