// The framework's time base: seconds since 2001-01-01 00:00 UTC, the local
// date-and-time text and the identity of the UI thread.
#pragma once

#include "platform/win32/types.h"

class UString;

namespace Orvanta {

// Seconds since 2001-01-01 00:00 UTC, from the system time.
double GetCurrentTime();
// The local date and time as "%a %b %d %I:%M:%S %p" gives it, one unit per byte.
UString GetDateTimeString();
// The UI thread: the process's earliest thread, determined once.
DWORD GetMainThreadID();

// Seconds from 1601-01-01 (the system time's origin) to 2001-01-01.
inline constexpr double kSecondsFrom1601To2001 = 12622780800.0;

}  // namespace Orvanta
