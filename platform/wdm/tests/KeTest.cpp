// Dispatcher objects, waits, timers, DPCs and system threads on the
// machine clock (manual in every test that times anything).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "BugCheckRecorder.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::Clock;
using platform::kTicksPerMillisecond;
using platform::testing::ScopedManualClock;
using wdmtest::BugCheckRecorder;

LARGE_INTEGER RelativeMs(LONGLONG ms) {
  LARGE_INTEGER t;
  t.QuadPart = -ms * 10000;
  return t;
}

TEST(KeEvents, NotificationStaysSetSynchronizationWakesOne) {
  KEVENT notification, synchronization;
  KeInitializeEvent(&notification, NotificationEvent, FALSE);
  KeInitializeEvent(&synchronization, SynchronizationEvent, FALSE);
  LARGE_INTEGER poll;
  poll.QuadPart = 0;
  EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
  EXPECT_EQ(KeSetEvent(&notification, IO_SOUND_INCREMENT, FALSE), 0);
  EXPECT_EQ(platform::wdm::LastBoost(&notification), IO_SOUND_INCREMENT);
  EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &poll), STATUS_SUCCESS);
  EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &poll), STATUS_SUCCESS);
  EXPECT_EQ(KeReadStateEvent(&notification), 1);
  KeClearEvent(&notification);
  EXPECT_EQ(KeReadStateEvent(&notification), 0);

  KeSetEvent(&synchronization, IO_NO_INCREMENT, FALSE);
  EXPECT_EQ(KeWaitForSingleObject(&synchronization, Executive, KernelMode, FALSE, &poll), STATUS_SUCCESS);
  EXPECT_EQ(KeWaitForSingleObject(&synchronization, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
}

TEST(KeEvents, WaitMultipleAnyAndAll) {
  KEVENT a, b;
  KeInitializeEvent(&a, NotificationEvent, FALSE);
  KeInitializeEvent(&b, NotificationEvent, TRUE);
  PVOID objects[2] = {&a, &b};
  LARGE_INTEGER poll;
  poll.QuadPart = 0;
  EXPECT_EQ(KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, &poll, nullptr),
            STATUS_WAIT_1);
  EXPECT_EQ(KeWaitForMultipleObjects(2, objects, WaitAll, Executive, KernelMode, FALSE, &poll, nullptr),
            STATUS_TIMEOUT);
  KeSetEvent(&a, 0, FALSE);
  EXPECT_EQ(KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, &poll, nullptr),
            STATUS_WAIT_0);
  EXPECT_EQ(KeWaitForMultipleObjects(2, objects, WaitAll, Executive, KernelMode, FALSE, &poll, nullptr),
            STATUS_SUCCESS);
}

TEST(KeEvents, TimedWaitEndsOnTheManualClock) {
  ScopedManualClock manual;
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  std::atomic<NTSTATUS> result{STATUS_PENDING};
  std::thread waiter([&] {
    LARGE_INTEGER timeout = RelativeMs(50);
    result = KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout);
  });
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  Clock::AdvanceMs(49);
  EXPECT_EQ(result.load(), STATUS_PENDING);
  Clock::AdvanceMs(1);
  waiter.join();
  EXPECT_EQ(result.load(), STATUS_TIMEOUT);
}

TEST(KeEvents, UserEventReferencedByHandleIsTheSameObject) {
  HANDLE user = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_TRUE(user);
  PVOID object = nullptr;
  // Drivers reference it under a fast mutex (APC_LEVEL), which is allowed.
  BugCheckRecorder bugs;
  FAST_MUTEX mutex;
  ExInitializeFastMutex(&mutex);
  ExAcquireFastMutex(&mutex);
  NTSTATUS status = ObReferenceObjectByHandle(user, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr);
  ExReleaseFastMutex(&mutex);
  ASSERT_EQ(status, STATUS_SUCCESS);
  EXPECT_EQ(bugs.Count(), 0u);
  // The driver sets it; the program's wait sees it.
  KeSetEvent(static_cast<PRKEVENT>(object), IO_SOUND_INCREMENT, FALSE);
  EXPECT_EQ(WaitForSingleObject(user, 0), WAIT_OBJECT_0);
  // The reference keeps the object alive after the program closes its handle.
  CloseHandle(user);
  KeSetEvent(static_cast<PRKEVENT>(object), 0, FALSE);
  EXPECT_EQ(KeReadStateEvent(static_cast<PRKEVENT>(object)), 1);
  ObDereferenceObject(object);
}

