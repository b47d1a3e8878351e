// Pawn structure: the 32-byte PawnEntry kept in the shared pawn hash, its
// evaluation and the king-shelter records it uses.
#pragma once

#include <cstddef>

#include "board/position.h"

namespace vornath {

// Everything that depends only on pawns, kings and castling rights. Scores
// are from white's view. In the table the key is stored XORed with the three
// data words that follow it, so a torn entry fails the key check.
struct PawnEntry {
  u64 key;
  u8 white_pawn_files;  // files holding a white pawn
  u8 black_pawn_files;  // files holding a black pawn
  u8 empty_files;       // files holding no pawn at all
  u8 pad;
  i32 white_shelter;  // shelter total * 65536 (opening half only)
  i32 black_shelter;
  u8 white_light;  // weighted counts of pawns by square colour
  u8 white_dark;
  u8 black_light;
  u8 black_dark;
  u8 white_passed;  // bit f = a passed white pawn on file f
  u8 black_passed;
  u8 draw_white;  // DrawFactor of each side, 0..36
  u8 draw_black;
  i32 score;  // structure score, a ScorePair weighted by PawnsWeighting
};
static_assert(sizeof(PawnEntry) == 32, "PawnEntry is 32 bytes");
static_assert(offsetof(PawnEntry, white_shelter) == 12 && offsetof(PawnEntry, score) == 28);

// Copies the slot of `pawn_key` into `out`; true when it holds that key.
bool probe_pawn_entry(u64 pawn_key, PawnEntry& out);

// Fills `entry` from the position's pawns, kings and castling rights and
// writes it into its pawn-hash slot.
void evaluate_pawns(const Position& pos, PawnEntry& entry);

// The same without touching the pawn hash.
void compute_pawn_entry(const Position& pos, PawnEntry& entry);

// Makes `entry` valid for the current position: probe, and compute on a miss.
inline void ensure_pawn_entry(const Position& pos, PawnEntry& entry) {
  if (entry.key != pos.cur->pawn_key && !probe_pawn_entry(pos.cur->pawn_key, entry))
    evaluate_pawns(pos, entry);
}

// Shelter total of a king on `king_sq` (white's pawns in front of a white
// king, black's for a black king), before the castling alternatives.
int white_shelter_at(Bitboard white_pawns, Bitboard black_pawns, int king_sq);
int black_shelter_at(Bitboard white_pawns, Bitboard black_pawns, int king_sq);

// Builds the king-shelter records (start-up).
void init_king_shelter();

}  // namespace vornath
