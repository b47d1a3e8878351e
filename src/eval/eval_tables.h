// The material table and the piece-square tables, built at start-up; the
// material options rebuild the first.
#pragma once

namespace vornath {

void build_material_table();
void build_pst();

}  // namespace vornath