TEST(KeEvents, HandleReferenceChecksTypeAndMode) {
  HANDLE user = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  PVOID object = reinterpret_cast<PVOID>(1);
  EXPECT_EQ(ObReferenceObjectByHandle(user, 0, *PsThreadType, UserMode, &object, nullptr),
            STATUS_OBJECT_TYPE_MISMATCH);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(0x7777), 0, *ExEventObjectType, UserMode, &object,
                                      nullptr),
            STATUS_INVALID_HANDLE);
  CloseHandle(user);
  // A kernel handle is not for user callers.
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE thread = nullptr;
  ASSERT_EQ(PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, [](PVOID) {}, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(ObReferenceObjectByHandle(thread, 0, *PsThreadType, UserMode, &object, nullptr), STATUS_INVALID_HANDLE);
  ASSERT_EQ(ObReferenceObjectByHandle(thread, 0, *PsThreadType, KernelMode, &object, nullptr), STATUS_SUCCESS);
  ZwClose(thread);
  EXPECT_EQ(KeWaitForSingleObject(object, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  ObDereferenceObject(object);
}

TEST(KeMutexes, KernelMutexIsRecursiveAndOwned) {
  BugCheckRecorder bugs;
  KMUTEX mutex;
  KeInitializeMutex(&mutex, 0);
  EXPECT_EQ(KeReadStateMutex(&mutex), 1);
  ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  ASSERT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  NTSTATUS other = STATUS_PENDING;
  std::thread([&] {
    LARGE_INTEGER poll;
    poll.QuadPart = 0;
    other = KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, &poll);
    // Releasing a mutex the thread does not own is a fault.
    __try {
      KeReleaseMutex(&mutex, FALSE);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      other = GetExceptionCode();
    }
  }).join();
  EXPECT_EQ(other, STATUS_MUTANT_NOT_OWNED);
  KeReleaseMutex(&mutex, FALSE);
  KeReleaseMutex(&mutex, FALSE);
  EXPECT_EQ(KeReadStateMutex(&mutex), 1);
}

TEST(KeMutexes, FastMutexExcludesRaisesToApcAndIsNotRecursive) {
  BugCheckRecorder bugs;
  FAST_MUTEX mutex;
  ExInitializeFastMutex(&mutex);
  ExAcquireFastMutex(&mutex);
  EXPECT_EQ(KeGetCurrentIrql(), APC_LEVEL);
  BOOLEAN taken = TRUE;
  std::thread([&] { taken = ExTryToAcquireFastMutex(&mutex); }).join();
  EXPECT_FALSE(taken);
  ExAcquireFastMutex(&mutex);  // again by the owner: caught, not a hang
  EXPECT_EQ(bugs.Count(), 1u);
  ExReleaseFastMutex(&mutex);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);

  long inside = 0, most = 0;
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      ExAcquireFastMutex(&mutex);
      long now = ++inside;
      if (now > most) most = now;
      --inside;
      ExReleaseFastMutex(&mutex);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(most, 1);
  EXPECT_EQ(bugs.Count(), 1u);
}

struct DpcLog {
  std::atomic<int> runs{0};
  std::atomic<int> irql{-1};
  std::atomic<LONGLONG> at{0};
};

VOID CountingDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* log = static_cast<DpcLog*>(context);
  log->irql = KeGetCurrentIrql();
  log->at = Clock::Now();
  ++log->runs;
}

TEST(KeTimers, OneShotTimerRunsItsDpcAtDispatchLevelWhenDue) {
  ScopedManualClock manual;
  DpcLog log;
  KDPC dpc;
  KTIMER timer;
  KeInitializeDpc(&dpc, CountingDpc, &log);
  KeInitializeTimerEx(&timer, NotificationTimer);
  platform::Ticks start = Clock::Now();
  EXPECT_FALSE(KeSetTimer(&timer, RelativeMs(10), &dpc));
  platform::wdm::AdvanceAndSettle(9 * kTicksPerMillisecond);
  EXPECT_EQ(log.runs.load(), 0);
  EXPECT_FALSE(KeReadStateTimer(&timer));
  platform::wdm::AdvanceAndSettle(1 * kTicksPerMillisecond);
  EXPECT_EQ(log.runs.load(), 1);
  EXPECT_EQ(log.irql.load(), DISPATCH_LEVEL);
  EXPECT_EQ(log.at.load() - start, 10 * kTicksPerMillisecond);
  EXPECT_TRUE(KeReadStateTimer(&timer));
  platform::wdm::AdvanceAndSettle(100 * kTicksPerMillisecond);
  EXPECT_EQ(log.runs.load(), 1);
  EXPECT_FALSE(KeCancelTimer(&timer));
}

