#include "platform/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace vornath {

static Library open_path(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

Library library_open(const char* file) {
  if (!file || !*file) return nullptr;
  if (Library lib = open_path(file)) return lib;
  if (std::strchr(file, '/')) return nullptr;

  // The system search path skips the executable's directory and the working
  // directory, where a user drops a library next to the engine.
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) {
    path[n] = 0;
    if (char* slash = std::strrchr(path, '/')) {
      slash[1] = 0;
      if (std::strlen(path) + std::strlen(file) < sizeof path) {
        std::strcat(path, file);
        if (Library lib = open_path(path)) return lib;
      }
    }
  }
  if (std::snprintf(path, sizeof path, "./%s", file) < int(sizeof path)) return open_path(path);
  return nullptr;
}

void* library_symbol(Library lib, const char* name) {
  if (!lib || !name) return nullptr;
  return dlsym(lib, name);
}

void library_close(Library lib) {
  if (lib) dlclose(lib);
}

}  // namespace vornath
