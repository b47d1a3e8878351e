// Process-wide control flags. Each has one writing side and is polled by the
// other; relaxed single-byte atomics suffice (a stale read delays one poll).
#pragma once

#include <atomic>

#include "base/flags.h"
#include "board/position.h"

namespace vornath {

inline std::atomic<bool> VciMode{false};
inline std::atomic<bool> QuitRequested{false};
inline std::atomic<bool> InputBlocked{false};
inline std::atomic<bool> InputStalled{false};
inline std::atomic<bool> SearchRunning{false};
inline std::atomic<bool> SearchWaiter{false};
inline std::atomic<bool> HoldingBestmove{false};
inline std::atomic<bool> LongClockMode{false};

inline int ProcessorCount = 1;
inline double ProcessorCountDouble = 1.0;

// The root record of every search, filled by the position command.
extern Position RootPosition;

}  // namespace vornath
