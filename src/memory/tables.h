// The hash tables sized by the memory code, other than the transposition table
// and PV hash (search/tt.h). The pawn hash, evaluation cache and bitbase cache
// are raw blocks here; their readers cast them to their own entry records.
#pragma once

#include "board/types.h"
#include "memory/alloc.h"

namespace vornath {

// Pawn hash: PawnHashEntries 32-byte entries, slot = pawn_key & PawnHashMask.
inline void* PawnHashTable = nullptr;
inline u64 PawnHashEntries = 0;
inline u64 PawnHashMask = 0;

// Evaluation cache: 64-bit entries, slot = (key ^ 0x12345678) & EvalHashMask
// with one search thread. With more, each thread has a slice of its own,
// 2^-EvalSliceBits of the table: a cache that every thread writes on every
// evaluation would send its lines from core to core all the time.
inline u64* EvalHashTable = nullptr;
inline u64 EvalHashEntries = 0;
inline u64 EvalHashMask = 0;
inline u32 EvalSliceBits = 0;

// Bitbase result cache: 64-bit entries, slot = key & WdlHashMask.
inline u64* WdlHashTable = nullptr;
inline u64 WdlHashEntries = 0;
inline u64 WdlHashMask = 0;

// Sizes in use, in each option's unit.
inline i32 PawnHashMB = 0;
inline i32 EvalHashKB = 0;
inline i32 WdlHashMB = 0;

// Allocation records (which release call each block needs).
inline AllocRecord PawnHashRecord, EvalHashRecord, WdlHashRecord;

constexpr int PawnEntrySize = 32;
constexpr int EvalEntrySize = 8;
constexpr int WdlEntrySize = 8;

// Index of the highest set bit of a positive size: sizes round down to 2^floor_log2.
inline int floor_log2(u64 x) { return msb(x); }

}  // namespace vornath
