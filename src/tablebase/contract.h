// What the tablebase library and the engine agree on: the probe record the
// engine fills, the exports it binds by name, their C signatures and the
// result codes they give.
#pragma once

#include <cstddef>

#include "board/types.h"

namespace vornath {

constexpr int ProbeMenMax = 4;   // men listed in a record besides the kings
constexpr u8 FusedPawnCode = 8;  // a white pawn with the black pawn straight in front

// Passed by address. Bytes 0..13 are filled by the engine; byte 14 is written
// by the wdl score and added to the node counter.
struct ProbeRecord {
  u8 code[4];    // folded board codes (dark bishops as light), or FusedPawnCode
  u8 square[4];  // for a fused pair the white pawn's square
  u8 white_king;
  u8 black_king;
  u8 white_to_move;  // 1 = white
  u8 any_pawn;       // 1 when any pawn is on the board
  u8 ep_square;      // 0 when none
  u8 count;          // listed men
  u8 nodes;          // written by the wdl score
  u8 unused;
};
static_assert(sizeof(ProbeRecord) == 16, "the probe record is 16 bytes");
static_assert(offsetof(ProbeRecord, square) == 4 && offsetof(ProbeRecord, white_king) == 8 &&
                  offsetof(ProbeRecord, black_king) == 9 &&
                  offsetof(ProbeRecord, white_to_move) == 10 &&
                  offsetof(ProbeRecord, any_pawn) == 11 && offsetof(ProbeRecord, ep_square) == 12 &&
                  offsetof(ProbeRecord, count) == 13 && offsetof(ProbeRecord, nodes) == 14,
              "probe record field offsets");

// Modes of the wdl score.
constexpr int WdlDefinite = 0, WdlWeak = 1, WdlLookup = 2;
// Omni result codes (low byte of the result): 3 is mated now, larger is a longer loss.
constexpr int OmniWin = 1, OmniDraw = 2, OmniMated = 3;

// The exports, in the order of ExportNames. The last seven are bound and never called.
enum TablebaseExport : int {
  HasWdlBase,
  HasOmniBase,
  WdlLibScore,
  OmniLibScore,
  LibStartUp,
  LibraryVersion,
  LoadWdlBases,
  RegisterOmniBases,
  UnLoadWdlBases,
  DeRegisterOmniBases,
  SetCacheOmniBase,
  SetCacheWdlBase,
  SetWeakProbeLoading,
  ResumeTableLoader,
  SuspendTableLoader,
  BulkLoadFile,
  BulkDetachFile,
  BulkLoadDirectory,
  BulkDetachDirectory,
  MaximumWdlPieces,
  ResetWdlCounters,
  SendWdlCounters,
  RegisterOmniInDirectory,
  LoadWdlInDirectory,
  LibExit,
  OmniFileNames,
  WdlFileNames,
  OmniFilesInfo,
  WdlFilesInfo,
  ExportCount
};
static_assert(ExportCount == 29, "the library has 29 exports");

inline constexpr const char* ExportNames[ExportCount] = {
    "HAS_WdlBase",
    "HAS_OmniBase",
    "TessoWdlLibScore",
    "TessoOmniLibScore",
    "TessoBaseLibStartUp",
    "GetTessoBaseLibraryVersion",
    "LoadWdlBases",
    "RegisterOmniBases",
    "UnLoadWdlBases",
    "DeRegisterOmniBases",
    "SetCacheOmniBase",
    "SetCacheWdlBase",
    "SetWeakProbeLoading",
    "ResumeTableLoader",
    "SuspendTableLoader",
    "TessoLibBulkLoadFile",
    "TessoLibBulkDetachFile",
    "TessoLibBulkLoadDirectory",
    "TessoLibBulkDetachDirectory",
    "GetMaximumWdlPieces",
    "ResetWdlCounters",
    "SendWdlCounters",
    "RegisterTessoOmniBasesInDirectory",
    "LoadTessoWdlBasesInDirectory",
    "TessoBaseLibExit",
    "OmniBase_FileNames",
    "WdlBase_FileNames",
    "FilesInfo_OmniBase",
    "FilesInfo_WdlBase",
};

// C signatures of the exports the engine calls. Management calls that return
// an int return non-zero on success (cache sizes: the size applied, 0 to keep).
extern "C" {
using HasBaseFn = int (*)(ProbeRecord* record);  // non-zero: a table exists
using ScoreFn = unsigned char (*)(ProbeRecord* record, int* result,
                                  int mode);  // non-zero: answered
using IntArgFn = void (*)(int);               // start-up, weak loading, counters
using VersionFn = void (*)(char* buffer);     // 24 bytes, terminated text
using TextFn = int (*)(const char* text);     // directories and file names
using ActionFn = int (*)();                   // unload, deregister
using SizeFn = int (*)(int megabytes);        // cache sizes
using VoidFn = void (*)();                    // loader control, counter reset
using CountFn = int (*)();                    // largest man count
}

}  // namespace vornath
