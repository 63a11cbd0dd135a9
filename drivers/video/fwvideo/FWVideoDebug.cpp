#include "drivers/video/fwvideo/FWVideoDebug.h"

#include <cstdarg>
#include <cstdio>

#include "platform/wdm/wdm.h"

void FWVideoPrint(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DbgPrintEx(79, 0, "%s", text);
}
