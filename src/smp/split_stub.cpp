// PLACEHOLDER split routine: reports "no split" until the thread pool lands.
#include "smp/split_stub.h"

namespace vornath {

bool TrySplit(Position&, Picker&, int, int, int, int, int*) { return false; }

}  // namespace vornath
