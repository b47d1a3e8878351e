// The library's messages: whole "info string" lines on standard output.
#pragma once

namespace tesso {

// Formats one line, prefixed "info string TessoBaseLib: ", and writes it with
// one stdio call and a flush. Stdio locks the stream for the call, so the
// line never lands inside a line the engine is writing.
void say(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

}  // namespace tesso
