// The block of precomputed tables: taken from the one allocator like every
// hash table, carved and filled by the board code.
#pragma once

namespace vornath {

// (Re)allocates the block and carves it; when a new block cannot be had the
// tables stay where they are. The evaluation's tables are built after it
// (init_eval_tables).
void init_slab(int megabytes);
// Releases the block (quit).
void free_slab();

}  // namespace vornath
