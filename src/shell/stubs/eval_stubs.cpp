// Placeholders until the evaluation lands; its owner deletes each as it is built.
#include "shell/hooks.h"

namespace vornath {

void init_king_shelter() {}
void eval_command(Position&) {}

}  // namespace vornath
