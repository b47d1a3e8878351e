/*
 * Applies one option line from the GUI to the engine's settings and holds the table that describes
 * each option. A table row ties a name to its type, range, default, target variable and handler.
 * set_option trims the line, finds the row by name, converts the value by the row's type, stores
 * it in the target and then runs the handler for work such as resizing a table. Handlers mostly
 * take no value of their own, so the store has to come before the call. A spin handler may answer
 * with a different figure, which then goes into the reply.
 */
#include "shell/options.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/print.h"
#include "eval/eval_tables.h"
#include "memory/hash_tables.h"
#include "memory/tables.h"
#include "search/tt.h"
#include "shell/flags.h"
#include "shell/strength.h"
#include "smp/threads.h"
#include "tablebase/tablebase.h"

namespace vornath {

// Handlers whose entry point has another form than the row's.
// The spin value as the GUI sent it, before it was clamped to the row's range.
static i64 SpinAsked = 0;

// A size below the one asked for is said in one line, with the reason.
static i32 on_hash(i32 clamped) {
  // The result is compared with SpinAsked and not with clamped, so a request above the row's
  // maximum is explained even when the clamped size was fully granted.
  const i32 mb = ResizeHash();
  if (mb >= SpinAsked) return mb;
  // For 3000 MB, floor_log2 gives 11 and fits is 2048. The row's minimum of 1 keeps a zero away
  // from the logarithm.
  const i32 fits = i32(u64(1) << floor_log2(u64(clamped)));  // tables take a power of two
  char why[160];
  // n is the length of the first reason, or 0 if there is none. It is both the offset where the
  // second reason is written and the test for the "; " between them.
  int n = 0;
  // True only for a request above the maximum, since a request below the minimum is clamped
  // upwards. Asking for 100000 gives clamped 65536, and a result of 32768 MB would then add the
  // memory reason after this one.
  if (SpinAsked > clamped)
    n = std::snprintf(why, sizeof why, "%lld MB is above the maximum of %d MB",
                      (long long)SpinAsked, clamped);
  if (mb < fits)
    std::snprintf(why + n, sizeof why - n, "%snot enough free memory for %d MB", n ? "; " : "",
                  fits);
  else if (fits < clamped)
    std::snprintf(why + n, sizeof why - n, "%sa size of %d MB is rounded down to a power of two",
                  n ? "; " : "", clamped);
  // At least one reason has been written by now. Without the first, mb is below a request that is
  // at most clamped, so mb is either below fits, or it has reached fits and fits is below clamped.
  print("info string Hash cut to %d MB: %s\n", mb, why);
  return mb;
}
// Serves a spin row and a check row. The returned size replaces the figure in the spin's reply,
// while the check row ignores it.
static i32 on_pawn_hash(i32) { return ResizePawnHash(); }
static i32 on_threads(i32) { return StartThreads(); }
// Shared by the piece value, bishop pair and MaterialWeighting rows, whose new values take effect
// through a rebuilt table. Returning 0 tells set_option to report the value it stored.
static i32 on_material(i32) {
  build_material_table();
  return 0;
}
// Clearing the table means no pawn entry stored under the former weight can be read after the
// change.
static i32 on_pawns_weighting(i32) {
  ClearPawnHash();
  return 0;
}
// ClearHash returns nothing, so the 1 is what makes the button report "action worked true".
static i32 on_clear_hash(i32) {
  ClearHash();
  return 1;
}
// The flag is already stored when this runs, so the hash tables are set up again under the new
// choice.
static i32 on_large_pages(i32) { return ResizeHash(); }

// One row for each combo option, with room for 8 choices of up to 31 characters and their
// terminator. The slots after the last choice are zero-filled and read as empty strings.
const char ComboValueTable[1][8][32] = {
    {"AllWays", "UnlessPondered", "Refrain"},
};

// clang-format off
constexpr OptionRecord OptionTable[OptionCount + 1] = {
  {"Hash", "General", UciSpin, VciSpin, 1, 65536, 32, &Hash, on_hash},
  {"PawnsHash", "General", UciSpin, VciBinary, 1, 1024, 4, &PawnsHash, on_pawn_hash},
  {"PawnsHashOneEighth", "General", UciCheck, VciCheck, 0, 0, 1, &PawnsHashOneEighth, on_pawn_hash},
  {"PVHash", "General", UciSpin, VciBinary, 1, 1024, 2, nullptr, ResizePvHash},
  {"EvalHash", "General", UciSpin, VciBinary, 1, 1048576, 256, nullptr, ResizeEvalHash},
  {"Threads", "General", UciSpin, VciSpin, 1, MaxThreads, 8, &Threads, on_threads},
  {"Ponder", "Other", UciCheck, VciHidden, 0, 0, 0, &Ponder, nullptr},
  {"VerifyNullMove", "Other", UciCheck, VciCheck, 0, 0, 1, &VerifyNullMove, nullptr},
  {"AlternativeTimeUsage", "Timing", UciCheck, VciCheck, 0, 0, 0, &AlternativeTimeUsage, nullptr},
  {"AllowInstantMoveFromHash", "Other", UciCheck, VciCheck, 0, 0, 1, &AllowInstantMoveFromHash, nullptr},
  {"BufferTime", "Timing", UciSpin, VciSpin, 0, 10000, 0, &BufferTime, nullptr},
  {"Move Overhead", "Timing", UciSpin, VciSpin, 0, 10000, 0, &BufferTime, nullptr},
  {"OutputDelay", "Other", UciSpin, VciSpin, 0, 60000, 0, &OutputDelay, nullptr},
  {"TessoBaseDynamicLibraryFile", "TessoBases", UciString, VciString, 0, 0, 0, TessoBaseDynamicLibraryFile, tb_bind_library},
  {"TessoWdlBaseDirectory", "TessoBases", UciString, VciDirectory, 0, 0, 0, TessoWdlBaseDirectory, tb_load_wdl_directory},
  {"UnloadAllTessoWdlBases", "TessoBases", UciButton, VciButton, 0, 0, 0, nullptr, tb_unload_all_wdl},
  {"TessoOmniBaseDirectory", "TessoBases", UciString, VciDirectory, 0, 0, 0, TessoOmniBaseDirectory, tb_register_omni_directory},
  {"DeregisterAllTessoOmniBases", "TessoBases", UciButton, VciButton, 0, 0, 0, nullptr, tb_deregister_all_omni},
  {"TessoOmniBaseCacheSize", "TessoBases", UciSpin, VciBinary, 1, 1024, 1, nullptr, tb_set_omni_cache},
  {"DynamicLoadWdlBaseCacheSize", "TessoBases", UciSpin, VciBinary, 1, 65536, 1, nullptr, tb_set_dynamic_wdl_cache},
  {"WdlHashSize", "TessoBases", UciSpin, VciBinary, 1, 4096, 1, nullptr, ResizeWdlHash},
  {"WdlWeakProbeDepthHalfPly", "TessoBases", UciSpin, VciSpin, -10, 255, -10, &WdlWeakProbeDepthHalfPly, nullptr},
  {"WdlDefiniteProbeDepthHalfPly", "TessoBases", UciSpin, VciSpin, -10, 255, 40, &WdlDefiniteProbeDepthHalfPly, nullptr},
  {"WdlDefiniteProbeHeight", "TessoBases", UciSpin, VciSpin, 1, 255, 5, &WdlDefiniteProbeHeight, nullptr},
  {"LoadOnWeakProbe", "TessoBases", UciCombo, VciCombo, 0, 3, 0, LoadOnWeakProbe, tb_set_load_mode},
  {"TessoWdlBulkLoadThisDirectory", "TessoBases", UciString, VciDirectoryMultiReset, 0, 0, 0, TessoWdlBulkDirectory, tb_bulk_load_directory},
  {"TessoWdlBulkLoadThisName", "TessoBases", UciString, VciString, 0, 0, 0, TessoWdlBulkName, tb_bulk_load_name},
  {"TessoWdlBulkDetachThisDirectory", "TessoBases", UciString, VciDirectoryMultiReset, 0, 0, 0, TessoWdlBulkDirectory, tb_bulk_detach_directory},
  {"TessoWdlBulkDetachThisName", "TessoBases", UciString, VciString, 0, 0, 0, TessoWdlBulkName, tb_bulk_detach_name},
  {"TessoInformatory", "TessoBases", UciButton, VciButton, 0, 0, 0, nullptr, tb_informatory},
  {"MultiPV", "General", UciSpin, VciSpin, 1, 250, 1, &MultiPV, nullptr},
  {"MultiCentiPawnPV", "General", UciSpin, VciSpin, 1, 65535, 65535, &MultiCentiPawnPV, nullptr},
  {"RandomCount", "Other", UciSpin, VciSpin, 0, 8, 0, &RandomCount, nullptr},
  {"RandomBits", "Other", UciSpin, VciSpin, 1, 3, 1, &RandomBits, nullptr},
  {"SplitAtCUT", "Other", UciCheck, VciCheck, 0, 0, 1, &SplitAtCUT, nullptr},
  {"SplitDepthCUT", "Other", UciSpin, VciSpin, 16, 20, 16, &SplitDepthCUT, nullptr},
  {"SplitDepthALL", "Other", UciSpin, VciSpin, 12, 20, 14, &SplitDepthALL, nullptr},
  {"SplitDepthPV", "Other", UciSpin, VciSpin, 10, 20, 12, &SplitDepthPV, nullptr},
  {"WhiteBishopPair", "Evaluation", UciSpin, VciSpin, 1, 150, 45, &WhiteBishopPair, on_material},
  {"WhitePawn", "Evaluation", UciSpin, VciSpin, 50, 200, 100, &WhitePawn, on_material},
  {"WhiteKnight", "Evaluation", UciSpin, VciSpin, 150, 500, 300, &WhiteKnight, on_material},
  {"WhiteLightBishop", "Evaluation", UciSpin, VciSpin, 150, 500, 310, &WhiteLightBishop, on_material},
  {"WhiteDarkBishop", "Evaluation", UciSpin, VciSpin, 150, 500, 310, &WhiteDarkBishop, on_material},
  {"WhiteRook", "Evaluation", UciSpin, VciSpin, 300, 700, 500, &WhiteRook, on_material},
  {"WhiteQueen", "Evaluation", UciSpin, VciSpin, 500, 1500, 950, &WhiteQueen, on_material},
  {"BlackBishopPair", "Evaluation", UciSpin, VciSpin, 1, 150, 45, &BlackBishopPair, on_material},
  {"BlackPawn", "Evaluation", UciSpin, VciSpin, 50, 200, 100, &BlackPawn, on_material},
  {"BlackKnight", "Evaluation", UciSpin, VciSpin, 150, 500, 300, &BlackKnight, on_material},
  {"BlackLightBishop", "Evaluation", UciSpin, VciSpin, 150, 500, 310, &BlackLightBishop, on_material},
  {"BlackDarkBishop", "Evaluation", UciSpin, VciSpin, 150, 500, 310, &BlackDarkBishop, on_material},
  {"BlackRook", "Evaluation", UciSpin, VciSpin, 300, 700, 500, &BlackRook, on_material},
  {"BlackQueen", "Evaluation", UciSpin, VciSpin, 500, 1500, 950, &BlackQueen, on_material},
  {"MaterialWeighting", "Evaluation", UciSpin, VciSpin, 512, 2048, 1024, &MaterialWeighting, on_material},
  {"KingSafetyWeighting", "Evaluation", UciSpin, VciSpin, 512, 2048, 1024, &KingSafetyWeighting, nullptr},
  {"StaticWeighting", "Evaluation", UciSpin, VciSpin, 512, 2048, 1024, &StaticWeighting, nullptr},
  {"MobilityWeighting", "Evaluation", UciSpin, VciSpin, 512, 2048, 1024, &MobilityWeighting, nullptr},
  {"PawnsWeighting", "Evaluation", UciSpin, VciSpin, 512, 2048, 1024, &PawnsWeighting, on_pawns_weighting},
  {"AlwaysAnalyze", "Other", UciCheck, VciCheck, 0, 0, 0, &AlwaysAnalyze, nullptr},
  {"TryPVinAnalysis", "Other", UciCheck, VciCheck, 0, 0, 1, &TryPVinAnalysis, nullptr},
  {"FixedAgeAnalysis", "Other", UciCheck, VciCheck, 0, 0, 0, &FixedAgeAnalysis, nullptr},
  {"SendCurrmove", "Other", UciCheck, VciCheck, 0, 0, 1, &SendCurrmove, nullptr},
  {"DoHashFull", "General", UciCheck, VciCheck, 0, 0, 1, &DoHashFull, nullptr},
  {"Clear Hash", "Other", UciButton, VciHidden, 0, 0, 0, nullptr, on_clear_hash},
  {"TimeImitateOpponent", "Timing", UciCheck, VciCheck, 0, 0, 0, &TimeImitateOpponent, nullptr},
  {"TimeMoreWhenLosing", "Timing", UciCheck, VciCheck, 0, 0, 0, &TimeMoreWhenLosing, nullptr},
  {"TimeMoreWhenWinning", "Timing", UciCheck, VciCheck, 0, 0, 0, &TimeMoreWhenWinning, nullptr},
  {"TimeEasyFactor", "Timing", UciSpin, VciSpin, 10, 100, 15, &TimeEasyFactor, nullptr},
  {"TimeEasyFactorPonder", "Timing", UciSpin, VciSpin, 10, 100, 33, &TimeEasyFactorPonder, nullptr},
  {"TimeBattleFactor", "Timing", UciSpin, VciSpin, 10, 500, 100, &TimeBattleFactor, nullptr},
  {"TimeOrdinaryFactor", "Timing", UciSpin, VciSpin, 10, 500, 75, &TimeOrdinaryFactor, nullptr},
  {"TimeAbsolutePercent", "Timing", UciSpin, VciSpin, 10, 100, 25, &TimeAbsolutePercent, nullptr},
  {"TimeDesiredMillis", "Timing", UciSpin, VciSpin, 10, 1000, 40, &TimeDesiredMillis, nullptr},
  {"TimeBookExitMoves", "Timing", UciSpin, VciSpin, 0, 20, 0, &TimeBookExitMoves, nullptr},
  {"ExtraExtendInCheck", "Other", UciCheck, VciCheck, 0, 0, 0, &ExtraExtendInCheck, nullptr},
  {"TryLargePages", "General", UciCheck, VciCheck, 0, 0, 0, &TryLargePages, on_large_pages},
  {"SendHash", "Other", UciCheck, VciCheck, 0, 0, 0, &SendHash, nullptr},
  {"UCI_Chess960", "Other", UciCheck, VciCheck, 0, 0, 0, &UCI_Chess960, nullptr},
  {"UCI_LimitStrength", "Other", UciCheck, VciCheck, 0, 0, 0, &UCI_LimitStrength, nullptr},
  {"UCI_Elo", "Other", UciSpin, VciSpin, StrengthEloMin, StrengthEloMax, 2000, &UCI_Elo, nullptr},
  {"UCI_ShowWDL", "Other", UciCheck, VciCheck, 0, 0, 0, &UCI_ShowWDL, nullptr},
  {"", "", UciEnd, VciHidden, 0, 0, 0, nullptr, nullptr},
};
// clang-format on
static_assert(OptionTable[OptionCount].uci_type == UciEnd && OptionTable[OptionCount - 1].name[0],
              "every row is in the table, closed by the end row");

// Keeps the count within 1 to MaxThreads, so a processor count of 0 still gives one thread.
i32 start_threads() {
  return ProcessorCount < 1 ? 1 : ProcessorCount < MaxThreads ? ProcessorCount : MaxThreads;
}

// The default to show for a row. The Threads row is recognised by its target address, so its name
// may change freely, and the 8 in its table entry is not what this returns.
i32 listed_default(const OptionRecord& row) {
  // the thread count starts at what this machine offers, not at a fixed figure
  if (row.target == &Threads) return start_threads();
  return row.default_value;
}

// Text buffers behind string and combo rows.
static std::size_t text_capacity(const OptionRecord& row) {
  // Every combo row gets the size of the LoadOnWeakProbe buffer, so a second combo with a smaller
  // buffer would need its own case here. Each string row's buffer must hold at least
  // OptionTextSize bytes.
  return row.uci_type == UciCombo ? sizeof LoadOnWeakProbe : std::size_t(OptionTextSize);
}

// Copies the value into the row's buffer, cut to fit with its terminator.
static void store_text(const OptionRecord& row, const char* value) {
  char* buffer = static_cast<char*>(row.target);
  std::size_t n = std::strlen(value);
  // One byte is held back for the terminator, so a value of exactly the buffer's size loses its
  // last character.
  std::size_t room = text_capacity(row) - 1;
  if (n > room) n = room;
  std::memcpy(buffer, value, n);
  buffer[n] = 0;
}

// The value text as a 32-bit integer: leading number only, 0 if none;
// out-of-range numbers saturate instead of wrapping.
static i32 parse_value(const char* s) {
  // Parsing in 64 bits lets the range checks see an oversized number: "5000000000" becomes
  // 2147483647, "12abc" becomes 12 and "abc" becomes 0.
  long long v = std::strtoll(s, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return i32(v);
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Expects the text to start with the option's name, as in "Hash value 64". The result is told to
// the GUI by info lines; nothing is returned to the caller.
void set_option(const char* line) {
  // The text is trimmed in a copy; a line is never longer than the line buffer.
  static char text[65536];
  // 1. trim blanks and tabs at both ends
  while (is_blank(*line)) line++;
  std::size_t len = std::strlen(line);
  // The cut comes before the trailing trim, so blanks left at the end of a shortened line are
  // removed too, and one byte stays free for the terminator.
  if (len >= sizeof text) len = sizeof text - 1;
  while (len > 0 && is_blank(line[len - 1])) len--;
  std::memcpy(text, line, len);
  text[len] = 0;

  // 2. the name ends one blank before "value", or one character before the end
  const char* value_word = std::strstr(text, "value");
  // In "Hash value 64" the word starts at 5, so n is 4. Without a value, "Clear Hash" has length
  // 10 and n is 9, which still finds its row by prefix. The search takes the first lower-case
  // "value", so no option name may contain that word.
  long n = value_word ? long(value_word - text) - 1 : long(len) - 1;

  // 3. first row whose name begins with those n characters, in any case (GUIs
  // may send names as they like); an empty name (or "value" first) names no row
  const OptionRecord* row = nullptr;
  if (n > 0) {
    // Table order decides between names that share a beginning. PawnsHash must stand before
    // PawnsHashOneEighth, and TimeEasyFactor before TimeEasyFactorPonder, or the shorter name
    // would select the longer row.
    for (const OptionRecord* r = OptionTable; r->uci_type != UciEnd; r++) {
      if (strncasecmp(r->name, text, std::size_t(n)) == 0) {
        row = r;
        break;
      }
    }
  }
  if (!row) {
    print("info string Optional unknown: %s\n", text);
    return;
  }

  // 4. buttons act without a value
  if (row->uci_type == UciButton) {
    // The 1 is a fixed argument with no meaning for a button. A button without a handler would
    // report "false".
    i32 worked = row->handler ? row->handler(1) : 0;
    print("info string Button %s pushed, action worked %s\n", row->name, worked ? "true" : "false");
    return;
  }

  // 5. the value starts one blank after "value"
  if (!value_word) return;
  // If the text ends right after "value", this points at the terminator and the value is empty: a
  // string is cleared, a check keeps its state and a spin reads 0 before clamping.
  const char* value = value_word[5] ? value_word + 6 : value_word + 5;

  // No default case is needed for the other types: buttons have returned above, and the search
  // loop never selects the end row.
  switch (row->uci_type) {
    case UciString:   // 6.
    case UciCombo: {  // 9. the text is not compared with the choices
      // The handler gets only a 1 and has to find the text in the row's buffer. The bulk load and
      // detach rows share their buffers, so each new text replaces the other's. The reply prints
      // the buffer, so it shows a value as it was cut.
      store_text(*row, value);
      print("info string Optional %s %s\n", row->name, static_cast<const char*>(row->target));
      if (row->handler) row->handler(1);
      return;
    }
    case UciCheck: {  // 7.
      // Dereferenced without a null test, so each check row must have a one-byte target; string
      // and combo rows need their buffer in the same way.
      u8& flag = *static_cast<u8*>(row->target);
      bool is_false = strcasecmp(value, "false") == 0;
      bool is_true = strcasecmp(value, "true") == 0;
      if (is_false || is_true) {
        u8 want = is_true ? 1 : 0;
        // An unchanged flag returns before the handler, which spares a costly step such as
        // resizing the hash for TryLargePages.
        if (flag == want) {
          print("info string Optional %s allready %s\n", row->name, want ? "true" : "false");
          return;
        }
        flag = want;
        if (row->handler) row->handler(want);
      }
      // Any text other than true or false, such as "1", arrives here with the flag untouched and
      // the handler not run, and the reply states the current setting.
      print("info string Optional %s %s\n", row->name, flag ? "true" : "false");
      return;
    }
    case UciSpin: {  // 8.
      i32 v = parse_value(value);
      // Must be recorded before the clamping below, because on_hash compares it with both the
      // clamped and the applied size.
      SpinAsked = v;
      if (v < row->min) v = row->min;
      if (v > row->max) v = row->max;
      // Rows such as PVHash have no target and pass the number straight to the handler. With no
      // stored value to compare, sending the same number again runs the handler again.
      if (row->target) {
        i32& var = *static_cast<i32*>(row->target);
        // BufferTime and Move Overhead share one variable, so setting either to the value the
        // other has just stored is answered as already set.
        if (var == v) {
          print("info string Optional %s allready %d\n", row->name, v);
          return;
        }
        // Stored ahead of the handler call, since functions such as build_material_table take no
        // argument and can only see the new value through the variable.
        var = v;
      }
      if (row->handler) {
        i32 applied = row->handler(v);
        // Changes only the figure in the reply; the target is not written again here.
        if (applied != 0) v = applied;
      }
      print("info string Optional %s %d\n", row->name, v);
      return;
    }
  }
}

}  // namespace vornath
