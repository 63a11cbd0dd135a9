// The debugger output of a program: what it writes with OutputDebugString.
// No debugger is attached here, so the lines are kept in the program (the
// latest 64 KiB of them) for tests to read, and written to standard error
// when ZARN_DEBUG_OUTPUT is set.
#pragma once

#include <string>

#include "platform/win32/types.h"

void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);

namespace platform {

// The text written since the last clear, UTF-8, in order.
std::string DebugOutputText();
void ClearDebugOutput();

}  // namespace platform
