// Placeholders until the tablebase binding lands; its owner deletes each as it is built.
#include "shell/hooks.h"

namespace vornath {

void bind_tablebase_library() {}
i32 tb_bind_library(i32) { return 0; }
i32 tb_load_wdl_directory(i32) { return 0; }
i32 tb_unload_all_wdl(i32) { return 0; }
i32 tb_register_omni_directory(i32) { return 0; }
i32 tb_deregister_all_omni(i32) { return 0; }
i32 tb_set_omni_cache(i32 mb) { return mb; }
i32 tb_set_dynamic_wdl_cache(i32 mb) { return mb; }
i32 tb_set_load_mode(i32) { return 0; }
i32 tb_bulk_load_directory(i32) { return 0; }
i32 tb_bulk_load_name(i32) { return 0; }
i32 tb_bulk_detach_directory(i32) { return 0; }
i32 tb_bulk_detach_name(i32) { return 0; }
i32 tb_informatory(i32) { return 0; }
void wdl_lookup_command(Position&) {}
void omni_lookup_command(Position&) {}

}  // namespace vornath
