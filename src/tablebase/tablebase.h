// The tablebase layer: run-time binding of the library, the probe record,
// the bitbase result cache and the probes made by the evaluation, the root
// and the console. Without a library every probe is a cheap `false`.
#pragma once

#include "board/position.h"
#include "eval/tablebase_link.h"
#include "tablebase/contract.h"

namespace vornath {

// Flags (single bytes written on the command thread, read by every search
// thread). WdlLoaded, TablebaseUse and MaxWdlPieces are in tablebase_link.h.
extern u8 TablebaseBound;  // the function table is filled
extern u8 OmniRegistered;  // an omni directory has been registered
extern u8 WeakLoadAlways;  // LoadOnWeakProbe is "AllWays"

// One pointer per export, filled by name when binding.
extern void* TablebaseFunctions[ExportCount];
// The option text at the last successful bind.
extern char LoadedLibraryName[];

// File names tried at start-up, in this order, relative to the folder of the
// engine's binary (never the working directory).
// completed with the system's library extension (".so", ".dll")
inline constexpr const char* StartupLibraryNames[2] = {"./TessoBaseLib", "../TessoBaseLib"};

// Binds the library `file`, taken as given; false (after "%s not detected")
// when it cannot be loaded.
bool bind_tablebase_library(const char* file);
// Binds `file` and, on success, starts the library and prints its version.
bool bind_and_start(const char* file);
// Tries the start-up names, starts the library and prints its version.
void bind_at_startup();

// Builds the record of the current position for a wdl or an omni probe;
// false when more than four men besides the kings remain or no table exists.
enum class ProbeKind { Wdl, Omni };
bool build_probe_record(const Position& pos, ProbeKind kind, ProbeRecord& record);

// Drops every cached answer of the tables (the bitbase cache and the
// evaluations that came from it): called whenever the tables in use change.
void forget_probe_results();

// The attack information of the current ply must be computed for both probes.
// wdl_probe is in tablebase_link.h. omni_probe gives an omni result code.
bool omni_probe(Position& pos, int& result);

// The move the distance tables recommend, its result code and a flag (the
// piece it captured, or 1 when a win converts at once).
bool tb_best_move(Position& pos, Move& move, int& code, int& flag);

// Answers the root of a search from the distance tables: true with the move
// to play, after printing its PV line, when the fifty-move rule cannot come
// before the mate they promise. Also sets TablebaseUse and WdlDrawsOnly for
// the search that follows when it does not.
bool resolve_root(Position& pos, Move& best_move);

// Search-driver wrappers.
int tb_max_wdl_pieces();  // for MaxWdlPieces: 0 unless wdl bases are loaded
void tb_allow_loader();
void tb_pause_loader();
void tb_reset_counters();  // the new-game reset

// Option handlers, one form for all: they take the new value (0/1 for checks,
// 1 for strings, combos and buttons) and return a result (spins: the value
// applied when non-zero; buttons: non-zero on success).
i32 tb_bind_library(i32);
i32 tb_load_wdl_directory(i32);
i32 tb_unload_all_wdl(i32);
i32 tb_register_omni_directory(i32);
i32 tb_deregister_all_omni(i32);
i32 tb_set_omni_cache(i32 megabytes);
i32 tb_set_dynamic_wdl_cache(i32 megabytes);
i32 tb_set_load_mode(i32);
i32 tb_bulk_load_directory(i32);
i32 tb_bulk_load_name(i32);
i32 tb_bulk_detach_directory(i32);
i32 tb_bulk_detach_name(i32);
i32 tb_informatory(i32);

// Diagnostic commands on the root position.
void mainline_command(Position& root);
void wdl_lookup_command(Position& root);
void omni_lookup_command(Position& root);

}  // namespace vornath
