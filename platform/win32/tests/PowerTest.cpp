// Keep-awake requests: the previous state comes back, continuous requests
// last, one-time ones do not, unknown bits are refused, and each accepted
// request is recorded.
#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/power.h"

namespace {

TEST(Power, ContinuousRequestsLastAndComeBackAsThePreviousState) {
  platform::ClearRecordedExecutionStates();
  std::thread([] {
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED |
                                      ES_AWAYMODE_REQUIRED),
              ES_CONTINUOUS);
    // A one-time request answers the lasting state and leaves it.
    EXPECT_EQ(SetThreadExecutionState(ES_SYSTEM_REQUIRED), 0x80000043u);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), 0x80000043u);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
  }).join();
  // Another thread has a state of its own.
  EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), ES_CONTINUOUS);
  EXPECT_EQ(platform::RecordedExecutionStates(),
            (std::vector<EXECUTION_STATE>{0x80000043u, 0x1u, 0x80000000u, 0x80000000u, 0x80000000u}));
}

TEST(Power, UnknownBitsAndAwayModeAloneAreRefusedAndNotRecorded) {
  platform::ClearRecordedExecutionStates();
  EXPECT_EQ(SetThreadExecutionState(0x100), 0u);
  EXPECT_EQ(SetThreadExecutionState(ES_AWAYMODE_REQUIRED), 0u);
  EXPECT_TRUE(platform::RecordedExecutionStates().empty());
}

}  // namespace
