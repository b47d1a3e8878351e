// Placeholders for what the evaluation reads from subsystems that have not
// landed yet. They are weak, so the real definitions replace them.
#include "eval/caches.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "eval/tablebase_link.h"
#include "shell/hooks.h"

namespace vornath {

// Memory code: no pawn hash or evaluation cache allocated.
[[gnu::weak]] void* PawnHashTable = nullptr;
[[gnu::weak]] u64 PawnHashMask = 0;
[[gnu::weak]] u64* EvalHashTable = nullptr;
[[gnu::weak]] u64 EvalHashMask = 0;

// Tablebase layer: nothing loaded, no table answers.
[[gnu::weak]] u8 WdlLoaded = 0;
[[gnu::weak]] u8 TablebaseUse = 1;
[[gnu::weak]] i32 MaxWdlPieces = 0;
[[gnu::weak]] bool wdl_probe(Position&, int&, bool, bool) { return false; }

// The eval command needs the board code.
[[gnu::weak]] void eval_command(Position&) {}

// Pawn-ending evaluation: material and the endgame piece-square sum only.
[[gnu::weak]] void evaluate_pawn_ending(Position& pos, int material_value, int scale, PawnEntry&) {
  const int v = scale * (material_value + pair_endgame(pos.cur->psq)) / 128;
  pos.cur->eval = pos.white_to_move ? v : -v;
}

}  // namespace vornath
