// The material table and the piece-square tables, built at start-up and
// whenever the slab that holds them is made anew; the material options
// rebuild the first.
#pragma once

namespace vornath {

// Every table of the evaluation's own, once the slab is carved.
void init_eval_tables();

void build_material_table();
void build_pst();

}  // namespace vornath
