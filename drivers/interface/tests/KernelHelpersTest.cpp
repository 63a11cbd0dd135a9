#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "drivers/interface/shell/PageMdl.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/shell/SystemInfo.h"
#include "drivers/interface/shell/TimerThread.h"
#include "drivers/interface/shell/WorkerThread.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::Clock;

TEST(RemoveGate, CloseWaitsUntilEveryHolderHasLeft) {
  RemoveGate gate;
  ASSERT_EQ(gate.Acquire(), STATUS_SUCCESS);
  ASSERT_EQ(gate.Acquire(), STATUS_SUCCESS);
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    gate.CloseAndWait();
    closed = true;
  });
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  gate.Release();
  EXPECT_TRUE(Clock::WaitForBlockedThreads(1));  // still waiting for the second
  EXPECT_FALSE(closed);
  gate.Release();
  closer.join();
  EXPECT_TRUE(closed);
  EXPECT_EQ(gate.InFlight(), 0);
}

TEST(RemoveGate, AcquireAfterCloseIsRefusedAndCounted) {
  RemoveGate gate;
  ASSERT_EQ(gate.Acquire(), STATUS_SUCCESS);
  gate.CloseAndWait(/*holding=*/true);
  for (LONG i = 1; i <= 3; ++i) {
    EXPECT_EQ(gate.Acquire(), STATUS_DELETE_PENDING);
    EXPECT_EQ(gate.Refused(), i);
  }
  gate.Reopen();
  EXPECT_EQ(gate.Acquire(), STATUS_SUCCESS);
  EXPECT_EQ(gate.InFlight(), 2);
}

struct TimerCount {
  std::atomic<int> fired{0};
  KEVENT event;
  std::atomic<KPRIORITY> priority{0};
  std::atomic<int> irql{-1};
  static void Routine(void* context) {
    auto* self = static_cast<TimerCount*>(context);
    self->priority = KeQueryPriorityThread(KeGetCurrentThread());
    self->irql = KeGetCurrentIrql();
    ++self->fired;
    KeSetEvent(&self->event, IO_NO_INCREMENT, FALSE);
  }
};

TEST(TimerThread, StartWithoutAPeriodStaysIdle) {
  platform::testing::ScopedManualClock manual;
  TimerCount count;
  KeInitializeEvent(&count.event, SynchronizationEvent, FALSE);
  TimerThread timer(&TimerCount::Routine, &count);
  ASSERT_TRUE(timer.HasThread());
  timer.Start(0, true);
  timer.Start(-5, false);
  EXPECT_EQ(platform::wdm::NextTimerDue(), platform::kNever);
  platform::wdm::AdvanceAndSettle(10 * platform::kTicksPerSecond);
  EXPECT_EQ(count.fired, 0);
}

TEST(TimerThread, FiresOnceOrEveryPeriodOnTheMachineClock) {
  platform::testing::ScopedManualClock manual;
  TimerCount count;
  KeInitializeEvent(&count.event, SynchronizationEvent, FALSE);
  TimerThread timer(&TimerCount::Routine, &count);
  timer.Start(10, false);
  EXPECT_EQ(timer.LastDueTime(), -100000);
  platform::wdm::AdvanceAndSettle(10 * platform::kTicksPerMillisecond);
  KeWaitForSingleObject(&count.event, Executive, KernelMode, FALSE, nullptr);
  platform::wdm::AdvanceAndSettle(100 * platform::kTicksPerMillisecond);
  EXPECT_EQ(count.fired, 1);
  timer.Start(5, true);
  for (int i = 0; i < 3; ++i) {
    platform::wdm::AdvanceAndSettle(5 * platform::kTicksPerMillisecond);
    KeWaitForSingleObject(&count.event, Executive, KernelMode, FALSE, nullptr);
  }
  timer.Stop();
  platform::wdm::AdvanceAndSettle(100 * platform::kTicksPerMillisecond);
  EXPECT_EQ(count.fired, 4);
  // The routine runs in the timer's own thread, at priority 17 and passive level.
  EXPECT_EQ(count.priority, TimerThread::kPriority);
  EXPECT_EQ(count.irql, PASSIVE_LEVEL);
}

