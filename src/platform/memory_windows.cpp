/*
 * Serves blocks from Windows large pages through VirtualAlloc or from the C runtime's aligned
 * heap, and reads memory figures from the system. The two kinds of block are released differently,
 * so each must go back through its own free function. Large pages need
 * enable_lock_memory_privilege to have run first.
 */
#include <malloc.h>
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include "platform/memory.h"

namespace vornath {

void* huge_pages_alloc(std::size_t size, std::size_t* mapped) {
  if (size > AllocationCeiling) return nullptr;
  const std::size_t page = GetLargePageMinimum();
  if (page == 0) return nullptr;  // the processor or system has none
  // MEM_LARGE_PAGES demands a whole number of pages: with 2 MB pages, a 3 MB request maps 4 MB.
  const std::size_t length = (size + page - 1) / page * page;
  // fails unless the lock-memory privilege is held and enough large pages are free
  void* p =
      VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
  if (!p) return nullptr;
  *mapped = length;
  return p;
}

// MEM_RELEASE frees the whole reservation and requires a size of 0, so the mapped length goes
// unused.
void huge_pages_free(void* ptr, std::size_t) { VirtualFree(ptr, 0, MEM_RELEASE); }

std::size_t available_memory() {
  MEMORYSTATUSEX m;
  m.dwLength = sizeof m;
  // A failed query reports the largest size, so aligned_heap_alloc still tries ordinary requests.
  if (!GlobalMemoryStatusEx(&m)) return ~std::size_t(0);
  return std::size_t(m.ullAvailPhys);
}

std::size_t peak_resident_memory() {
  PROCESS_MEMORY_COUNTERS m;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m)) return 0;
  return m.PeakWorkingSetSize;
}

std::size_t resident_memory() {
  PROCESS_MEMORY_COUNTERS m;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m)) return 0;
  return m.WorkingSetSize;
}

void return_free_memory() { _heapmin(); }

void* aligned_heap_alloc(std::size_t alignment, std::size_t size) {
  if (size > AllocationCeiling || size > available_memory() / 2) return nullptr;
  return _aligned_malloc(size, alignment);
}

void aligned_heap_free(void* ptr) { _aligned_free(ptr); }

void enable_lock_memory_privilege() {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
  TOKEN_PRIVILEGES p{};
  p.PrivilegeCount = 1;
  p.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // This only switches on a right the account already holds; it cannot grant one.
  if (LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &p.Privileges[0].Luid))
    AdjustTokenPrivileges(token, FALSE, &p, 0, nullptr, nullptr);
  CloseHandle(token);
}

}  // namespace vornath
