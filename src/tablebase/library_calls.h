// Typed access to the bound exports, and the guard every management call passes.
#pragma once

#include "tablebase/tablebase.h"

namespace vornath {

// The export's address as its signature; null when the library lacks it.
template <typename F>
inline F export_fn(TablebaseExport e) {
  return reinterpret_cast<F>(TablebaseFunctions[e]);
}

// True when the library is bound and has the export; otherwise prints the
// unbound message and the caller reports 0.
bool guarded(TablebaseExport e);

}  // namespace vornath
