// The probe record read back as men on squares, checked as it is read.
#pragma once

#include "tablebase/contract.h"

namespace tessobase {

constexpr int MenMax = 2 + vornath::ProbeMenMax;

// Kings first (white, then black), then the listed men in record order.
// Codes are the engine's board codes; bishops keep the folded light code.
struct Men {
  int count = 0;
  unsigned char code[MenMax] = {};
  unsigned char square[MenMax] = {};
  bool white_to_move = true;
};

enum class RecordRead {
  Men,      // a position the tables can answer
  Fused,    // lists a fused pawn pair: no table, so the engine unfuses it
  Passant,  // an en-passant capture is possible: the tables do not know it
  Invalid,  // not a position: bad codes, squares or counts
};

RecordRead read_record(const vornath::ProbeRecord& record, Men& men);

// Ending name with the white men first, strongest first: "KQKR", "KBNK", "KPKP".
void ending_name(const Men& men, char* out, bool white_first = true);

}  // namespace tessobase
