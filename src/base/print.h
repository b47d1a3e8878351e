// The one locked output routine for protocol lines.
#pragma once

namespace vornath {

// Formats, writes and flushes under the print lock; lines never interleave.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vornath
