// Run-time loading of a shared library and lookup of its exports by name.
#pragma once

namespace vornath {

using Library = void*;

// Loads the library `file`; null when it cannot be loaded. A bare file name
// is also looked for beside the executable and in the working directory.
Library library_open(const char* file);
// Address of the export `name`, or null.
void* library_symbol(Library lib, const char* name);
void library_close(Library lib);

}  // namespace vornath
