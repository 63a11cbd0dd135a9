// The machine clock and the wait objects: timed waits follow the manual
// clock exactly, wait-any answers the lowest signalled index, and each
// object kind keeps Windows' signal rules.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/slim_locks.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/win32/threadpool.h"
#include "platform/win32/threads.h"

using platform::Clock;

namespace {

struct TimedWait {
  HANDLE event;
  DWORD timeout;
  std::atomic<DWORD> result{0xDEAD};
};

DWORD WINAPI WaitThread(LPVOID p) {
  auto* w = static_cast<TimedWait*>(p);
  w->result = WaitForSingleObject(w->event, w->timeout);
  return 7;
}

}  // namespace

TEST(Clock, ManualTimedWaitWakesExactlyAtItsTimeout) {
  platform::testing::ScopedManualClock manual;
  TimedWait w;
  w.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  w.timeout = 100;
  HANDLE t = CreateThread(nullptr, 0, WaitThread, &w, 0, nullptr);
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  Clock::AdvanceMs(99);
  // The waiter is woken only when its deadline has passed; after 99 ms it
  // must still be asleep in its wait.
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  EXPECT_EQ(w.result.load(), 0xDEADu);
  Clock::AdvanceMs(1);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(w.result.load(), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(t);
  CloseHandle(w.event);
}

TEST(Clock, ManualClockDrivesTickCountAndSleep) {
  platform::testing::ScopedManualClock manual;
  DWORD before = GetTickCount();
  LARGE_INTEGER c0, c1, f;
  QueryPerformanceCounter(&c0);
  Clock::AdvanceMs(1500);
  QueryPerformanceCounter(&c1);
  QueryPerformanceFrequency(&f);
  EXPECT_EQ(GetTickCount() - before, 1500u);
  EXPECT_EQ((c1.QuadPart - c0.QuadPart) * 1000 / f.QuadPart, 1500);

  std::atomic<bool> slept{false};
  std::thread sleeper([&] {
    Sleep(250);
    slept = true;
  });
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  EXPECT_EQ(Clock::NextDeadline() - Clock::Now(), 250 * platform::kTicksPerMillisecond);
  Clock::AdvanceMs(250);
  sleeper.join();
  EXPECT_TRUE(slept);
}

TEST(Clock, LeavingManualModeKeepsTimeMonotonic) {
  DWORD before;
  {
    platform::testing::ScopedManualClock manual;
    before = GetTickCount();
    Clock::AdvanceMs(60'000);
  }
  EXPECT_GE(GetTickCount() - before, 60'000u);
}

TEST(Wait, WaitAnyAnswersTheLowestSignalledIndex) {
  HANDLE e[3];
  for (auto& h : e) h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(e[2]);
  SetEvent(e[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(e[0]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_OBJECT_0);
  for (auto h : e) CloseHandle(h);
}

TEST(Wait, AutoResetEventReleasesOneWaiterPerSet) {
  HANDLE e = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(e);
  SetEvent(e);  // a set event stays set once, not twice
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(e);
  CloseHandle(manual);
}

TEST(Wait, SetWakesABlockedWaiter) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForSingleObject(e, INFINITE); });
  ASSERT_TRUE(Clock::WaitForBlockedThreads(1));
  SetEvent(e);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  // The waiter consumed the auto-reset signal.
  EXPECT_EQ(WaitForSingleObject(e, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(e);
}

TEST(Wait, MutexIsRecursiveAndOwnedByOneThread) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owner may take it again
  std::atomic<DWORD> other{0};
  std::thread t([&] {
    other = WaitForSingleObject(m, 0);
    SetLastError(0);
    BOOL released = ReleaseMutex(m);
    EXPECT_FALSE(released);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  });
  t.join();
  EXPECT_EQ(other.load(), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  std::thread t2([&] { other = WaitForSingleObject(m, 0); });
  t2.join();
  EXPECT_EQ(other.load(), WAIT_OBJECT_0);
  CloseHandle(m);
}

TEST(Wait, NamedMutexOpensTheExistingOne) {
  HANDLE a = CreateMutexW(nullptr, FALSE, u"Local\\RunOnce");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateMutexW(nullptr, FALSE, u"Local\\RunOnce");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE c = OpenMutexW(SYNCHRONIZE, FALSE, u"Local\\RunOnce");
  EXPECT_NE(c, nullptr);
  CloseHandle(a);
  CloseHandle(b);
  CloseHandle(c);
  // With every handle closed the name is free again.
  HANDLE d = CreateMutexW(nullptr, FALSE, u"Local\\RunOnce");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(d);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Local\\RunOnce"), nullptr);
}

TEST(Wait, SemaphoreCountsAndRefusesPastItsLimit) {
  HANDLE s = CreateSemaphoreW(nullptr, 1, 2, nullptr);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(s);
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
}

TEST(Handles, ClosedAndBogusHandlesFail) {
  size_t open = platform::OpenHandleCount();
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(platform::OpenHandleCount(), open + 1);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_EQ(platform::OpenHandleCount(), open);
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  HANDLE none = nullptr;
  EXPECT_EQ(WaitForMultipleObjects(0, &none, FALSE, 0), WAIT_FAILED);
}

TEST(Threads, SuspendedThreadRunsOnResumeAndReportsItsIdentity) {
  struct Ctx {
    std::atomic<DWORD> id{0};
  } ctx;
  DWORD reported = 0;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        static_cast<Ctx*>(p)->id = GetCurrentThreadId();
        ExitThread(42);
      },
      &ctx, CREATE_SUSPENDED, &reported);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ctx.id.load(), reported);
  EXPECT_EQ(GetThreadId(t), reported);
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 42u);
  EXPECT_NE(reported, platform::MainThreadId());
  CloseHandle(t);
}

