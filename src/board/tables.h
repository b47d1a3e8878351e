// Precomputed attack sets, geometric masks, hash keys and the table slab.
#pragma once

#include <cstddef>

#include "board/types.h"

namespace vornath {

// Global (non-slab) tables, indexed by square unless stated.
extern Bitboard SetMask[64];
extern Bitboard ClearMask[64];
extern Bitboard KingAttacks[64];
extern Bitboard KnightAttacks[64];
extern Bitboard WhitePawnAttacks[64];
extern Bitboard BlackPawnAttacks[64];
extern Bitboard BishopEmpty[64];
extern Bitboard RookEmpty[64];
extern Bitboard NotBishopEmpty[64];
extern Bitboard NotRookEmpty[64];
extern u8 Direction[64][64];        // 2 rank, 3 file, 1 a1-h8 diagonal, 0 anti-diagonal, 37 none
extern Bitboard Interpose[64][64];  // [king][checker]
extern Bitboard KingEvasion[64][64];
extern Bitboard AdjacentFiles[8];
extern Bitboard PassedMaskWhite[64];
extern Bitboard PassedMaskBlack[64];
extern u8 CastleMask[64];  // built by the position setup
extern const i32 MaterialDelta[16];

constexpr int DirNone = 37;

// Hash keys.
extern u64 ZobristEp[8];
extern u64 ZobristCastle[16];
extern u64 ZobristPiece[16][64];
constexpr u64 ZobristWhiteToMove = 0x1220ab8c00000004ULL;
constexpr u64 PawnKeyMix = 0x74d3c012a8bf965eULL;

// One random generator state per search thread for the evaluation noise.
extern u64 EvalRandom[MaxThreads];

struct Magic {
  u64 mask;
  u64 multiplier;
  i32 shift;
  Bitboard* attacks;
};
extern Magic BishopMagic[64];
extern Magic RookMagic[64];

// Slab-carved tables (pointers into the 4 MB block).
extern Bitboard* RookAttackTable;    // 102,400 entries
extern Bitboard* BishopAttackTable;  // 5,248 entries
extern i16* PositionalGain;          // [thread][piece 16][from/to 4096]
extern i16* History;                 // [thread][piece 16][to 64]
extern i32* PST;                     // [piece 16][square 64]
extern u32* MaterialTable;           // 419,904 entries

inline i16& gain_at(int thread, int piece, int fromto) {
  return PositionalGain[(thread * 16 + piece) * 4096 + fromto];
}
inline i16& history_at(int thread, int piece, int to) {
  return History[(thread * 16 + piece) * 64 + to];
}
inline i32 pst_at(int piece, int sq) { return PST[piece * 64 + sq]; }

inline Bitboard bishop_attacks(int sq, Bitboard occ) {
  const Magic& m = BishopMagic[sq];
  return m.attacks[((occ & m.mask) * m.multiplier) >> m.shift];
}
inline Bitboard rook_attacks(int sq, Bitboard occ) {
  const Magic& m = RookMagic[sq];
  return m.attacks[((occ & m.mask) * m.multiplier) >> m.shift];
}
inline Bitboard queen_attacks(int sq, Bitboard occ) {
  return bishop_attacks(sq, occ) | rook_attacks(sq, occ);
}

// The slab's size: 4 MB serve 8 threads; every further thread adds its own
// slices of the gain and history tables.
constexpr std::size_t ThreadSliceBytes = 16 * (4096 + 64) * sizeof(i16);
constexpr int SlabMegabytes =
    4 + int(((MaxThreads > 8 ? MaxThreads - 8 : 0) * ThreadSliceBytes + (1 << 20) - 1) >> 20);

// Carves the slab tables out of `block` (`size` bytes; null when none could be
// had, which stops the engine) and builds the board's own; the evaluation
// fills the material and piece-square tables after it. The memory code owns
// the block (init_slab in memory/slab.h).
void carve_slab(void* block, std::size_t size);
// Forgets the slab tables once their block is released.
void drop_slab();
void* take_from_slab(std::size_t size);
// Geometry, keys and magic tables.
void init_tables();
// History entries to 2048 and positional gains to 0 (new game, slab build).
void ClearHistory();
void ClearGains();

}  // namespace vornath