TEST(KeTimers, PeriodicTimerFiresOncePerPeriodUntilCancelled) {
  ScopedManualClock manual;
  DpcLog log;
  KDPC dpc;
  KTIMER timer;
  KeInitializeDpc(&dpc, CountingDpc, &log);
  KeInitializeTimerEx(&timer, SynchronizationTimer);
  KeSetTimerEx(&timer, RelativeMs(5), 5, &dpc);
  platform::wdm::AdvanceAndSettle(50 * kTicksPerMillisecond);
  EXPECT_EQ(log.runs.load(), 10);
  EXPECT_TRUE(KeCancelTimer(&timer));
  platform::wdm::AdvanceAndSettle(50 * kTicksPerMillisecond);
  EXPECT_EQ(log.runs.load(), 10);
  // Setting a set timer again replaces it and says it was set.
  KeSetTimerEx(&timer, RelativeMs(5), 0, &dpc);
  EXPECT_TRUE(KeSetTimerEx(&timer, RelativeMs(20), 0, &dpc));
  platform::wdm::AdvanceAndSettle(19 * kTicksPerMillisecond);
  EXPECT_EQ(log.runs.load(), 10);
  platform::wdm::AdvanceAndSettle(1 * kTicksPerMillisecond);
  EXPECT_EQ(log.runs.load(), 11);
}

TEST(KeTimers, TimerIsAWaitableObject) {
  ScopedManualClock manual;
  KTIMER timer;
  KeInitializeTimerEx(&timer, SynchronizationTimer);
  KeSetTimerEx(&timer, RelativeMs(20), 0, nullptr);
  std::atomic<NTSTATUS> result{STATUS_PENDING};
  std::thread waiter([&] { result = KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, nullptr); });
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  platform::wdm::AdvanceAndSettle(20 * kTicksPerMillisecond);
  waiter.join();
  EXPECT_EQ(result.load(), STATUS_SUCCESS);
}

TEST(KeTimers, FreeingPoolThatHoldsASetTimerIsCaught) {
  BugCheckRecorder bugs;
  auto* timer = static_cast<PKTIMER>(ExAllocatePoolWithTag(NonPagedPool, sizeof(KTIMER), ZARN_POOL_TAG("TstT")));
  KeInitializeTimer(timer);
  KeSetTimer(timer, RelativeMs(1000), nullptr);
  ExFreePool(timer);
  EXPECT_EQ(bugs.Count(), 1u);
  EXPECT_TRUE(KeCancelTimer(timer));
  ExFreePool(timer);
  EXPECT_EQ(bugs.Count(), 1u);
}

TEST(KeDpcs, QueuedDpcRunsOnceWithItsArguments) {
  struct Seen {
    std::atomic<int> runs{0};
    PVOID a1 = nullptr;
    PVOID a2 = nullptr;
  } seen;
  KDPC dpc;
  KeInitializeDpc(
      &dpc,
      [](PKDPC, PVOID context, PVOID a1, PVOID a2) {
        auto* s = static_cast<Seen*>(context);
        s->a1 = a1;
        s->a2 = a2;
        ++s->runs;
      },
      &seen);
  int x, y;
  EXPECT_TRUE(KeInsertQueueDpc(&dpc, &x, &y));
  KeFlushQueuedDpcs();
  EXPECT_EQ(seen.runs.load(), 1);
  EXPECT_EQ(seen.a1, &x);
  EXPECT_EQ(seen.a2, &y);
}

