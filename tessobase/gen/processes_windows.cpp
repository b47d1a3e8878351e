#include "processes.h"

namespace tesso::gen {

// No fork here, and the engine's position setup keeps global state, so the
// verifier's work runs in this one process.
void run_in_processes(int, std::uint64_t total,
                      const std::function<void(std::uint64_t, std::uint64_t)>& run,
                      const std::function<PartCounts()>&,
                      const std::function<void(const PartCounts&)>&) {
  run(0, total);
}

}  // namespace tesso::gen
