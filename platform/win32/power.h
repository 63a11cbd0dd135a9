// Power requests: a thread asks that the system (and the display) stay
// awake while it works. Nothing here sleeps, so the layer keeps the
// thread's state and a record of every request, which shows a program's
// keep-awake calls in its tests.
#pragma once

#include <vector>

#include "platform/win32/types.h"

typedef DWORD EXECUTION_STATE;

#define ES_SYSTEM_REQUIRED 0x00000001u
#define ES_DISPLAY_REQUIRED 0x00000002u
#define ES_USER_PRESENT 0x00000004u
#define ES_AWAYMODE_REQUIRED 0x00000040u
#define ES_CONTINUOUS 0x80000000u

// The calling thread's previous state; 0 (failure) for a combination of
// bits the platform does not know, or away mode without ES_CONTINUOUS.
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

namespace platform {
// Every accepted request of the process, in order.
std::vector<EXECUTION_STATE> RecordedExecutionStates();
void ClearRecordedExecutionStates();
}  // namespace platform
