// The one allocator behind every hash table and the table slab.
#pragma once

#include <cstddef>

#include "board/types.h"

namespace vornath {

struct AllocRecord {
  std::size_t size = 0;
  u8 UsesLargePages = 0;
};

// Puts a block of `size` bytes aligned to `alignment` into *slot (null on failure).
// Large pages are tried first when TryLargePages is on.
void AllocTable(void** slot, std::size_t alignment, std::size_t size, AllocRecord& record,
                const char* name);
// Releases a block taken by AllocTable; nothing for a null pointer.
void FreeTable(void* ptr, AllocRecord& record);

}  // namespace vornath
