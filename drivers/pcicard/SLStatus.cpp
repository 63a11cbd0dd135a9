#include "drivers/pcicard/SLStatus.h"

#include <cstdio>
#include <cstring>

namespace sl {

void SetDriverError(StatusBlock* status, uint32_t code, const char* source, long line) {
  if (!status) return;
  status->code = code;
  std::memset(status->text, 0, sizeof status->text);
  std::snprintf(status->text, sizeof status->text, "Error %d %s %ld\n", static_cast<int>(code), source, line);
}

int64_t NowMilliseconds() {
  LARGE_INTEGER frequency;
  const LARGE_INTEGER count = KeQueryPerformanceCounter(&frequency);
  return count.QuadPart * 1000 / frequency.QuadPart;
}

}  // namespace sl
