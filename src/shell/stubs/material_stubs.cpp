// Placeholders for the slab pointers the material and piece-square builders
// fill, until the board code that carves the slab lands. They are weak, so
// the real definitions replace them; the builders skip a null table.
#include "board/tables.h"

namespace vornath {

[[gnu::weak]] i32* PST = nullptr;
[[gnu::weak]] u32* MaterialTable = nullptr;

}  // namespace vornath
