// Placeholders for what the evaluation reads from subsystems that have not
// landed yet; each goes away when its subsystem is part of the tree.
#include "eval/caches.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "eval/tablebase_link.h"
#include "shell/hooks.h"

namespace vornath {

// Tablebase layer: nothing loaded, no table answers.
u8 WdlLoaded = 0;
u8 TablebaseUse = 1;
i32 MaxWdlPieces = 0;
bool wdl_probe(Position&, int&, bool, bool) { return false; }

}  // namespace vornath
