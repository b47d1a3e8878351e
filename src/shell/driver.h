// The search driver: one complete search from go to bestmove, and the
// iterative deepening around the root searches.
#pragma once

#include <atomic>

#include "board/position.h"

namespace vornath {

// One root move; the move word holds the move in its low 15 bits and an
// ordering key in the high 16 while the list is being ordered.
struct RootMove {
  u32 move;
  i32 score;
  u64 nodes;
};
static_assert(sizeof(RootMove) == 16, "root move entries are 16 bytes");

constexpr int RootMoveListSize = 256;
inline RootMove RootMoveList[RootMoveListSize];  // ended by a 0 move

inline std::atomic<i64> StartTime{0};
inline i32 SearchCount = 0;
inline std::atomic<u32> RootBestMove{0};
inline std::atomic<i32> RootScore{0};
inline std::atomic<i32> RootDepth{0};
inline i32 PreviousDepth = 1000;  // RootDepth of the previous search
inline std::atomic<i32> PreviousIterationScore{-30000};
inline bool InstantMoveAllowed = false;
inline bool RootTablebaseDraw = false;

// Runs one complete search on `root` and prints the bestmove line.
void search_driver(Position& root);

// The new-game reset (ucinewgame, start-up): the start position, every learned
// and hash table cleared, nothing carried over from the last search.
void new_game(Position& root);
// The whole "go ..." line: parses the limits and runs the search.
void go_command(Position& root, const char* text);

}  // namespace vornath
