// The shared evaluation caches: the pawn hash and the evaluation cache. The
// memory code allocates, sizes and clears both as raw blocks; the evaluation
// gives them their entry records. Both are read and written without locks.
#pragma once

#include "board/types.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "memory/tables.h"

namespace vornath {

inline PawnEntry* pawn_slot(u64 pawn_key) {
  return static_cast<PawnEntry*>(PawnHashTable) + (pawn_key & PawnHashMask);
}
// The slot of `key` in the slice of search thread `thread` (a record of a
// thread beyond the split shares a slice rather than read past the table).
inline u64* eval_slot(u64 key, int thread) {
  const u64 slice_mask = EvalHashMask >> EvalSliceBits;
  const u64 slice = u64(thread) & ((u64(1) << EvalSliceBits) - 1);
  return EvalHashTable + slice * (slice_mask + 1) + ((key ^ EvalCacheSlotMix) & slice_mask);
}

}  // namespace vornath
