// Run-time loading of a shared library and lookup of its exports by name.
#pragma once

#include <cstddef>

namespace vornath {

using Library = void*;

// The file-name ending of the system's shared libraries, with its dot.
extern const char LibraryExtension[];

// Loads the library `file` exactly as named: a path is taken relative to the
// working directory or as absolute, a bare name goes to the system loader's
// own search. Null when it cannot be loaded.
Library library_open(const char* file);
// Address of the export `name`, or null.
void* library_symbol(Library lib, const char* name);
void library_close(Library lib);

// The folder of the running executable, with a trailing slash; false (and an
// empty text) when it cannot be read or does not fit in `size` bytes.
bool executable_directory(char* out, std::size_t size);

}  // namespace vornath
