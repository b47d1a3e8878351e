// Handlers of the tablebase options: each runs on the command thread only.
#include <cstring>

#include "base/settings.h"
#include "tablebase/library_calls.h"
#include "tablebase/tablebase.h"

namespace vornath {

namespace {

// A management call that takes a text and may change which tables are in
// use; reports its result, 0 when unbound.
i32 table_text_call(TablebaseExport e, const char* text) {
  if (!guarded(e)) return 0;
  // wdl_probe answers from its cache before it asks the library, so entries kept across the change
  // would speak for the old table set. They go even if the call then fails.
  forget_probe_results();
  return export_fn<TextFn>(e)(text);
}

void weak_probe_loading(int allow) {
  if (guarded(SetWeakProbeLoading)) export_fn<IntArgFn>(SetWeakProbeLoading)(allow);
}

}  // namespace

i32 tb_bind_library(i32) {
  if (std::strcmp(TessoBaseDynamicLibraryFile, LoadedLibraryName) == 0) return 1;
  // Binding clears WdlLoaded and OmniRegistered, so both directories have to be loaded again
  // before a probe answers.
  return bind_and_start(TessoBaseDynamicLibraryFile);
}

i32 tb_load_wdl_directory(i32) {
  // Tables loaded before stay in use when a later directory fails.
  if (!table_text_call(LoadWdlBases, TessoWdlBaseDirectory)) return 0;
  store_relaxed(WdlLoaded, u8(1));
  return 1;
}

i32 tb_unload_all_wdl(i32) {
  if (!guarded(UnLoadWdlBases)) return 0;
  // The flag falls before the tables go: a probe that sees it cleared returns without reading the
  // cache or calling the library.
  store_relaxed(WdlLoaded, u8(0));
  forget_probe_results();
  return export_fn<ActionFn>(UnLoadWdlBases)();
}

i32 tb_register_omni_directory(i32) {
  if (!table_text_call(RegisterOmniBases, TessoOmniBaseDirectory)) return 0;
  store_relaxed(OmniRegistered, u8(1));
  return 1;
}

i32 tb_deregister_all_omni(i32) {
  if (!guarded(DeRegisterOmniBases)) return 0;
  store_relaxed(OmniRegistered, u8(0));
  forget_probe_results();
  return export_fn<ActionFn>(DeRegisterOmniBases)();
}

i32 tb_set_omni_cache(i32 megabytes) {
  return guarded(SetCacheOmniBase) ? export_fn<SizeFn>(SetCacheOmniBase)(megabytes) : 0;
}

i32 tb_set_dynamic_wdl_cache(i32 megabytes) {
  return guarded(SetCacheWdlBase) ? export_fn<SizeFn>(SetCacheWdlBase)(megabytes) : 0;
}

i32 tb_set_load_mode(i32) {
  // The library is told 1 for both of the first two texts; only WeakLoadAlways tells them apart.
  // It is set even when no library is bound, and another text changes neither.
  if (std::strcmp(LoadOnWeakProbe, "AllWays") == 0) {
    WeakLoadAlways = 1;
    weak_probe_loading(1);
  } else if (std::strcmp(LoadOnWeakProbe, "UnlessPondered") == 0) {
    WeakLoadAlways = 0;
    weak_probe_loading(1);
  } else if (std::strcmp(LoadOnWeakProbe, "Refrain") == 0) {
    WeakLoadAlways = 0;
    weak_probe_loading(0);
  }
  return 1;
}

i32 tb_bulk_load_directory(i32) {
  return table_text_call(BulkLoadDirectory, TessoWdlBulkDirectory);
}
i32 tb_bulk_load_name(i32) { return table_text_call(BulkLoadFile, TessoWdlBulkName); }
// Detaching also goes through table_text_call, so cached answers from the detached tables are
// dropped.
i32 tb_bulk_detach_directory(i32) {
  return table_text_call(BulkDetachDirectory, TessoWdlBulkDirectory);
}
i32 tb_bulk_detach_name(i32) { return table_text_call(BulkDetachFile, TessoWdlBulkName); }

i32 tb_informatory(i32) {
  if (!guarded(SendWdlCounters)) return 0;
  export_fn<IntArgFn>(SendWdlCounters)(1);
  // The export returns nothing, so 1 says only that the call was made.
  return 1;
}

}  // namespace vornath
