// Placeholders until the memory code lands; its owner deletes each as it is built.
#include "shell/hooks.h"

namespace vornath {

void init_hash_defaults() {}
i32 ResizeHash() { return 0; }
i32 ResizePawnHash() { return 0; }
i32 ResizePvHash(i32 mb) { return mb; }
i32 ResizeEvalHash(i32 kb) { return kb; }
i32 ResizeWdlHash(i32 mb) { return mb; }
void ClearHash() {}
void ClearPvHash() {}
void ClearPawnHash() {}
void ClearEvalHash() {}
void ClearWdlHash() {}
void FreeHash() {}
void FreePvHash() {}
void FreePawnHash() {}
void FreeEvalHash() {}
void FreeWdlHash() {}

}  // namespace vornath
