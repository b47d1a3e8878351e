// King-shelter records: pawn cover and pawn storms in front of a king,
// looked up by the king's file.
#include "eval/masks.h"
#include "eval/pawns.h"

namespace vornath {

namespace {

// One record per king file: the three files looked at, and by the rank index
// of the pawn found (0 = none) the shelter, storm and diagonal values.
struct ShelterRecord {
  // Rank indexes count from the king's own side. Index 0 is free to mean no pawn, since pawns do
  // not stand on the back rank.
  Bitboard file[3];
  u8 shelter[3][8];
  u8 storm[3][8];
  u8 diagonal[8];
};
// Filled by init_king_shelter, which must run before the first lookup.
ShelterRecord Shelter[8];

}  // namespace

void init_king_shelter() {
  constexpr u8 Diagonal[8][8] = {
      {10, 0, 2, 4, 6, 8, 10, 10}, {8, 0, 2, 4, 6, 7, 8, 8},    {6, 0, 2, 3, 4, 5, 6, 6},
      {4, 0, 1, 2, 3, 4, 4, 4},    {4, 0, 1, 2, 3, 4, 4, 4},    {6, 0, 2, 3, 4, 5, 6, 6},
      {8, 0, 2, 4, 6, 7, 8, 8},    {10, 0, 2, 4, 6, 8, 10, 10},
  };
  // Slot 0 is the file nearer the board edge and slot 1 the middle one, which is why the e to h
  // rows run backwards. A king on the edge shares its neighbour's files, so for h1 the g-file
  // weighs most.
  constexpr int Files[8][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4},
                               {5, 4, 3}, {6, 5, 4}, {7, 6, 5}, {7, 6, 5}};
  // Higher means weaker cover: a pawn on its start rank costs 0, a missing one 30, or 55 on the
  // middle file.
  constexpr u8 ShelterValues[3][8] = {{30, 0, 5, 15, 20, 25, 25, 25},
                                      {55, 0, 15, 40, 50, 55, 55, 55},
                                      {30, 0, 10, 20, 25, 30, 30, 30}};
  constexpr u8 StormValues[3][8] = {
      {5, 0, 35, 15, 5, 0, 0, 0}, {10, 0, 50, 20, 10, 0, 0, 0}, {10, 0, 50, 20, 10, 0, 0, 0}};
  for (int kf = 0; kf < 8; kf++) {
    ShelterRecord& rec = Shelter[kf];
    for (int i = 0; i < 3; i++) {
      rec.file[i] = FileMask[Files[kf][i]];
      for (int j = 0; j < 8; j++) {
        rec.shelter[i][j] = ShelterValues[i][j];
        rec.storm[i][j] = StormValues[i][j];
      }
    }
    for (int j = 0; j < 8; j++) rec.diagonal[j] = Diagonal[kf][j];
  }
}

int white_shelter_at(Bitboard white_pawns, Bitboard black_pawns, int king_sq) {
  const ShelterRecord& rec = Shelter[file_of(king_sq)];
  // Pawns level with the king still count as cover; those behind it do not.
  const Bitboard level_or_above = ~RanksBelow[rank_of(king_sq)];
  int total = 0, storm = 0;
  for (int i = 0; i < 3; i++) {
    const Bitboard own = white_pawns & rec.file[i] & level_or_above;
    const Bitboard opp = black_pawns & rec.file[i];
    const int p = own ? rank_of(lsb(own)) : 0;
    const int q = opp ? rank_of(lsb(opp)) : 0;
    total += rec.shelter[i][p];
    // An enemy pawn directly in front of ours is blocked and counts half, rounded down: ours on g3
    // and theirs on g4 give 20 / 2 = 10.
    storm += q == p + 1 ? rec.storm[i][q] / 2 : rec.storm[i][q];
  }
  // An unmoved pawn wall sums to 0 and is raised to 10. A king on g1 behind f2, g2 and h2, with no
  // enemy pawns on those files, has 10 + 25 storm = 35 before the diagonal term.
  if (total == 0) total = 10;
  const Bitboard diag = white_pawns & ShelterDiagonal[king_sq] & level_or_above;
  return total + rec.diagonal[diag ? rank_of(lsb(diag)) : 0] + storm;
}

// Ranks are turned with 7 - rank and msb finds the pawn nearest Black's side, so the same records
// serve: a pawn on g7 has index 1.
int black_shelter_at(Bitboard white_pawns, Bitboard black_pawns, int king_sq) {
  const ShelterRecord& rec = Shelter[file_of(king_sq)];
  const Bitboard level_or_below = ~RanksAbove[rank_of(king_sq)];
  int total = 0, storm = 0;
  for (int i = 0; i < 3; i++) {
    const Bitboard own = black_pawns & rec.file[i] & level_or_below;
    const Bitboard opp = white_pawns & rec.file[i];
    const int p = own ? 7 - rank_of(msb(own)) : 0;
    const int q = opp ? 7 - rank_of(msb(opp)) : 0;
    total += rec.shelter[i][p];
    storm += q == p + 1 ? rec.storm[i][q] / 2 : rec.storm[i][q];
  }
  if (total == 0) total = 10;
  const Bitboard diag = black_pawns & ShelterDiagonal[king_sq] & level_or_below;
  return total + rec.diagonal[diag ? 7 - rank_of(msb(diag)) : 0] + storm;
}

}  // namespace vornath
