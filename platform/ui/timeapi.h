// Multimedia timer resolution requests. The machine clock always keeps
// millisecond resolution; the requests are counted so that a balance of
// begin and end calls can be checked.
#pragma once

#include "platform/win32/types.h"

#define TIMERR_NOERROR 0u
#define TIMERR_NOCANDO 97u
typedef UINT MMRESULT;

MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

namespace platform::ui {
// Resolution requests begun and not yet ended, over all periods.
int ActiveTimerPeriodRequests();
}  // namespace platform::ui
