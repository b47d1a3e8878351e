// Shared set-up of the library tests: the built TessoBaseLib.so opened in
// this process and called through the contract's types, probe records from
// FEN text, and small table files written with the core's writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/table.h"
#include "tablebase/contract.h"
#include "tablebase/tb_support.h"

namespace tesso::testing {

using namespace vornath;

struct Lib {
  HasBaseFn has_wdl, has_omni;
  ScoreFn wdl, omni;
  IntArgFn startup, weak_loading, send_counters;
  VersionFn version;
  TextFn load_wdl, register_omni, bulk_load_file, bulk_detach_file, bulk_load_directory,
      bulk_detach_directory;
  ActionFn unload_wdl, deregister_omni;
  SizeFn cache_omni, cache_wdl;
  VoidFn resume_loader, suspend_loader, reset_counters;
  CountFn max_wdl_pieces;
  void* export_named(const char* name) const;
  void* handle;
};

// Opened and started once per process.
Lib& lib();
// The same with every table dropped, weak loading allowed and the loader running.
Lib& fresh_lib();

// The record of a FEN (board, side to move, en-passant field); kings apart,
// the other men by ascending square, bishops with the light code.
ProbeRecord record_of(const std::string& fen);
// The men of a FEN as the tables place them, from its record.
Men men_of_fen(const std::string& fen);

// Wdl (-1, 0, 1) and omni code (1, 2, 3 + n) of a record; `ok` false when unanswered.
struct Answer {
  bool ok;
  int value;
};
Answer wdl_of(const std::string& fen, int mode = WdlLookup);
Answer omni_of(const std::string& fen);

// Standard output written while `body` runs.
std::string stdout_of(const std::function<void()>& body);

// Writes the tables of `stem` of that kind for both sides to move into
// `dir`, raw entry values (format.h) given by `raw(index, side)`.
void write_tables(const std::string& dir, const std::string& stem, TableKind kind,
                  const std::function<std::uint8_t(std::uint64_t, int)>& raw);

// The value those tables give for a FEN, as a probe should report it.
Answer pattern_answer(const std::string& fen, TableKind kind,
                      const std::function<std::uint8_t(std::uint64_t, int)>& raw);

// A directory under /tmp, removed with its files when the object goes.
using ScratchDir = vornath::testing::TempDir;

constexpr const char* GaviotaThreeMen = "/usr/share/gaviotatb/gtb4";

}  // namespace tesso::testing
