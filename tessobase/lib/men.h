// The probe record read back as men on squares, checked as it is read.
#pragma once

#include "core/ending.h"
#include "tablebase/contract.h"

namespace tesso {

enum class RecordRead {
  Men,      // a position the tables may answer
  Fused,    // lists a fused pawn pair: no table, so the engine unfuses it
  Passant,  // with an en-passant square: worked out from the tables (passant.h)
  TooMany,  // more men than any table holds
  Invalid,  // not a position: bad codes, squares or counts
};

// Fills `men` (the listed men in record order, bishops with the folded code)
// when the answer is RecordRead::Men or RecordRead::Passant.
RecordRead read_record(const vornath::ProbeRecord& record, Men& men);

// Ending name, one side's men then the other's, each side strongest first
// (Q R B N P): "KQKR" for white first, "KRKQ" for black first.
void ending_name(const Men& men, char* out, bool white_first);

}  // namespace tesso