TEST(Threads, MainThreadIsTheEarliestAndPrioritiesAreKept) {
  // gtest runs tests on the process's main thread.
  EXPECT_EQ(GetCurrentThreadId(), platform::MainThreadId());
  FILETIME created{}, unused{};
  EXPECT_TRUE(GetThreadTimes(GetCurrentThread(), &created, &unused, &unused, &unused));
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  FILETIME later{};
  GetThreadTimes(t, &later, &unused, &unused, &unused);
  EXPECT_LE((uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime,
            (uint64_t(later.dwHighDateTime) << 32) | later.dwLowDateTime);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_TIME_CRITICAL);
  EXPECT_FALSE(SetThreadPriority(t, 99));
  CloseHandle(t);
}

TEST(CriticalSection, IsRecursive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  EXPECT_EQ(cs.RecursionCount, 2);
  std::atomic<BOOL> other{TRUE};
  std::thread t([&] { other = TryEnterCriticalSection(&cs); });
  t.join();
  EXPECT_FALSE(other.load());
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread t2([&] {
    other = TryEnterCriticalSection(&cs);
    if (other) LeaveCriticalSection(&cs);
  });
  t2.join();
  EXPECT_TRUE(other.load());
  DeleteCriticalSection(&cs);
}

namespace {

// A machine thread that, each time its event is set, spins through some
// work before waiting again; the test's step must not overtake it.
struct Chore {
  HANDLE event = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<bool> holdOff{false};  // spins outside any machine wait while set
  std::atomic<int> done{0};
};

DWORD WINAPI ChoreThread(LPVOID p) {
  auto* c = static_cast<Chore*>(p);
  while (WaitForSingleObject(c->event, INFINITE) == WAIT_OBJECT_0 && !c->stop) {
    std::atomic<uint64_t> sum{0};
    for (int i = 0; i < 2'000'000; ++i) sum.fetch_add(static_cast<uint64_t>(i), std::memory_order_relaxed);
    while (c->holdOff) std::this_thread::yield();
    ++c->done;
  }
  return 0;
}

}  // namespace

TEST(Clock, MachineThreadsAsleepWaitsForWhatASetWokeToFinish) {
  platform::testing::ScopedManualClock manual;
  Chore chore;
  chore.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, ChoreThread, &chore, 0, nullptr);
  ASSERT_TRUE(Clock::WaitForMachineThreadsAsleep());
  for (int round = 1; round <= 20; ++round) {
    SetEvent(chore.event);
    ASSERT_TRUE(Clock::WaitForMachineThreadsAsleep()) << round;
    EXPECT_EQ(chore.done.load(), round) << "the woken thread's work is done when it sleeps again";
  }
  // A thread kept out of its wait holds the answer back until the bound.
  chore.holdOff = true;
  SetEvent(chore.event);
  EXPECT_FALSE(Clock::WaitForMachineThreadsAsleep(30));
  chore.holdOff = false;
  EXPECT_TRUE(Clock::WaitForMachineThreadsAsleep());
  EXPECT_EQ(chore.done.load(), 21);
  // An ended thread is no longer waited for.
  chore.stop = true;
  SetEvent(chore.event);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(Clock::WaitForMachineThreadsAsleep(1000));
  CloseHandle(t);
  CloseHandle(chore.event);
}

namespace {

struct Guarded {
  CRITICAL_SECTION section;
  std::atomic<int> entered{0};
};

DWORD WINAPI EnterThread(LPVOID p) {
  auto* g = static_cast<Guarded*>(p);
  EnterCriticalSection(&g->section);
  ++g->entered;
  LeaveCriticalSection(&g->section);
  return 0;
}

}  // namespace

