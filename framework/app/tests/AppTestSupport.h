// Helpers of the framework's application tests: a clean UI-thread queue, a
// pump, and a manual clock whose wall time starts on a whole second.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/messages.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace Orvanta::testing {

// Seconds since 2001 at which the manual wall clock starts.
inline constexpr int64_t kStartSecondsSince2001 = 800000000;

inline void DrainQueue() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// Dispatches everything that is queued or due now, as a run loop would.
inline int Pump() {
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++count;
  }
  return count;
}

inline void AdvanceAndPump(int64_t ms) {
  platform::Clock::AdvanceMs(ms);
  Pump();
}

class ManualClockTest : public ::testing::Test {
 protected:
  ManualClockTest() {
    platform::Clock::SetWallTime((12622780800LL + kStartSecondsSince2001) * 10000000LL);
    DrainQueue();
  }
  ~ManualClockTest() override { DrainQueue(); }
  platform::testing::ScopedManualClock fClock;
};

}  // namespace Orvanta::testing
