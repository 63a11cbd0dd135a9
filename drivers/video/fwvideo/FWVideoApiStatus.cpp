#include "drivers/video/fwvideo/FWVideoApiStatus.h"

#include <cstdio>
#include <cstring>

void FWVideoSetError(FWVideoApiStatus* status, uint32_t code, const char* unit, long line) {
  if (!status) return;
  std::memset(status->text, 0, sizeof status->text);
  std::snprintf(status->text, sizeof status->text, "%s %ld", unit, line);
  status->code = code;
}
