// Placeholders for what the evaluation reads from subsystems that have not
// landed yet. They are weak, so the real definitions replace them.
#include "eval/caches.h"
#include "eval/pawns.h"
#include "eval/tablebase_link.h"

namespace vornath {

// Memory code: no pawn hash or evaluation cache allocated.
[[gnu::weak]] void* PawnsHashTable = nullptr;
[[gnu::weak]] u64 PawnsHashEntries = 0;
[[gnu::weak]] void* EvalHashTable = nullptr;
[[gnu::weak]] u64 EvalHashMask = 0;

// Tablebase layer: nothing loaded, no table answers.
[[gnu::weak]] u8 WdlLoaded = 0;
[[gnu::weak]] u8 TablebaseUse = 1;
[[gnu::weak]] i32 MaxWdlPieces = 0;
[[gnu::weak]] bool wdl_probe(Position&, int&, bool, bool) { return false; }

}  // namespace vornath
