/*
 * Wraps the dynamic loader and finds the executable's folder through /proc/self/exe.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "platform/library.h"

namespace vornath {

const char LibraryExtension[] = ".so";

Library library_open(const char* file) {
  if (!file || !*file) return nullptr;
  // RTLD_NOW resolves functions here, so a library with missing ones fails now and not at a later
  // call.
  return dlopen(file, RTLD_NOW | RTLD_LOCAL);
}

void* library_symbol(Library lib, const char* name) {
  if (!lib || !name) return nullptr;
  return dlsym(lib, name);
}

void library_close(Library lib) {
  if (lib) dlclose(lib);
}

bool executable_directory(char* out, std::size_t size) {
  if (size == 0) return false;
  out[0] = 0;
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return false;
  // readlink writes no terminator.
  path[n] = 0;
  char* slash = std::strrchr(path, '/');
  if (!slash) return false;
  slash[1] = 0;
  // Counts the slash and the terminator: "/opt/e" needs 6 bytes for "/opt/".
  if (std::size_t(slash + 2 - path) > size) return false;
  std::memcpy(out, path, std::size_t(slash + 2 - path));
  return true;
}

}  // namespace vornath
