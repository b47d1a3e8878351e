// Exact king-and-pawn against king results, one bit per position, computed
// at start-up by retrograde analysis.
#pragma once

#include "board/types.h"

namespace vornath {

constexpr int KpkBytes = 24576;
// Which side is to move: the side with the pawn, or the lone king.
constexpr int KpkAttackerToMove = 0;
constexpr int KpkDefenderToMove = 1;

// Byte attacker king * 384 + defender king * 6 + (pawn rank - 1), bit = pawn
// file, for a white pawn; set = the side with the pawn wins.
extern u8 KpkTable[2][KpkBytes];

// Optional by-product for checks: the round of the analysis in which each
// won position was found (0 = draw or illegal), [side to move][wk][bk][pawn].
struct KpkRounds {
  u8 round[2][64][64][64];
};

// Fills `table`; returns the number of rounds the analysis took.
int generate_kpk(u8 (*table)[KpkBytes], KpkRounds* rounds = nullptr);
void init_kpk();

inline int kpk_index(int attacker_king, int defender_king, int pawn) {
  return attacker_king * 384 + defender_king * 6 + (rank_of(pawn) - 1);
}

// White pawn on `pawn` (ranks 2..7).
inline bool kpk_win(int to_move, int attacker_king, int defender_king, int pawn) {
  return (KpkTable[to_move][kpk_index(attacker_king, defender_king, pawn)] >> file_of(pawn)) & 1;
}

}  // namespace vornath
