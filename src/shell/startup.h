// The start-up sequence: processors, banner, start values, tables, threads.
#pragma once

namespace vornath {

// Runs every start-up step; on return the engine is ready for its first command.
void startup();

}  // namespace vornath
