// The go command: search limits and the time budget of one search.
#pragma once

#include <atomic>

#include "base/flags.h"
#include "board/position.h"
#include "platform/clock.h"

namespace vornath {

// Limits reset by every go. Times are microseconds from StartTime;
// TimeUnlimited marks a time that is not given.
inline std::atomic<bool> StopSearch{false};
inline std::atomic<bool> Infinite{false};
inline std::atomic<bool> DO_PONDER{false};
inline std::atomic<bool> NEW_PONDERHIT{false};
inline std::atomic<bool> INCREASED_DEPTH{false};
inline i32 MaxDepth = 255;  // iterations (plies)
inline std::atomic<i64> AbsoluteTime{TimeUnlimited};
inline i64 DesiredTime = TimeUnlimited;
inline i64 EasyTime = TimeUnlimited;
inline i64 BattleTime = TimeUnlimited;
inline i64 OrdinaryTime = TimeUnlimited;
inline float time_factor = 1.0f;
inline i64 OwnIncrement = 0;
// Elapsed time of the last periodic info line; written by the go command and
// by both threads that print that line.
inline std::atomic<i64> LastInfoTime{0};

// Standard limits besides the clock: 0 = none.
inline u64 NodeLimit = 0;  // stop once the total node count reaches it
inline i32 MateLimit = 0;  // stop once a mate in this many moves is found

// Root move restriction, 0-terminated.
constexpr int SearchMovesSize = 256;
inline Move SearchMoves[SearchMovesSize];
inline bool SearchMovesGiven = false;

// Clock at the start of the current time-control period; kept across searches.
inline i32 PeriodMovesToGo = 0;
inline i64 PeriodTime[2] = {0, 0};  // [0] white, [1] black
inline i32 LastMovesToGo = 0;

// Automatic long-clock setting (LongClockMode itself is a process flag).
inline i64 LongClockStart = 0;
inline i32 SavedBufferTime = 0;
inline i32 SavedTimeOrdinaryFactor = 0;

// Parses the whole "go ..." line into the limits and the budget.
void parse_go(Position& root, const char* line);

}  // namespace vornath
