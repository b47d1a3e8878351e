// The settings: the variables behind the options, with their start values.
// Each is named as the protocol names its option; the option table in the
// shell points at them, and whatever reads a setting includes this header.
#pragma once

#include "base/ints.h"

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
// PV nodes split from depth 12 rather than 14: depth 16 came 3-5 % sooner
// at 8 and 14 threads, and no later at 2 and 4.
inline i32 SplitDepthCUT = 16, SplitDepthALL = 14, SplitDepthPV = 12;
inline u8 AlwaysAnalyze = 0, TryPVinAnalysis = 1, FixedAgeAnalysis = 0, SendCurrmove = 1;
inline u8 ExtraExtendInCheck = 0;
inline u8 SendHash = 0;
inline u8 UCI_Chess960 = 0;
inline u8 UCI_LimitStrength = 0;
inline i32 UCI_Elo = 2000;
inline u8 UCI_ShowWDL = 0;

}  // namespace vornath
