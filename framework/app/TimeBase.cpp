#include "framework/app/TimeBase.h"

#include <cmath>
#include <ctime>

#include "framework/core/UString.h"
#include "platform/win32/clock.h"
#include "platform/win32/threads.h"

namespace Orvanta {

double GetCurrentTime() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.u.LowPart = now.dwLowDateTime;
  ticks.u.HighPart = now.dwHighDateTime;
  return static_cast<double>(ticks.QuadPart) / 10000000.0 - kSecondsFrom1601To2001;
}

UString GetDateTimeString() {
  // 2001-01-01 is 978307200 seconds after the C epoch.
  time_t seconds = static_cast<time_t>(std::floor(GetCurrentTime() + 978307200.0));
  struct tm local;
  localtime_r(&seconds, &local);
  char buffer[128];
  size_t n = std::strftime(buffer, sizeof buffer, "%a %b %d %I:%M:%S %p", &local);
  buffer[n] = 0;
  return UString(buffer, UString::kASCII);
}

DWORD GetMainThreadID() {
  static DWORD cached = 0;
  if (!cached) cached = platform::MainThreadId();
  return cached;
}

}  // namespace Orvanta
