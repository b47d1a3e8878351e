// Square masks that only the evaluation reads. All are fixed by geometry, so
// they are computed at compile time and need no start-up pass.
#pragma once

#include <array>

#include "board/types.h"

namespace vornath {

constexpr Bitboard LightSquares = ~DarkSquares;

namespace masks_detail {

constexpr Bitboard file_bb(int f) { return FileA << f; }
constexpr Bitboard rank_bb(int r) { return Rank1 << (8 * r); }

constexpr std::array<Bitboard, 8> make_files() {
  std::array<Bitboard, 8> t{};
  for (int f = 0; f < 8; f++) t[f] = file_bb(f);
  return t;
}
constexpr std::array<Bitboard, 8> make_ranks() {
  std::array<Bitboard, 8> t{};
  for (int r = 0; r < 8; r++) t[r] = rank_bb(r);
  return t;
}
constexpr std::array<Bitboard, 8> make_adjacent() {
  std::array<Bitboard, 8> t{};
  for (int f = 0; f < 8; f++) t[f] = (f > 0 ? file_bb(f - 1) : 0) | (f < 7 ? file_bb(f + 1) : 0);
  return t;
}
// Files strictly left (lower) or right (higher) of f.
constexpr std::array<Bitboard, 8> make_left() {
  std::array<Bitboard, 8> t{};
  for (int f = 0; f < 8; f++)
    for (int g = 0; g < f; g++) t[f] |= file_bb(g);
  return t;
}
constexpr std::array<Bitboard, 8> make_right() {
  std::array<Bitboard, 8> t{};
  for (int f = 0; f < 8; f++)
    for (int g = f + 1; g < 8; g++) t[f] |= file_bb(g);
  return t;
}
// Ranks strictly above r (white's front) or strictly below r (black's front).
constexpr std::array<Bitboard, 8> make_above() {
  std::array<Bitboard, 8> t{};
  for (int r = 0; r < 8; r++)
    for (int q = r + 1; q < 8; q++) t[r] |= rank_bb(q);
  return t;
}
constexpr std::array<Bitboard, 8> make_below() {
  std::array<Bitboard, 8> t{};
  for (int r = 0; r < 8; r++)
    for (int q = 0; q < r; q++) t[r] |= rank_bb(q);
  return t;
}
constexpr std::array<Bitboard, 64> make_file_ahead(bool white) {
  std::array<Bitboard, 64> t{};
  for (int s = 0; s < 64; s++)
    for (int q = white ? s + 8 : s - 8; q >= 0 && q < 64; q += white ? 8 : -8) t[s] |= 1ULL << q;
  return t;
}
constexpr std::array<Bitboard, 64> make_pawn_attacks(bool white) {
  std::array<Bitboard, 64> t{};
  for (int s = 0; s < 64; s++) {
    int f = s & 7, r = s >> 3;
    if (white ? r == 7 : r == 0) continue;
    int q = white ? s + 8 : s - 8;
    if (f > 0) t[s] |= 1ULL << (q - 1);
    if (f < 7) t[s] |= 1ULL << (q + 1);
  }
  return t;
}
// Both diagonal rays from the king towards the far side of the board: towards
// the a-file for a king on files e-h, towards the h-file for files a-d.
constexpr std::array<Bitboard, 64> make_shelter_diagonal() {
  std::array<Bitboard, 64> t{};
  for (int s = 0; s < 64; s++) {
    int f = s & 7, r = s >> 3, df = f >= 4 ? -1 : 1;
    for (int dr = -1; dr <= 1; dr += 2)
      for (int g = f + df, q = r + dr; g >= 0 && g < 8 && q >= 0 && q < 8; g += df, q += dr)
        t[s] |= 1ULL << (g + 8 * q);
  }
  return t;
}

}  // namespace masks_detail

inline constexpr std::array<Bitboard, 8> FileMask = masks_detail::make_files();
inline constexpr std::array<Bitboard, 8> RankMask = masks_detail::make_ranks();
inline constexpr std::array<Bitboard, 8> AdjFiles = masks_detail::make_adjacent();
inline constexpr std::array<Bitboard, 8> FilesLeft = masks_detail::make_left();
inline constexpr std::array<Bitboard, 8> FilesRight = masks_detail::make_right();
inline constexpr std::array<Bitboard, 8> RanksAbove = masks_detail::make_above();
inline constexpr std::array<Bitboard, 8> RanksBelow = masks_detail::make_below();
inline constexpr std::array<Bitboard, 64> FileAheadWhite = masks_detail::make_file_ahead(true);
inline constexpr std::array<Bitboard, 64> FileAheadBlack = masks_detail::make_file_ahead(false);
// Squares a pawn of that colour standing on s attacks.
inline constexpr std::array<Bitboard, 64> PawnAttacksWhite = masks_detail::make_pawn_attacks(true);
inline constexpr std::array<Bitboard, 64> PawnAttacksBlack = masks_detail::make_pawn_attacks(false);
inline constexpr std::array<Bitboard, 64> ShelterDiagonal = masks_detail::make_shelter_diagonal();

// Files holding a square of the set: bit f for file f.
inline int file_set(Bitboard pawns) {
  pawns |= pawns >> 32;
  pawns |= pawns >> 16;
  pawns |= pawns >> 8;
  return int(pawns & 0xff);
}

constexpr Bitboard shift_up(Bitboard b) { return b << 8; }
constexpr Bitboard shift_down(Bitboard b) { return b >> 8; }
constexpr Bitboard white_pawn_attacks(Bitboard p) {
  return ((p & ~FileA) << 7) | ((p & ~FileH) << 9);
}
constexpr Bitboard black_pawn_attacks(Bitboard p) {
  return ((p & ~FileA) >> 9) | ((p & ~FileH) >> 7);
}

}  // namespace vornath
