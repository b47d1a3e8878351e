// The board record and its per-ply state stack.
#pragma once

#include <cstddef>

#include "board/types.h"
#include "platform/sync.h"

namespace vornath {

struct SplitPoint;

// One record per ply. `key` through `captured` is the carried part that make
// copies forward as four 64-bit words.
struct PlyState {
  u64 key;
  u64 pawn_key;
  u32 material;
  i32 psq;
  u8 tt_age;
  u8 castling;
  u8 reversible;
  u8 ep_square;
  u8 captured;
  u8 pad0[3];
  u64 white_attacks;
  u64 black_attacks;
  u64 white_xray;
  u64 black_xray;
  i32 eval;
  i32 positional;
  u16 killer1;
  u16 killer2;
  u16 move;
  u8 eval_complete;
  u8 eval_stage;
  u8 material_flags_saved;
  u8 material_flags;
  u8 pad1[6];
  u64 white_checkers;
  u64 black_checkers;
  u8 pad2[24];
};
static_assert(sizeof(PlyState) == 128, "PlyState is one 128-byte record");
static_assert(offsetof(PlyState, white_attacks) == 32, "carried part is 32 bytes");

constexpr int StackSize = 2048;     // PlyState records per Position
constexpr int KeyHistorySize = 256;  // entries of key_history

// Records of different threads never share a cache line.
struct alignas(64) Position {
  u8 board[64];
  u64 bitboards[17];
  u8 xray_white[64];
  u8 xray_black[64];
  u8 white_to_move;
  u8 white_king;
  u8 black_king;
  u8 height;
  PlyState* cur;
  PlyState* stack;
  u64 key_history[KeyHistorySize];
  u64 key_count;
  u64 nodes;
  u64 tb_hits;
  u64 node_check_at = ~u64(0);  // `go nodes`: the count at which this record checks the budget
  // Thread fields (parallel search). Other threads set `stop` and take
  // `lock`; the counters above are written by the owning thread only.
  alignas(64) u8 thread_index;
  u8 slot_index;
  u8 stop;
  u8 busy;
  Lock lock;
  i32 helper_count;
  Position* owner;
  Position* helpers[MaxThreads];
  SplitPoint* split_point;
};

}  // namespace vornath
