// Timers fire on the UI thread, on the machine clock, and survive being
// stopped, restarted or deleted from inside their own firing.
#include <atomic>
#include <thread>

#include "framework/app/Timer.h"
#include "framework/app/tests/AppTestSupport.h"
#include "platform/ui/timeapi.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"

namespace Orvanta {
namespace {

using testing::AdvanceAndPump;
using testing::Pump;

class CountingTimer : public Timer {
 public:
  void TimerFired() override {
    ++fCount;
    fThread = GetCurrentThreadId();
    if (fAction) fAction(*this);
  }
  int fCount = 0;
  DWORD fThread = 0;
  void (*fAction)(CountingTimer&) = nullptr;
};

class TimerTest : public testing::ManualClockTest {};

TEST_F(TimerTest, StartedOnAWorkerItFiresOnTheUIThread) {
  CountingTimer timer;
  timer.SetInterval(0.5);
  std::thread worker([&] { timer.Start(); });
  worker.join();
  EXPECT_EQ(timer.fCount, 0);
  Pump();  // the posted WM_TIMER sets the timer on this thread
  AdvanceAndPump(499);
  EXPECT_EQ(timer.fCount, 0);
  AdvanceAndPump(1);
  EXPECT_EQ(timer.fCount, 1);
  EXPECT_EQ(timer.fThread, GetCurrentThreadId());
  EXPECT_EQ(GetCurrentThreadId(), platform::MainThreadId());
  AdvanceAndPump(500);
  EXPECT_EQ(timer.fCount, 2);
}

// A worker's start that the UI thread sets a moment later keeps its due
// time to the millisecond, for intervals whose milliseconds have no exact
// binary form too.
TEST_F(TimerTest, AWorkersStartSetLaterFiresOnItsDueMillisecond) {
  for (int interval : {50, 70, 30, 90}) {
    SCOPED_TRACE(interval);
    CountingTimer timer;
    timer.SetInterval(interval / 1000.0);
    std::thread worker([&] { timer.Start(true); });
    worker.join();
    for (int ms = 1; ms < interval; ++ms) AdvanceAndPump(1);
    EXPECT_EQ(timer.fCount, 0) << "a millisecond before its time";
    AdvanceAndPump(1);
    EXPECT_EQ(timer.fCount, 1);
  }
}

TEST_F(TimerTest, ABlockedUIThreadGetsOneFiringAndTheNextWholePeriod) {
  CountingTimer timer;
  timer.SetInterval(1.0);
  timer.Start();
  platform::Clock::AdvanceMs(3500);  // the UI thread does not pump meanwhile
  Pump();
  EXPECT_EQ(timer.fCount, 1);
  // Missed periods are skipped; the next firing is at the next whole period.
  AdvanceAndPump(499);
  EXPECT_EQ(timer.fCount, 1);
  AdvanceAndPump(1);
  EXPECT_EQ(timer.fCount, 2);
  AdvanceAndPump(1000);
  EXPECT_EQ(timer.fCount, 3);
}

TEST_F(TimerTest, OverdueTimersFireWithTheFirstTimerMessage) {
  CountingTimer early, late, notYet;
  early.SetInterval(0.1);
  late.SetInterval(0.15);
  notYet.SetInterval(0.5);
  early.Start();
  late.Start();
  notYet.Start();
  platform::Clock::AdvanceMs(230);
  // One timer message is taken and dispatched: both overdue timers fire.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  DispatchMessageW(&msg);
  EXPECT_EQ(early.fCount, 1);
  EXPECT_EQ(late.fCount, 1);
  EXPECT_EQ(notYet.fCount, 0);
  // Both are set again for their next periods (300 ms), nothing is due now.
  EXPECT_EQ(Pump(), 0);
  AdvanceAndPump(69);
  EXPECT_EQ(early.fCount + late.fCount, 2);
  AdvanceAndPump(1);
  EXPECT_EQ(early.fCount, 2);
  EXPECT_EQ(late.fCount, 2);
}

TEST_F(TimerTest, StopOfAPendingTimerMeansItNeverFires) {
  CountingTimer timer;
  timer.SetInterval(0.1);
  std::thread worker([&] { timer.Start(); });
  worker.join();
  timer.Stop();
  Pump();
  AdvanceAndPump(1000);
  EXPECT_EQ(timer.fCount, 0);

  // Stop from a worker of a timer that is set.
  timer.Start();
  std::thread stopper([&] { timer.Stop(); });
  stopper.join();
  AdvanceAndPump(1000);
  EXPECT_EQ(timer.fCount, 0);
}

TEST_F(TimerTest, OneShotFiresOnceUntilStartedAgain) {
  CountingTimer timer;
  timer.SetInterval(0.2);
  timer.Start(true);
  AdvanceAndPump(200);
  AdvanceAndPump(1000);
  EXPECT_EQ(timer.fCount, 1);
  timer.Start(true);
  AdvanceAndPump(200);
  EXPECT_EQ(timer.fCount, 2);
}

TEST_F(TimerTest, IntervalZeroFiresEveryTenMilliseconds) {
  CountingTimer timer;
  timer.Start();
  for (int i = 1; i <= 5; ++i) {
    AdvanceAndPump(9);
    EXPECT_EQ(timer.fCount, i - 1);
    AdvanceAndPump(1);
    EXPECT_EQ(timer.fCount, i);
  }
}

TEST_F(TimerTest, SetIntervalOfASetTimerReschedulesFromNow) {
  CountingTimer timer;
  timer.SetInterval(1.0);
  timer.Start();
  AdvanceAndPump(500);
  timer.SetInterval(0.25);
  AdvanceAndPump(249);
  EXPECT_EQ(timer.fCount, 0);
  AdvanceAndPump(1);
  EXPECT_EQ(timer.fCount, 1);
  AdvanceAndPump(250);
  EXPECT_EQ(timer.fCount, 2);
}

TEST_F(TimerTest, StopOrStartInsideTimerFiredIsHonoured) {
  CountingTimer stopping;
  stopping.SetInterval(0.1);
  stopping.fAction = [](CountingTimer& t) { t.Stop(); };
  stopping.Start();
  AdvanceAndPump(100);
  AdvanceAndPump(1000);
  EXPECT_EQ(stopping.fCount, 1);

  // A restart from inside sets the timer once, not twice.
  CountingTimer restarting;
  restarting.SetInterval(0.1);
  restarting.fAction = [](CountingTimer& t) { t.Start(); };
  restarting.Start();
  for (int i = 1; i <= 4; ++i) {
    AdvanceAndPump(100);
    EXPECT_EQ(restarting.fCount, i);
  }
}

TEST_F(TimerTest, AnExceptionFromTimerFiredIsDroppedAndTheTimerGoesOn) {
  CountingTimer timer;
  timer.SetInterval(0.05);
  timer.fAction = [](CountingTimer&) { throw 42; };
  timer.Start();
  AdvanceAndPump(50);
  AdvanceAndPump(50);
  EXPECT_EQ(timer.fCount, 2);
}

class SelfDeletingTimer : public Timer {
 public:
  explicit SelfDeletingTimer(int* fired) : fFired(fired) {}
  void TimerFired() override {
    ++*fFired;
    delete this;
  }
  int* fFired;
};

TEST_F(TimerTest, ATimerMayDeleteItselfInItsOwnTimerFired) {
  int baseline = platform::ui::ActiveTimerPeriodRequests();
  int fired = 0;
  auto* timer = new SelfDeletingTimer(&fired);
  timer->SetInterval(0.1);
  timer->Start();
  // A watchdog: should the UI thread block (waiting for itself), it is
  // reported and released by moving the clock past any limit.
  std::atomic<bool> done{false}, blocked{false};
  std::thread watchdog([&] {
    while (!done) {
      if (platform::Clock::WaitForBlockedThreads(1, 20)) {
        blocked = true;
        platform::Clock::AdvanceMs(60000);
      }
    }
  });
  AdvanceAndPump(100);
  done = true;
  watchdog.join();
  EXPECT_FALSE(blocked.load());
  EXPECT_EQ(fired, 1);
  // The timer's data is gone (it held a resolution request) and nothing fires.
  EXPECT_EQ(platform::ui::ActiveTimerPeriodRequests(), baseline);
  AdvanceAndPump(1000);
  EXPECT_EQ(fired, 1);
}

// Deleting a timer from another thread while it fires waits for the firing.
std::atomic<bool> gDeleting{false};
std::atomic<bool> gDeleted{false};
std::atomic<bool> gDeletedWhileFiring{false};

class SlowTimer : public Timer {
 public:
  explicit SlowTimer(HANDLE inside) : fInside(inside) {}
  ~SlowTimer() override {}
  void TimerFired() override {
    HANDLE inside = fInside;
    SetEvent(inside);
    while (!gDeleting) std::this_thread::yield();
    platform::Clock::WaitForBlockedThreads(1);  // the deleting thread waits for this firing
    gDeletedWhileFiring = gDeleted.load();
  }
  HANDLE fInside;
};

TEST_F(TimerTest, DeletionFromAnotherThreadWaitsForTheFiring) {
  gDeleting = false;
  gDeleted = false;
  gDeletedWhileFiring = false;
  HANDLE inside = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto* timer = new SlowTimer(inside);
  timer->SetInterval(0.1);
  timer->Start();
  std::thread deleter([&] {
    WaitForSingleObject(inside, INFINITE);
    gDeleting = true;
    delete timer;
    gDeleted = true;
  });
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));  // the deleter waits for the firing
  AdvanceAndPump(100);
  deleter.join();
  EXPECT_FALSE(gDeletedWhileFiring.load());
  EXPECT_TRUE(gDeleted.load());
  CloseHandle(inside);
}

}  // namespace
}  // namespace Orvanta
