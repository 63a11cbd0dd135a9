#include "plugins/premiere/DebugTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/win32/debugapi.h"

namespace zarn {

void DebugTrace(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::strncat(line, "\n", sizeof(line) - std::strlen(line) - 1);
  OutputDebugStringA(line);
}

}  // namespace zarn
