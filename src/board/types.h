// Squares, piece codes, moves and the bit utilities every subsystem shares.
#pragma once

#include <atomic>
#include <cstdint>

#include <bit>

#include "base/ints.h"

namespace vornath {

using Bitboard = u64;
using Move = u32;

// Squares: file + 8 * rank, a1 = 0 .. h8 = 63.
enum Square : int {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8,
};

constexpr int file_of(int sq) { return sq & 7; }
constexpr int rank_of(int sq) { return sq >> 3; }

// Piece codes on the board; the same numbers index Position::bitboards.
enum Piece : int {
  Empty = 0, WP = 1, WN = 2, WK = 3, WBL = 4, WBD = 5, WR = 6, WQ = 7,
  BP = 9, BN = 10, BK = 11, BBL = 12, BBD = 13, BR = 14, BQ = 15,
};
// Bitboard indices that are not pieces.
constexpr int WhiteAll = 0;
constexpr int BlackAll = 8;
constexpr int Occupied = 16;

constexpr bool is_black(int code) { return code >= 8; }
constexpr int kind_of(int code) { return code & 7; }

// Castling-rights bits.
constexpr int CastleWK = 1, CastleWQ = 2, CastleBK = 4, CastleBQ = 8;

// Dark squares (a1 among them): a bishop standing there carries the dark code.
constexpr Bitboard DarkSquares = 0xaa55aa55aa55aa55ULL;

constexpr Bitboard FileA = 0x0101010101010101ULL;
constexpr Bitboard FileH = FileA << 7;
constexpr Bitboard Rank1 = 0xffULL;
constexpr Bitboard Rank8 = Rank1 << 56;

// Move value: bits 0-5 to, 6-11 from, 12-14 kind, 15 check mark, 16-31 score.
enum MoveKind : int {
  KindNormal = 0, KindCastle = 1, KindEnPassant = 3,
  KindPromoN = 4, KindPromoB = 5, KindPromoR = 6, KindPromoQ = 7,
};
constexpr int move_to(Move m) { return m & 63; }
constexpr int move_from(Move m) { return (m >> 6) & 63; }
constexpr int move_kind(Move m) { return (m >> 12) & 7; }
constexpr bool is_promotion(Move m) { return (m & 0x4000) != 0; }
constexpr Move make_move(int from, int to, int kind = 0) {
  return Move(to | (from << 6) | (kind << 12));
}
constexpr Move CheckFlag = 0x8000;
constexpr Move move_id(Move m) { return m & 0x7fff; }
constexpr bool same_move(Move a, Move b) { return ((a ^ b) & 0x7fff) == 0; }

// Score conventions shared by evaluation and search.
constexpr int ValueMate = 30000;    // mated at height h scores -ValueMate + 64 * h
constexpr int ValueUnset = -32750;  // best value not yet set
constexpr int MateReport = 21808;   // reports print scores beyond this as mates

// Processor capability, set at start-up; both popcount forms agree.
extern bool PopcntAvailable;

inline int popcount_swar(Bitboard x) {
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return int((x * 0x0101010101010101ULL) >> 56);
}

inline int popcount(Bitboard x) {
  return PopcntAvailable ? __builtin_popcountll(x) : popcount_swar(x);
}

inline int lsb(Bitboard b) { return __builtin_ctzll(b); }
inline int msb(Bitboard b) { return 63 ^ __builtin_clzll(b); }
inline int pop_lsb(Bitboard& b) {
  int s = lsb(b);
  b &= b - 1;
  return s;
}
constexpr bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }
constexpr Bitboard square_bb(int sq) { return 1ULL << sq; }

// Relaxed atomic access to plain shared fields: no tearing, no ordering.
template <typename T>
inline T load_relaxed(const T& v) {
  return std::atomic_ref<T>(const_cast<T&>(v)).load(std::memory_order_relaxed);
}
template <typename T>
inline void store_relaxed(T& v, T x) {
  std::atomic_ref<T>(v).store(x, std::memory_order_relaxed);
}

}  // namespace vornath
