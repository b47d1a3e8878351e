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
inline u64* eval_slot(u64 key) { return EvalHashTable + ((key ^ EvalCacheSlotMix) & EvalHashMask); }

}  // namespace vornath
