// The option table and the variables behind it. Each variable is named as the
// protocol names the option; the table (options.cpp) points at them and the
// start-up sequence sets their start values.
#pragma once

#include "board/types.h"

namespace vornath {

constexpr int OptionTextSize = 1024;

// General
inline i32 Hash = 32;
inline i32 PawnsHash = 4;
inline u8 PawnsHashOneEighth = 1;
inline i32 Threads = 8;
inline i32 MultiPV = 1;
inline i32 MultiCentiPawnPV = 65535;
inline u8 DoHashFull = 1;
inline u8 TryLargePages = 0;

// TessoBases
inline char TessoBaseDynamicLibraryFile[OptionTextSize];
inline char TessoWdlBaseDirectory[OptionTextSize];
inline char TessoOmniBaseDirectory[OptionTextSize];
inline i32 WdlWeakProbeDepthHalfPly = -10;
inline i32 WdlDefiniteProbeDepthHalfPly = 40;
inline i32 WdlDefiniteProbeHeight = 5;
inline char LoadOnWeakProbe[16] = "AllWays";
// Load and detach of one directory share a buffer, as do load and detach of one name.
inline char TessoWdlBulkDirectory[OptionTextSize];
inline char TessoWdlBulkName[OptionTextSize];

// Evaluation
inline i32 WhiteBishopPair = 45, WhitePawn = 100, WhiteKnight = 300, WhiteLightBishop = 310,
           WhiteDarkBishop = 310, WhiteRook = 500, WhiteQueen = 950;
inline i32 BlackBishopPair = 45, BlackPawn = 100, BlackKnight = 300, BlackLightBishop = 310,
           BlackDarkBishop = 310, BlackRook = 500, BlackQueen = 950;
inline i32 MaterialWeighting = 1024, KingSafetyWeighting = 1024, StaticWeighting = 1024,
           MobilityWeighting = 1024, PawnsWeighting = 1024;

// Timing
inline u8 AlternativeTimeUsage = 0;
inline i32 BufferTime = 0;
inline u8 TimeImitateOpponent = 0, TimeMoreWhenLosing = 0, TimeMoreWhenWinning = 0;
inline i32 TimeEasyFactor = 15, TimeEasyFactorPonder = 33, TimeBattleFactor = 100,
           TimeOrdinaryFactor = 75, TimeAbsolutePercent = 25, TimeDesiredMillis = 40,
           TimeBookExitMoves = 0;

// Other
inline u8 Ponder = 0;
inline u8 VerifyNullMove = 1;
inline u8 AllowInstantMoveFromHash = 1;
inline i32 OutputDelay = 0;
inline i32 RandomCount = 0, RandomBits = 1;
inline u8 SplitAtCUT = 1;
inline i32 SplitDepthCUT = 16, SplitDepthALL = 14, SplitDepthPV = 14;
inline u8 AlwaysAnalyze = 0, TryPVinAnalysis = 1, FixedAgeAnalysis = 0, SendCurrmove = 1;
inline u8 ExtraExtendInCheck = 0;
inline u8 SendHash = 0;
inline u8 UCI_Chess960 = 0;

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

constexpr int OptionCount = 76;
// The rows in listing order, closed by a row of uci type UciEnd.
extern const OptionRecord OptionTable[OptionCount + 1];
extern const char ComboValueTable[1][8][32];

// Applies the text of one setoption line (after "setoption name ").
void set_option(const char* text);

}  // namespace vornath
