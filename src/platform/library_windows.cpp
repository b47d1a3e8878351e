#include <windows.h>

#include <cstring>

#include "platform/library.h"

namespace vornath {

const char LibraryExtension[] = ".dll";

Library library_open(const char* file) {
  if (!file || !*file) return nullptr;
  // The loader's path rules want backslashes; the engine's own names use '/'.
  char path[MAX_PATH * 4];
  const std::size_t n = std::strlen(file);
  if (n >= sizeof path) return nullptr;
  for (std::size_t i = 0; i <= n; i++) path[i] = file[i] == '/' ? '\\' : file[i];
  // A bare name goes to the system loader's search, as on Linux, but without
  // the working directory (nor PATH), where a library may be left by anyone:
  // the application's folder and the system's.
  const bool bare = !std::strpbrk(path, "\\:");
  // no dialog box for a file that is not a library: the caller reports it
  DWORD old_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
  HMODULE lib =
      bare ? LoadLibraryExA(path, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) : LoadLibraryA(path);
  SetThreadErrorMode(old_mode, nullptr);
  return lib;
}

void* library_symbol(Library lib, const char* name) {
  if (!lib || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(HMODULE(lib), name));
}

void library_close(Library lib) {
  if (lib) FreeLibrary(HMODULE(lib));
}

bool executable_directory(char* out, std::size_t size) {
  if (size == 0) return false;
  out[0] = 0;
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return false;
  char* slash = std::strrchr(path, '\\');
  if (char* other = std::strrchr(path, '/'); other && (!slash || other > slash)) slash = other;
  if (!slash) return false;
  slash[1] = 0;
  if (std::size_t(slash + 2 - path) > size) return false;
  std::memcpy(out, path, std::size_t(slash + 2 - path));
  return true;
}

}  // namespace vornath
