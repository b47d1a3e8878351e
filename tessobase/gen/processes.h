// Work split over copies of this process, where the system can make them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace tesso::gen {

using PartCounts = std::array<std::uint64_t, 3>;

// Runs run(from, to) over [0, total) in up to `processes` parts. Where the
// system forks, each part runs in a copy of this process that shares what is
// loaded copy-on-write and sends back counts() when its part is done; the
// caller's add() sums them, and a part that is lost or fails adds one fault
// (the middle count). Elsewhere the whole range runs here and add() is not called.
void run_in_processes(int processes, std::uint64_t total,
                      const std::function<void(std::uint64_t, std::uint64_t)>& run,
                      const std::function<PartCounts()>& counts,
                      const std::function<void(const PartCounts&)>& add);

}  // namespace tesso::gen
