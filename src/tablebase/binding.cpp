// Run-time binding of the tablebase library and the calls the search driver makes.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "base/print.h"
#include "base/settings.h"
#include "platform/library.h"
#include "tablebase/library_calls.h"
#include "tablebase/tablebase.h"

namespace vornath {

u8 TablebaseBound = 0;
u8 OmniRegistered = 0;
u8 WeakLoadAlways = 1;
void* TablebaseFunctions[ExportCount];
char LoadedLibraryName[OptionTextSize];

bool guarded(TablebaseExport e) {
  if (load_relaxed(TablebaseBound) && TablebaseFunctions[e]) return true;
  print("TessoBaseLibrary buys not in consist\n");
  return false;
}

namespace {

// A FIFO or a device would block the loader for good. Only a path can be
// checked: a bare name is searched for by the loader itself.
bool opens_safely(const char* path) {
  struct stat st;
  return !std::strchr(path, '/') || stat(path, &st) != 0 || S_ISREG(st.st_mode);
}

// Loads `path`, reporting it under the name `shown`, and fills the function table.
bool bind_path(const char* path, const char* shown) {
  store_relaxed(TablebaseBound, u8(0));
  // Whatever bind follows, nothing the old library loaded or answered holds.
  store_relaxed(WdlLoaded, u8(0));
  store_relaxed(OmniRegistered, u8(0));
  store_relaxed(MaxWdlPieces, 0);
  forget_probe_results();
  if (!opens_safely(path)) {
    print("info string %s: not a regular file\n", shown);
    return false;
  }
  // An earlier library stays loaded: nothing calls it while unbound.
  Library lib = library_open(path);
  if (!lib) {
    print("%s not detected\n", shown);
    return false;
  }
  print("%s found (file name), to do dynamic load functions\n", shown);
  for (int e = 0; e < ExportCount; e++) TablebaseFunctions[e] = library_symbol(lib, ExportNames[e]);
  store_relaxed(TablebaseBound, u8(1));
  if (guarded(SetWeakProbeLoading)) export_fn<IntArgFn>(SetWeakProbeLoading)(1);
  std::memcpy(LoadedLibraryName, TessoBaseDynamicLibraryFile, OptionTextSize);
  LoadedLibraryName[OptionTextSize - 1] = 0;
  return true;
}

// Every newly bound library is started and shows its version.
void start_library() {
  if (guarded(LibStartUp)) export_fn<IntArgFn>(LibStartUp)(1);
  char version[24] = {};
  if (guarded(LibraryVersion)) export_fn<VersionFn>(LibraryVersion)(version);
  version[sizeof version - 1] = 0;
  print("TessoBaseLib Version %s (dynamic)\n", version);
}

// A start-up name beside the engine's own binary: "./" is its folder and
// "../" the folder above, whatever the working directory, so a folder the
// engine merely starts in cannot slip a library into it.
bool bind_beside_binary(const char* stem) {
  char name[64];
  std::snprintf(name, sizeof name, "%s%s", stem, LibraryExtension);
  char path[OptionTextSize + 64];
  if (!executable_directory(path, sizeof path - 64)) {
    print("%s not detected\n", name);
    return false;
  }
  std::strcat(path, name);
  return bind_path(path, name);
}

}  // namespace

bool bind_tablebase_library(const char* file) { return bind_path(file, file); }

bool bind_and_start(const char* file) {
  if (!bind_tablebase_library(file)) return false;
  start_library();
  return true;
}

void bind_at_startup() {
  std::printf("TessoBaseLib Dynamic_Link\n");
  std::fflush(stdout);
  if (!bind_beside_binary(StartupLibraryNames[0]) && !bind_beside_binary(StartupLibraryNames[1]))
    return;
  start_library();
}

int tb_max_wdl_pieces() {
  // Asked at every search start: an unbound library answers 0 without a message.
  if (!load_relaxed(WdlLoaded) || !load_relaxed(TablebaseBound)) return 0;
  CountFn f = export_fn<CountFn>(MaximumWdlPieces);
  return f ? f() : 0;
}

// The driver's and the new game's own calls stay silent without a library:
// nobody asked for tables, so an error line at every go would be noise.
static bool bound(TablebaseExport e) {
  return load_relaxed(TablebaseBound) && TablebaseFunctions[e];
}

void tb_allow_loader() {
  if (bound(ResumeTableLoader)) export_fn<VoidFn>(ResumeTableLoader)();
}

void tb_pause_loader() {
  if (bound(SuspendTableLoader)) export_fn<VoidFn>(SuspendTableLoader)();
}

void tb_reset_counters() {
  if (bound(ResetWdlCounters)) export_fn<VoidFn>(ResetWdlCounters)();
}

}  // namespace vornath
