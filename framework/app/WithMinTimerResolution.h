// Keeps the system timer resolution at 1 ms while the object exists.
#pragma once

namespace Orvanta {

class WithMinTimerResolution {
 public:
  WithMinTimerResolution();
  ~WithMinTimerResolution();
  WithMinTimerResolution(const WithMinTimerResolution&) = delete;
  WithMinTimerResolution& operator=(const WithMinTimerResolution&) = delete;
};

}  // namespace Orvanta
