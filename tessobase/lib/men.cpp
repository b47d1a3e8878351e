/*
 * Turns a probe record into men on squares, and men into the text name of their ending.
 * read_record checks the whole record while it copies, with one 64-bit mask of occupied squares
 * that starts with both kings. Its result ranks the findings: a broken record comes before a fused
 * pair, and that before too many men.
 */
#include "men.h"

namespace tesso {

using vornath::FusedPawnCode;
using vornath::ProbeMenMax;

namespace {

bool listed_code(unsigned c) {
  switch (c) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 12:
    case 13:
    case 14:
    case 15:
      return true;
    default:
      return false;
  }
}

constexpr bool is_pawn(unsigned c) { return c == 1 || c == 9; }

// Order of the men in an ending's name.
int rank_in_name(unsigned c) {
  // The low three bits are the piece without its colour, so 6 and 14 both rank as rooks.
  switch (c & 7) {
    case 7:
      return 0;  // queen
    case 6:
      return 1;  // rook
    case 4:
    case 5:
      return 2;  // bishop
    case 2:
      return 3;  // knight
    default:
      return 4;  // pawn
  }
}

constexpr char Letter[8] = {'?', 'P', 'N', 'K', 'B', 'B', 'R', 'Q'};

}  // namespace

RecordRead read_record(const vornath::ProbeRecord& r, Men& men) {
  men = Men{};
  if (r.count > ProbeMenMax || r.white_king > 63 || r.black_king > 63 ||
      r.white_king == r.black_king || r.white_to_move > 1)
    return RecordRead::Invalid;
  const int dx = (r.white_king & 7) - (r.black_king & 7);
  const int dy = (r.white_king >> 3) - (r.black_king >> 3);
  if (dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1) return RecordRead::Invalid;

  bool fused = false, pawn = false;
  unsigned long long taken = (1ULL << r.white_king) | (1ULL << r.black_king);
  for (int i = 0; i < r.count; i++) {
    const unsigned c = r.code[i], sq = r.square[i];
    if (sq > 63 || (taken >> sq & 1)) return RecordRead::Invalid;
    if (c == FusedPawnCode) {
      // a white pawn with the black pawn straight in front
      if (sq < 8 || sq >= 48 || (taken >> (sq + 8) & 1)) return RecordRead::Invalid;
      taken |= 1ULL << sq | 1ULL << (sq + 8);
      fused = pawn = true;
      continue;
    }
    if (!listed_code(c)) return RecordRead::Invalid;
    if (is_pawn(c) && (sq < 8 || sq >= 56)) return RecordRead::Invalid;
    taken |= 1ULL << sq;
    pawn |= is_pawn(c);
    // The count keeps rising past MaxMen while nothing more is stored, so the rest of the record
    // is still checked and TooMany can be told afterwards.
    if (men.count < MaxMen) {
      men.code[men.count] = (unsigned char)c;
      men.square[men.count] = (unsigned char)sq;
    }
    men.count++;
  }
  if (r.any_pawn != (pawn ? 1 : 0)) return RecordRead::Invalid;
  if (fused) return RecordRead::Fused;
  if (men.count > MaxMen) return RecordRead::TooMany;
  men.white_king = r.white_king;
  men.black_king = r.black_king;
  men.white_to_move = r.white_to_move == 1;
  return r.ep_square ? RecordRead::Passant : RecordRead::Men;
}

void ending_name(const Men& men, char* out, bool white_first) {
  int n = 0;
  for (int side = 0; side < 2; side++) {
    // The name takes count + 3 characters: both kings, the men and the closing zero. With codes 7
    // and 14 and white first, the passes write K, Q, K, R.
    const bool white = (side == 0) == white_first;
    out[n++] = 'K';
    for (int rank = 0; rank < 5; rank++)
      for (int i = 0; i < men.count; i++)
        if ((men.code[i] < 8) == white && rank_in_name(men.code[i]) == rank)
          out[n++] = Letter[men.code[i] & 7];
  }
  out[n] = 0;
}

}  // namespace tesso
