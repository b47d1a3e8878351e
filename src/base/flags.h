// Process-wide flags that the shell writes and lower floors read. Relaxed
// single-byte atomics suffice (a stale read delays one poll).
#pragma once

#include <atomic>

namespace vornath {

inline std::atomic<bool> SearchIdle{true};     // no search runs: commands may touch the tables
inline std::atomic<bool> AnalysisMode{false};  // no clock for the side to move

}  // namespace vornath
