// The plug-in's diagnostic lines: formatted like printf and written to the
// debugger output, one line each.
#pragma once

namespace zarn {

void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zarn
