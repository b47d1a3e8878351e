#include "board/types.h"

namespace vornath {

bool PopcntAvailable = false;

}  // namespace vornath
