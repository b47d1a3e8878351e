// Placeholders until the board code lands; its owner deletes each as it is built.
#include "board/tables.h"
#include "shell/hooks.h"

namespace vornath {

bool PositionValid = false;
void init_capture_order() {}
void reset_game(Position&) {}
void position_command(Position&, const char*) {}
void perft_command(Position&, const char*) {}
void makeundo_command(Position&) {}
void init_slab(int) {}
void free_slab() {}

}  // namespace vornath
