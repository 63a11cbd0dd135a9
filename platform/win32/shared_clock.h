// The machine clock shared with the programs attached to a serving machine.
// The machine publishes its clock (manual or real, the manual time, the
// offsets) into one small shared page per program; the program's clock reads
// that page instead of its own, so manual time set by a test moves for every
// program at once. The program counts its threads asleep in machine waits
// into its page, which Clock::WaitForBlockedThreads in the machine adds to
// its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform {

struct SharedClockPage {
  std::atomic<uint32_t> sequence;  // odd while the machine writes
  std::atomic<uint32_t> manual;
  std::atomic<int64_t> manualNow;
  std::atomic<int64_t> manualWall;
  std::atomic<int64_t> realOffset;
  std::atomic<int64_t> wallOffset;
  std::atomic<int64_t> boot;  // the machine's boot on the system's monotonic clock, 100 ns
  std::atomic<int32_t> blocked;  // the program's threads asleep in machine waits
};

// Machine side: writes the clock into a page now and at every change.
void PublishClock(SharedClockPage* page);
void StopPublishingClock(SharedClockPage* page);
// Called after every change of the machine clock (a mode switch, an
// advance), outside the clock's lock.
void SetClockObserver(std::function<void()> observer);
// Threads of attached programs asleep in machine waits, for
// Clock::WaitForBlockedThreads and Clock::BlockedThreads.
void SetBlockedElsewhere(std::function<int()> count);

// Program side: the clock follows the page from now on (null: its own
// again). WakeForSharedClock wakes every wait so it looks at the clock again.
void FollowSharedClock(SharedClockPage* page);
void WakeForSharedClock();

}  // namespace platform
