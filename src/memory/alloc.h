// The one allocator behind every hash table and the table slab.
#pragma once

#include <cstddef>

#include "board/types.h"

namespace vornath {

struct AllocRecord {
  std::size_t size = 0;  // bytes to release (the mapped length for huge pages)
  u8 UsesLargePages = 0;
  u8 Reserve = 0;  // a table's static reserve block: nothing to release
};

// Puts a block of `size` bytes aligned to `alignment` into *slot (null on failure).
// Huge pages are tried first when TryLargePages is on; a success is reported
// with an info string, a refusal falls back to the heap silently.
void AllocTable(void** slot, std::size_t alignment, std::size_t size, AllocRecord& record,
                const char* name);
// Releases a block taken by AllocTable; nothing for a null pointer.
void FreeTable(void* ptr, AllocRecord& record);
// Run once before the first table is allocated.
void EnableLockMemoryPrivilege();

}  // namespace vornath
