// Distance tables in the Gaviota format (*.gtb.cp1 .. *.gtb.cp4), served
// through Debian's Gaviota probing library. Registered directories add up;
// all of them must use one compression scheme. Probes are serialized: the
// Gaviota library answers wrongly when probed from several threads at once.
#pragma once

#include <cstddef>

#include "men.h"

namespace tesso {

// Registers the Gaviota tables of `dir`; the number of endings found (0 when
// there are none, or they cannot be used, which is then reported).
int gaviota_register(const char* dir);
// Drops every registered directory.
void gaviota_drop();
// Cache size in bytes for the Gaviota side, applied now or at the next registration.
void gaviota_set_cache(std::size_t bytes);

// True when a registered Gaviota table holds this ending.
bool gaviota_has(const Men& men);
// Omni code of the position (1 win, 2 draw, 3 + moves to mate for a loss); false when unknown.
bool gaviota_probe(const Men& men, int& code);

// Endings registered, for the file listings.
int gaviota_count();
const char* gaviota_ending(int i);  // e.g. "kqk", valid until the next registration or drop

}  // namespace tesso