TEST(Clock, AMachineThreadWaitingForACriticalSectionTheTestHoldsCountsAsAsleep) {
  platform::testing::ScopedManualClock manual;
  Guarded g;
  InitializeCriticalSection(&g.section);
  // The stepping thread holds the section, as a test does that steps the
  // clock from inside a call: the machine thread can do nothing until it
  // lets go, so it must not be waited for.
  EnterCriticalSection(&g.section);
  HANDLE t = CreateThread(nullptr, 0, EnterThread, &g, 0, nullptr);
  EXPECT_TRUE(Clock::WaitForMachineThreadsAsleep(5000));
  EXPECT_EQ(g.entered.load(), 0);
  LeaveCriticalSection(&g.section);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(g.entered.load(), 1);
  EXPECT_TRUE(Clock::WaitForMachineThreadsAsleep(1000));
  CloseHandle(t);
  DeleteCriticalSection(&g.section);
}

namespace {

// A pool item that sleeps on the machine clock, then spins through some work
// (held there while asked to), as a codec's share of a frame does.
struct PoolChore {
  HANDLE go = nullptr;
  std::atomic<bool> holdOff{false};
  std::atomic<int> done{0};
};

DWORD WINAPI PoolChoreItem(LPVOID p) {
  auto* c = static_cast<PoolChore*>(p);
  WaitForSingleObject(c->go, INFINITE);
  std::atomic<uint64_t> sum{0};
  for (int i = 0; i < 2'000'000; ++i) sum.fetch_add(static_cast<uint64_t>(i), std::memory_order_relaxed);
  while (c->holdOff) std::this_thread::yield();
  ++c->done;
  return 0;
}

}  // namespace

// The machine's pool work is waited for like its threads: the clock does not
// move on while an item queued or woken still works, and an item asleep in a
// machine wait does not hold the step back.
TEST(Clock, MachineThreadsAsleepWaitsForThePoolsWorkItems) {
  platform::testing::ScopedManualClock manual;
  PoolChore chore;
  chore.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (int round = 1; round <= 10; ++round) {
    ResetEvent(chore.go);
    chore.holdOff = round == 10;
    ASSERT_TRUE(QueueUserWorkItem(PoolChoreItem, &chore, WT_EXECUTELONGFUNCTION));
    ASSERT_TRUE(Clock::WaitForMachineThreadsAsleep()) << "an item waiting for its event sleeps, round " << round;
    EXPECT_EQ(chore.done.load(), round - 1);
    SetEvent(chore.go);
    if (round < 10) {
      ASSERT_TRUE(Clock::WaitForMachineThreadsAsleep()) << round;
      EXPECT_EQ(chore.done.load(), round) << "the woken item's work is done before the step";
    }
  }
  EXPECT_FALSE(Clock::WaitForMachineThreadsAsleep(30)) << "an item kept at work holds the step back";
  chore.holdOff = false;
  EXPECT_TRUE(Clock::WaitForMachineThreadsAsleep());
  EXPECT_EQ(chore.done.load(), 10);
  // A refused item is not waited for.
  platform::RefuseNextWorkItems(1);
  EXPECT_FALSE(QueueUserWorkItem(PoolChoreItem, &chore, 0));
  EXPECT_TRUE(Clock::WaitForMachineThreadsAsleep(1000));
  CloseHandle(chore.go);
}

namespace {

struct SlimGuarded {
  SRWLOCK lock = SRWLOCK_INIT;
  std::atomic<int> written{0};
};

DWORD WINAPI WriteThread(LPVOID p) {
  auto* g = static_cast<SlimGuarded*>(p);
  AcquireSRWLockExclusive(&g->lock);
  ++g->written;
  ReleaseSRWLockExclusive(&g->lock);
  return 0;
}

}  // namespace

TEST(SlimLock, ReadersShareItAndAWaitingWriterKeepsNewReadersOutAndCountsAsAsleep) {
  platform::testing::ScopedManualClock manual;
  SlimGuarded g;
  AcquireSRWLockShared(&g.lock);
  EXPECT_TRUE(TryAcquireSRWLockShared(&g.lock)) << "readers share the lock";
  EXPECT_FALSE(TryAcquireSRWLockExclusive(&g.lock));
  HANDLE t = CreateThread(nullptr, 0, WriteThread, &g, 0, nullptr);
  // The writer waits for both readers, asleep as far as the clock's
  // settling goes.
  EXPECT_TRUE(Clock::WaitForMachineThreadsAsleep(5000));
  EXPECT_EQ(g.written.load(), 0);
  EXPECT_FALSE(TryAcquireSRWLockShared(&g.lock)) << "a waiting writer keeps new readers out";
  ReleaseSRWLockShared(&g.lock);
  EXPECT_EQ(g.written.load(), 0) << "one reader still holds it";
  ReleaseSRWLockShared(&g.lock);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(g.written.load(), 1);
  CloseHandle(t);
  EXPECT_TRUE(TryAcquireSRWLockExclusive(&g.lock)) << "free again";
  EXPECT_FALSE(TryAcquireSRWLockShared(&g.lock));
  ReleaseSRWLockExclusive(&g.lock);
  EXPECT_TRUE(TryAcquireSRWLockShared(&g.lock));
  ReleaseSRWLockShared(&g.lock);
}
