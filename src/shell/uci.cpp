/*
 * Answers the uci and vci handshakes by printing an identity block and then walking OptionTable up
 * to its UciEnd row. A row's type indexes a name table and decides which further fields follow;
 * the line is assembled in a LineText and printed with one call. Both listings read the same
 * table, but the vci one skips hidden rows and draws on a larger set of type names.
 */
#include "shell/uci.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "base/print.h"
#include "shell/flags.h"
#include "shell/options.h"

namespace vornath {

// Indexed by uci_type, so the order must follow that enumeration's values.
static const char* const UciTypeNames[] = {"spin", "check", "button", "string", "combo"};
static const char* const VciTypeNames[] = {
    "spin", "binary", "check", "button", "string", "directory", "directory-multi-reset",
    "file", "combo"};
static const char* const SectionNames[] = {"General", "TessoBases", "Evaluation", "Timing",
                                           "Other"};

// One listing line, built whole before it is printed.
struct LineText {
  char text[2048];
  int length = 0;
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    if (length >= int(sizeof text) - 1) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text + length, sizeof text - length, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, not what fitted: at length 2000 a piece of 100 gives
    // 2100, cut back to 2047. Length thus stays on the terminating zero, and later pieces are
    // dropped by the test at the top.
    if (n > 0) length = std::min(length + n, int(sizeof text) - 1);
  }
};

static const char* bool_text(i32 v) { return v ? "true" : "false"; }

void uci_command() {
  print("id name %s %s\n", EngineName, EngineVersion);
  // The author line goes out in four pieces that together form one line.
  print("id author ");
  print("the Vornath ");
  print("developers");
  print("\n");
  print("id build Linux x86-64, C++20\n");
  print("id protocol uci vci\n");

  for (const OptionRecord* row = OptionTable; row->uci_type != UciEnd; row++) {
    LineText line;
    line.add("option name %s type %s", row->name, UciTypeNames[row->uci_type]);
    switch (row->uci_type) {
      case UciSpin:
        line.add(" min %d max %d default %d", row->min, row->max, listed_default(*row));
        break;
      case UciCheck:
        line.add(" default %s", bool_text(row->default_value));
        break;
      case UciString:
        line.add(" default NULL");
        break;
      case UciCombo:
        // In a combo row min is no bound: it picks the list in ComboValueTable, max counts its
        // values and default_value indexes the default.
        for (int i = 0; i < row->max; i++) line.add(" var %s", ComboValueTable[row->min][i]);
        line.add(" default %s", ComboValueTable[row->min][row->default_value]);
        break;
      default:
        break;
    }
    line.add("\n");
    print("%s", line.text);
  }
  print("uciok\n");
}

void vci_command() {
  VciMode.store(true, std::memory_order_relaxed);
  print("vci-echo\n");
  print("id %s %s\n", EngineName, EngineVersion);
  for (const char* section : SectionNames) print("sc %s\n", section);

  for (const OptionRecord* row = OptionTable; row->uci_type != UciEnd; row++) {
    if (row->vci_type == VciHidden) continue;
    LineText line;
    line.add("opt %s %s %s", row->name, row->category, VciTypeNames[row->vci_type]);
    switch (row->vci_type) {
      case VciCheck:
        line.add(" %s", bool_text(row->default_value));
        break;
      case VciSpin:
      case VciBinary:
        line.add(" %d %d %d", row->min, row->max, listed_default(*row));
        break;
      case VciCombo:
        for (int i = 0; i < row->max; i++) line.add(" %s", ComboValueTable[row->min][i]);
        // The starred default comes on top of the full list, so its value appears twice.
        line.add(" *%s", ComboValueTable[row->min][row->default_value]);
        break;
      default:
        break;
    }
    line.add("\n");
    print("%s", line.text);
  }
  print("vciok\n");
}

}  // namespace vornath
