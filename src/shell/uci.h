// Identification replies: the uci and vci handshakes with their option listings.
#pragma once

namespace vornath {

constexpr const char* EngineName = "Vornath";
constexpr const char* EngineVersion = "2.13c x64";

// "id" lines, one "option" line per row of the option table, "uciok".
void uci_command();
// Sets VciMode; "vci-echo", "id", the sections, one "opt" line per listed row, "vciok".
void vci_command();

}  // namespace vornath
