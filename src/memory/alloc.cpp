#include "memory/alloc.h"

#include <cstdlib>

namespace vornath {

void AllocTable(void** slot, std::size_t alignment, std::size_t size, AllocRecord& record,
                const char*) {
  std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  *slot = std::aligned_alloc(alignment, rounded);
  record.size = size;
  record.UsesLargePages = 0;
}

void FreeTable(void* ptr, AllocRecord& record) {
  if (!ptr) return;
  std::free(ptr);
  record.size = 0;
}

}  // namespace vornath
