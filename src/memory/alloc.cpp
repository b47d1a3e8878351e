/*
 * Takes table memory from huge pages when allowed, else from the aligned heap, and notes the
 * source and length in the caller's AllocRecord. FreeTable picks the matching release from that
 * record, so pointer and record must stay paired. A reserve block is only unmarked, as it was not
 * allocated here.
 */
#include "memory/alloc.h"

#include "base/print.h"
#include "base/settings.h"
#include "platform/memory.h"

namespace vornath {

void AllocTable(void** slot, std::size_t alignment, std::size_t size, AllocRecord& record,
                const char* name) {
  record.Reserve = 0;
  if (TryLargePages) {
    std::size_t mapped = 0;
    if (void* p = huge_pages_alloc(size, &mapped)) {
      record.UsesLargePages = 1;
      record.size = mapped;
      print("info string %s LargePages size %d\n", name, int(size >> 20));
      *slot = p;
      return;
    }
  }
  record.UsesLargePages = 0;
  record.size = size;
  *slot = aligned_heap_alloc(alignment, size);
}

void FreeTable(void* ptr, AllocRecord& record) {
  if (!ptr) return;
  if (record.Reserve)
    record.Reserve = 0;
  else if (record.UsesLargePages)
    huge_pages_free(ptr, record.size);
  else
    aligned_heap_free(ptr);
  record.size = 0;
  record.UsesLargePages = 0;
}

void EnableLockMemoryPrivilege() { enable_lock_memory_privilege(); }

}  // namespace vornath
