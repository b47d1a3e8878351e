#include "memory/slab.h"

#include <cstddef>

#include "board/tables.h"
#include "memory/alloc.h"

namespace vornath {

namespace {

void* SlabBlock = nullptr;
AllocRecord SlabRecord;

}  // namespace

void free_slab() {
  FreeTable(SlabBlock, SlabRecord);
  SlabBlock = nullptr;
  drop_slab();
}

void init_slab(int megabytes) {
  // The new block first: when it cannot be had the tables stay where they are.
  const std::size_t size = std::size_t(megabytes) << 20;
  void* block = nullptr;
  AllocRecord record;
  AllocTable(&block, 64, size, record, "SLAB");
  if (!block && SlabBlock) return;
  free_slab();
  SlabBlock = block;
  SlabRecord = record;
  carve_slab(block, size);
}

}  // namespace vornath