class BlockingOwner : public WorkerThread::Owner {
 public:
  BlockingOwner() {
    KeInitializeEvent(&entered, SynchronizationEvent, FALSE);
    // One set lets exactly one pass leave the routine.
    KeInitializeEvent(&release, SynchronizationEvent, FALSE);
  }
  void DoWork() override {
    priority = KeQueryPriorityThread(KeGetCurrentThread());
    ++passes;
    KeSetEvent(&entered, IO_NO_INCREMENT, FALSE);
    KeWaitForSingleObject(&release, Executive, KernelMode, FALSE, nullptr);
    ++finished;
  }
  std::atomic<int> passes{0};
  std::atomic<int> finished{0};
  std::atomic<KPRIORITY> priority{0};
  KEVENT entered;
  KEVENT release;
};

TEST(WorkerThread, WakesDuringARunCauseOneMorePassAndDestructionWaitsForTheRoutine) {
  BlockingOwner owner;
  auto* worker = new (std::nothrow) WorkerThread(&owner, 16);
  ASSERT_NE(worker, nullptr);
  ASSERT_TRUE(worker->HasThread());
  worker->Wake();
  KeWaitForSingleObject(&owner.entered, Executive, KernelMode, FALSE, nullptr);
  worker->Wake();
  worker->Wake();
  KeSetEvent(&owner.release, IO_NO_INCREMENT, FALSE);
  KeWaitForSingleObject(&owner.entered, Executive, KernelMode, FALSE, nullptr);  // the one extra pass
  EXPECT_EQ(owner.passes, 2);
  // Destroy while the second pass is still inside the routine.
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    delete worker;
    destroyed = true;
  });
  ASSERT_TRUE(Clock::WaitForBlockedThreads(2));  // the routine and the destructor
  EXPECT_FALSE(destroyed);
  KeSetEvent(&owner.release, IO_NO_INCREMENT, FALSE);
  destroyer.join();
  EXPECT_EQ(owner.finished, 2);
  EXPECT_EQ(owner.passes, 2);
  EXPECT_EQ(owner.priority, 16);  // the owner's priority
}

TEST(PageMdl, TooFewPagesLeaveItEmpty) {
  platform::wdm::Pool::SetPageAllocationLimit(8 * PAGE_SIZE);
  PageMdl big(16 * PAGE_SIZE, true);
  EXPECT_TRUE(big.IsEmpty());
  EXPECT_EQ(big.GetSystemAddress(), nullptr);
  PageMdl fits(4 * PAGE_SIZE, true);
  platform::wdm::Pool::SetPageAllocationLimit(0);
  ASSERT_FALSE(fits.IsEmpty());
  auto* bytes = static_cast<uint8_t*>(fits.GetSystemAddress());
  ASSERT_NE(bytes, nullptr);
  bytes[0] = 1;
  bytes[4 * PAGE_SIZE - 1] = 2;
  EXPECT_EQ(fits.GetSystemAddress(), bytes);
}

TEST(SystemInfo, OsGenerations) {
  struct Case {
    uint32_t major, minor, servicePack;
    bool workstation;
    uint32_t generation;
  } cases[] = {
      {5, 1, 0, true, 1}, {5, 1, 2, true, 2}, {5, 1, 3, true, 3}, {5, 2, 0, false, 2}, {5, 0, 0, true, 0},
      {6, 0, 0, true, 4}, {6, 1, 0, true, 5}, {6, 1, 0, false, 4}, {6, 2, 0, false, 5}, {6, 3, 0, true, 5},
      {10, 0, 0, true, 4}, {4, 0, 0, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OsGenerationOf(c.major, c.minor, c.servicePack, c.workstation), c.generation)
        << c.major << "." << c.minor << " sp" << c.servicePack;
  EXPECT_EQ(GetOsGeneration(), 4u);  // the machine answers 10.0
}

TEST(SystemInfo, TickMillisecondsFollowTheMachineClock) {
  platform::testing::ScopedManualClock manual;
  const uint64_t before = GetTickMilliseconds();
  Clock::AdvanceMs(1500);
  EXPECT_EQ(GetTickMilliseconds() - before, 1500u);
}

TEST(SystemInfo, DebugPrintUsesTheDriversComponent) {
  platform::wdm::DebugLog::Clear();
  DebugPrint("value %d\n", 42);
  DebugPrint(nullptr);
  const auto lines = platform::wdm::DebugLog::Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "value 42\n");
  EXPECT_EQ(lines[0].component, 79u);
}

}  // namespace
