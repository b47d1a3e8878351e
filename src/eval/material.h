// The material table: one 4-byte entry per material signature with the value
// (white's view), the scale byte and the flag byte the evaluation reads.
#pragma once

#include <bit>

#include "board/tables.h"
#include "board/types.h"

namespace vornath {

// Byte layout of a MaterialTable word: value in bytes 0..1, scale in byte 2,
// flags in byte 3.
struct MaterialEntry {
  i16 value;
  u8 scale;
  u8 flags;
};
static_assert(sizeof(MaterialEntry) == 4, "a material entry is one 32-bit word");

constexpr int MaterialEntries = 419904;

// Flag bits.
constexpr u8 MaterialWhitePieces = 0x02;  // white may use the null move
constexpr u8 MaterialBlackPieces = 0x01;
constexpr u8 MaterialClassMask = 0x1c;  // endgame class << 2
constexpr u8 WhiteSingleMinor = 0x20;
constexpr u8 BlackSingleMinor = 0x40;
constexpr u8 CornerMate = 0x80;

// Endgame classes, stored in flag bits 2..4.
enum EndgameClass : int {
  ClassOther = 0,
  ClassQueens = 1,
  ClassRooks = 2,
  ClassSameBishops = 3,
  ClassOppositeBishops = 4,
  ClassKnights = 5,
  ClassBishopKnight = 6,
  ClassOnePawn = 7,
};
constexpr u8 class_flags(EndgameClass c) { return u8(c << 2); }

// Per-piece increments of the material index (bits 8 and up of `material`).
constexpr int MatWQ = 1, MatBQ = 2, MatWR = 4, MatBR = 12, MatWBL = 36, MatWBD = 72, MatBBL = 144,
              MatBBD = 288, MatWN = 576, MatBN = 1728, MatWP = 5184, MatBP = 46656;

constexpr u32 material_index(u32 material) { return (material >> 8) & 0x7ffff; }

inline MaterialEntry unpack_material(u32 word) { return std::bit_cast<MaterialEntry>(word); }
inline u32 pack_material(MaterialEntry e) { return std::bit_cast<u32>(e); }

// The entry for a `material` signature (the irregular bit must be clear).
inline MaterialEntry material_entry(u32 material) {
  return unpack_material(MaterialTable[material_index(material)]);
}

// The entry of one index computed from the current option values.
MaterialEntry compute_material_entry(int index);
// Fills `table` (MaterialEntries words) from the current option values.
void fill_material_table(u32* table);

}  // namespace vornath
