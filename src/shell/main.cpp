#include "platform/clock.h"
#include "shell/commands.h"
#include "shell/flags.h"
#include "shell/startup.h"

int main() {
  using namespace vornath;
  startup();
  for (;;) {
    read_and_dispatch(RootPosition);
    // the reader does not read while input is blocked; wait instead of spinning
    if (InputBlocked.load(std::memory_order_relaxed)) sleep_ms(1);
  }
}
