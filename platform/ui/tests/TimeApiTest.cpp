// Timer resolution requests: counted per period, balanced by their ends, and
// an end without its begin refused.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ui/timeapi.h"

namespace {

TEST(TimeApiTest, RequestsAreCountedUntilEachIsEnded) {
  int baseline = platform::ui::ActiveTimerPeriodRequests();
  ASSERT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  ASSERT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  ASSERT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
  EXPECT_EQ(platform::ui::ActiveTimerPeriodRequests(), baseline + 3);
  EXPECT_EQ(timeEndPeriod(5), TIMERR_NOERROR);
  // Period 5 has no request left; its end is refused and changes nothing.
  EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO);
  EXPECT_EQ(platform::ui::ActiveTimerPeriodRequests(), baseline + 2);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(platform::ui::ActiveTimerPeriodRequests(), baseline);
}

TEST(TimeApiTest, BadRequestsAreRefused) {
  int baseline = platform::ui::ActiveTimerPeriodRequests();
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  EXPECT_EQ(timeEndPeriod(7919), TIMERR_NOCANDO);  // never begun
  EXPECT_EQ(platform::ui::ActiveTimerPeriodRequests(), baseline);
}

TEST(TimeApiTest, RequestsFromManyThreadsBalance) {
  int baseline = platform::ui::ActiveTimerPeriodRequests();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) {
        timeBeginPeriod(1);
        timeEndPeriod(1);
      }
      timeBeginPeriod(1);
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(platform::ui::ActiveTimerPeriodRequests(), baseline + 4);
  for (int t = 0; t < 4; ++t) timeEndPeriod(1);
  EXPECT_EQ(platform::ui::ActiveTimerPeriodRequests(), baseline);
}

}  // namespace
