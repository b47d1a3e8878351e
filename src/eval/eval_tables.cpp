// The builders of the evaluation's tables: at start-up, after each new slab,
// and (the material table) in the material options' handlers.
#include "eval/eval_tables.h"

#include "board/tables.h"
#include "eval/material.h"
#include "eval/pawn_endings.h"
#include "eval/pst.h"
#include "memory/hash_tables.h"

namespace vornath {

void build_material_table() {
  // The shell runs option handlers only while no search runs, so no
  // evaluation sees the table while it is refilled.
  if (MaterialTable) fill_material_table(MaterialTable);
  ClearEvalHash();
}

void build_pst() {
  if (PST) fill_pst(PST);
  // The pawn-ending square tables and the king-and-pawn tables belong to the
  // same start-up pass; no option changes them.
  init_pawn_ending_tables();
}

void init_eval_tables() {
  build_material_table();
  build_pst();
}

}  // namespace vornath
