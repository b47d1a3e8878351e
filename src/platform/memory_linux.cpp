#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/memory.h"

namespace vornath {

void* huge_pages_alloc(std::size_t size, std::size_t* mapped) {
  if (size > AllocationCeiling) return nullptr;
  std::size_t length = (size + HugePageSize - 1) / HugePageSize * HugePageSize;
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB,
                 -1, 0);
  if (p == MAP_FAILED) return nullptr;
  *mapped = length;
  return p;
}

void huge_pages_free(void* ptr, std::size_t mapped) { munmap(ptr, mapped); }

std::size_t available_memory() {
  // MemAvailable counts the page cache the kernel would give up; without it,
  // the free pages.
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
      found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
    std::fclose(f);
    if (found) return std::size_t(kb) * 1024;
  }
  return std::size_t(sysconf(_SC_AVPHYS_PAGES)) * std::size_t(sysconf(_SC_PAGESIZE));
}

std::size_t peak_resident_memory() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return std::size_t(u.ru_maxrss) * 1024;
}

std::size_t resident_memory() {
  // statm: total pages, then resident pages.
  unsigned long long resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%*s %llu", &resident) != 1) resident = 0;
    std::fclose(f);
  }
  return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
}

void return_free_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

void* aligned_heap_alloc(std::size_t alignment, std::size_t size) {
  if (size > AllocationCeiling || size > available_memory() / 2) return nullptr;
  // Big tables start on a huge-page boundary and ask for transparent huge
  // pages: fewer page faults when they are cleared, fewer TLB misses in search.
  const bool big = size >= HugePageSize;
  if (big && alignment < HugePageSize) alignment = HugePageSize;
  // aligned_alloc wants a size that is a multiple of the alignment.
  std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  void* p = std::aligned_alloc(alignment, rounded);
  if (p && big) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void aligned_heap_free(void* ptr) { std::free(ptr); }

void enable_lock_memory_privilege() {}

}  // namespace vornath
