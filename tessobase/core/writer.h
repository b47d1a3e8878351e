// Writing a table file from one value per entry (raw values as in format.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ending.h"
#include "format.h"
#include "table.h"

namespace tesso {

// Compresses `raw` (one raw value per entry) into `path`; false with a reason
// in `error` when the file cannot be written. A distance table is written with
// 16-bit entries when given two-byte values (`RawValues::wide`), which only a
// mate too long for one byte needs. `block_bytes` (a multiple of 8, at most
// BlockEntries) is the unpacked size of a block.
bool write_table(const std::string& path, const Ending& e, int side, TableKind kind,
                 const std::vector<std::uint8_t>& raw, std::uint32_t longest, std::string& error,
                 std::uint32_t block_bytes = WriteBlockBytes);
bool write_table(const std::string& path, const Ending& e, int side, TableKind kind,
                 const RawValues& raw, std::uint32_t longest, std::string& error,
                 std::uint32_t block_bytes = WriteBlockBytes);

}  // namespace tesso
