// Entry points the shell calls in other subsystems: start-up steps, commands
// and option handlers. Option handlers share one form: they take the new value
// (0/1 for checks, 1 for strings, combos and buttons) and return a result
// (spins: the value applied when non-zero; buttons: non-zero on success).
#pragma once

#include "board/position.h"

namespace vornath {

// Board: position setup, new game, diagnostics.
extern bool PositionValid;                               // root position may be searched
void init_capture_order();                               // CaptureOrder table
void reset_game(Position& root);                         // start position, all tables cleared
void position_command(Position& root, const char* text);  // text after "position "
void perft_command(Position& root, const char* text);     // text after "perft "
void makeundo_command(Position& root);

// Material and piece-square tables (the material options rebuild the first).
void build_material_table();
void build_pst();

// Memory and hash tables.
void init_hash_defaults();  // mark tables unallocated, set default entry counts
i32 ResizeHash();
i32 ResizePawnHash();
i32 ResizePvHash(i32 megabytes);
i32 ResizeEvalHash(i32 kilobytes);
i32 ResizeWdlHash(i32 megabytes);
void ClearHash();
void ClearPvHash();
void ClearPawnHash();
void ClearEvalHash();
void ClearWdlHash();
void FreeHash();
void FreePvHash();
void FreePawnHash();
void FreeEvalHash();
void FreeWdlHash();

// Evaluation.
void init_king_shelter();
void eval_command(Position& root);

// Playing: go, supervision, threads, diagnostics.
void go_command(Position& root, const char* text);         // whole "go ..." line
void benchmark_command(Position& root, const char* gotext);
void mainline_command(Position& root);
void halt_search(int iteration);
void ponder_hit();
void InitThreads();
i32 StartThreads();

// Tablebases.
void bind_tablebase_library();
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
void wdl_lookup_command(Position& root);
void omni_lookup_command(Position& root);

}  // namespace vornath
