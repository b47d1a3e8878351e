// Placeholders until the material and piece-square tables land; their owner deletes each as it is built.
#include "shell/hooks.h"

namespace vornath {

void build_material_table() {}
void build_pst() {}

}  // namespace vornath
