// Placeholders for what the evaluation reads from subsystems that have not
// landed yet; each goes away when its subsystem is part of the tree.
#include "eval/caches.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "shell/hooks.h"

namespace vornath {

#if !__has_include("memory/tables.h")
// No pawn hash or evaluation cache allocated.
void* PawnHashTable = nullptr;
u64 PawnHashMask = 0;
u64* EvalHashTable = nullptr;
u64 EvalHashMask = 0;
#endif

#if !__has_include("eval/pawn_endings.h")
// Pawn-ending evaluation: material and the endgame piece-square sum only.
void evaluate_pawn_ending(Position& pos, int material_value, int scale, PawnEntry&) {
  const int v = scale * (material_value + pair_endgame(pos.cur->psq)) / 128;
  pos.cur->eval = pos.white_to_move ? v : -v;
}
#endif

}  // namespace vornath
