// The option table: names, types, bounds and handlers of the options, pointing
// at the settings (base/settings.h); the start-up sequence sets their start values.
#pragma once

#include "base/settings.h"

namespace vornath {

// One row of the option table; the uci and vci listings and setoption all read it.
enum UciType : i32 { UciSpin, UciCheck, UciButton, UciString, UciCombo, UciEnd = -1 };
enum VciType : i32 {
  VciSpin,
  VciBinary,
  VciCheck,
  VciButton,
  VciString,
  VciDirectory,
  VciDirectoryMultiReset,
  VciFile,
  VciCombo,
  VciHidden  // not listed by vci
};
// Spins take the new value and return the value applied (0: keep it); checks
// take 0/1; strings, combos and buttons take 1 (buttons: non-zero on success).
using OptionHandler = i32 (*)(i32);

struct OptionRecord {
  char name[256];
  char category[64];
  i32 uci_type;
  i32 vci_type;
  i32 min;  // combo: row of ComboValueTable
  i32 max;  // combo: number of choices
  i32 default_value;
  void* target;  // i32 (spin), u8 (check), text (string, combo); null: the handler applies it
  OptionHandler handler;
};

constexpr int OptionCount = 80;
// The rows in listing order, closed by a row of uci type UciEnd.
extern const OptionRecord OptionTable[OptionCount + 1];
extern const char ComboValueTable[1][8][32];

// The thread count the engine starts with: one per processor it may run on.
i32 start_threads();
// The default a listing shows: the row's own, or the start value where that
// depends on the machine.
i32 listed_default(const OptionRecord& row);

// Applies the text of one setoption line (after "setoption name ").
void set_option(const char* text);

}  // namespace vornath
