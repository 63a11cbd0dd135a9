#include "platform/win32/power.h"

#include <mutex>

namespace {

std::mutex gMutex;
std::vector<EXECUTION_STATE> gRecord;
// Windows starts every thread continuous with nothing required.
thread_local EXECUTION_STATE tState = ES_CONTINUOUS;

constexpr EXECUTION_STATE kKnown =
    ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_USER_PRESENT | ES_AWAYMODE_REQUIRED | ES_CONTINUOUS;

}  // namespace

EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags) {
  if ((flags & ~kKnown) != 0) return 0;
  if ((flags & ES_AWAYMODE_REQUIRED) && !(flags & ES_CONTINUOUS)) return 0;
  EXECUTION_STATE previous = tState;
  // Without ES_CONTINUOUS the request is a one-time reset of the idle
  // timers and the thread's lasting state stays as it was.
  if (flags & ES_CONTINUOUS) tState = flags;
  std::lock_guard<std::mutex> lock(gMutex);
  gRecord.push_back(flags);
  return previous;
}

namespace platform {

std::vector<EXECUTION_STATE> RecordedExecutionStates() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gRecord;
}

void ClearRecordedExecutionStates() {
  std::lock_guard<std::mutex> lock(gMutex);
  gRecord.clear();
}

}  // namespace platform