TEST(KeDpcs, AFaultLeavingADpcIsABugCheckNotACrash) {
  BugCheckRecorder bugs;
  KDPC dpc;
  KeInitializeDpc(&dpc, [](PKDPC, PVOID, PVOID, PVOID) { ExRaiseStatus(STATUS_ACCESS_VIOLATION); }, nullptr);
  KeInsertQueueDpc(&dpc, nullptr, nullptr);
  KeFlushQueuedDpcs();
  EXPECT_TRUE(bugs.Saw("left a DPC"));
  // The DPC thread goes on serving.
  std::atomic<int> runs{0};
  KeInitializeDpc(&dpc, [](PKDPC, PVOID context, PVOID, PVOID) { ++*static_cast<std::atomic<int>*>(context); }, &runs);
  KeInsertQueueDpc(&dpc, nullptr, nullptr);
  KeFlushQueuedDpcs();
  EXPECT_EQ(runs.load(), 1);
}

struct ThreadRun {
  std::atomic<int> irql{-1};
  std::atomic<bool> system{false};
  KEVENT go;
};

TEST(SystemThreads, RunAtPassiveLevelAndSignalTheirObjectWhenDone) {
  ThreadRun run;
  KeInitializeEvent(&run.go, NotificationEvent, FALSE);
  HANDLE handle = nullptr;
  ASSERT_EQ(PsCreateSystemThread(
                &handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                [](PVOID context) {
                  auto* r = static_cast<ThreadRun*>(context);
                  r->irql = KeGetCurrentIrql();
                  r->system = PsIsSystemThread(PsGetCurrentThread()) != FALSE;
                  KeWaitForSingleObject(&r->go, Executive, KernelMode, FALSE, nullptr);
                  PsTerminateSystemThread(STATUS_SUCCESS);
                },
                &run),
            STATUS_SUCCESS);
  PVOID thread = nullptr;
  ASSERT_EQ(ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, *PsThreadType, KernelMode, &thread, nullptr),
            STATUS_SUCCESS);
  ZwClose(handle);
  LARGE_INTEGER poll;
  poll.QuadPart = 0;
  EXPECT_EQ(KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
  KeSetEvent(&run.go, 0, FALSE);
  EXPECT_EQ(KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  ObDereferenceObject(thread);
  EXPECT_EQ(run.irql.load(), PASSIVE_LEVEL);
  EXPECT_TRUE(run.system.load());
  EXPECT_FALSE(PsIsSystemThread(PsGetCurrentThread()));
}

TEST(SystemThreads, DelayExecutionFollowsTheManualClock) {
  ScopedManualClock manual;
  std::atomic<bool> done{false};
  HANDLE handle = nullptr;
  ASSERT_EQ(PsCreateSystemThread(
                &handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                [](PVOID context) {
                  LARGE_INTEGER delay = RelativeMs(250);
                  KeDelayExecutionThread(KernelMode, FALSE, &delay);
                  *static_cast<std::atomic<bool>*>(context) = true;
                },
                &done),
            STATUS_SUCCESS);
  PVOID thread = nullptr;
  ObReferenceObjectByHandle(handle, 0, *PsThreadType, KernelMode, &thread, nullptr);
  ZwClose(handle);
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  Clock::AdvanceMs(249);
  EXPECT_FALSE(done.load());
  Clock::AdvanceMs(1);
  KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
  EXPECT_TRUE(done.load());
  ObDereferenceObject(thread);
}

TEST(KeTime, PerformanceCounterFollowsTheMachineClock) {
  ScopedManualClock manual;
  LARGE_INTEGER frequency;
  LARGE_INTEGER before = KeQueryPerformanceCounter(&frequency);
  EXPECT_EQ(frequency.QuadPart, 10'000'000);
  Clock::AdvanceMs(3);
  LARGE_INTEGER after = KeQueryPerformanceCounter(nullptr);
  EXPECT_EQ(after.QuadPart - before.QuadPart, 30'000);
}

TEST(KeInterlocked, ListsUnderASpinLock) {
  LIST_ENTRY head;
  InitializeListHead(&head);
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  LIST_ENTRY a, b;
  EXPECT_EQ(ExInterlockedInsertTailList(&head, &a, &lock), nullptr);
  EXPECT_EQ(ExInterlockedInsertTailList(&head, &b, &lock), &a);
  EXPECT_EQ(ExInterlockedRemoveHeadList(&head, &lock), &a);
  EXPECT_EQ(ExInterlockedRemoveHeadList(&head, &lock), &b);
  EXPECT_EQ(ExInterlockedRemoveHeadList(&head, &lock), nullptr);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

}  // namespace
