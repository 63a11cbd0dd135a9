// Mutex condition waits, the remove lock, threads, the aligned buffer and
// the time base, on the manual clock.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <thread>

#include "framework/app/AtomicLong.h"
#include "framework/app/AutoVMBuffer.h"
#include "framework/app/Mutex.h"
#include "framework/app/RemoveLock.h"
#include "framework/app/Thread.h"
#include "framework/app/TimeBase.h"
#include "framework/app/tests/AppTestSupport.h"
#include "framework/core/UString.h"
#include "framework/app/Timer.h"
#include "platform/ui/timeapi.h"
#include "platform/win32/threads.h"

namespace Orvanta {
namespace {

class LocksTest : public testing::ManualClockTest {};

TEST_F(LocksTest, WaitOfZeroPollsAndASignalWithoutWaitersIsLost) {
  Mutex mutex;
  Mutex::WithLock lock(mutex);
  mutex.Signal();
  EXPECT_FALSE(mutex.Wait(0));  // returns at once on a clock that stands still
}

TEST_F(LocksTest, AShortWaitLastsTwoMilliseconds) {
  Mutex mutex;
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    Mutex::WithLock lock(mutex);
    result = mutex.Wait(0.0001) ? 1 : 0;
  });
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  platform::Clock::AdvanceMs(1);
  EXPECT_EQ(platform::Clock::BlockedThreads(), 1);  // ceil(0.1 ms) + 1 = 2 ms
  platform::Clock::AdvanceMs(1);
  waiter.join();
  EXPECT_EQ(result.load(), 0);
}

TEST_F(LocksTest, ANegativeWaitLastsUntilSignalledAndReleasesEveryLevel) {
  Mutex mutex;
  std::atomic<int> result{-1};
  std::thread waiter([&] {
    mutex.Lock();
    mutex.Lock();
    result = mutex.Wait(-1) ? 1 : 0;
    mutex.Unlock();
    mutex.Unlock();
  });
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  platform::Clock::AdvanceMs(3600 * 1000);
  EXPECT_EQ(platform::Clock::BlockedThreads(), 1);
  {
    Mutex::WithLock lock(mutex);  // free although the waiter held it twice
    mutex.Signal();
  }
  waiter.join();
  EXPECT_EQ(result.load(), 1);
  Mutex::WithLock again(mutex);  // and both levels were given back
}

TEST_F(LocksTest, ReleaseAndWaitWaitsUntilEveryHoldIsGone) {
  RemoveLock lock;
  ASSERT_TRUE(lock.Acquire());  // a user's hold
  std::atomic<bool> returned{false};
  ::testing::internal::CaptureStdout();
  std::thread owner([&] {
    lock.Acquire();
    lock.ReleaseAndWait();
    returned = true;
  });
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  EXPECT_FALSE(lock.Acquire());  // removal has started
  platform::Clock::AdvanceMs(RemoveLock::kDiagnosticAfterMs);
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));  // waiting again, now without limit
  platform::Clock::AdvanceMs(60 * 60 * 1000);
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(platform::Clock::BlockedThreads(), 1);
  lock.Release();
  owner.join();
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "RemoveLock - still waiting for 1 hold(s) after 5000 ms\n");
}

TEST_F(LocksTest, ReleaseAndWaitWithoutOtherHoldsReturnsAtOnce) {
  RemoveLock lock;
  {
    RemoveLock::AutoLock hold(lock);
    EXPECT_TRUE(hold.IsGranted());
  }
  ASSERT_TRUE(lock.Acquire());
  lock.ReleaseAndWait();
  RemoveLock::AutoLock late(lock);
  EXPECT_FALSE(late.IsGranted());
}

TEST_F(LocksTest, TheCountsAnswerTheHoldsAndATimedWaitGivesUpAfterItsTime) {
  RemoveLock lock;
  EXPECT_EQ(lock.Holds(), 1) << "its own hold";
  EXPECT_EQ(lock.Retain(), 2);
  EXPECT_EQ(lock.Retain(), 3);
  EXPECT_EQ(lock.Release(), 2);
  // The owner's hold and one user's: the user never lets go in time.
  std::atomic<int> result{-1};
  std::thread owner([&] {
    lock.Acquire();
    result = lock.ReleaseAndWait(5000) ? 1 : 0;
  });
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  EXPECT_EQ(lock.Retain(), 0) << "no new hold once removal started";
  EXPECT_FALSE(lock.Acquire());
  platform::Clock::AdvanceMs(4999);
  EXPECT_EQ(result.load(), -1);
  platform::Clock::AdvanceMs(1);
  owner.join();
  EXPECT_EQ(result.load(), 0) << "gave up with a hold left";
  EXPECT_EQ(lock.Release(), 0);
  // A reset lock counts again from its own hold.
  lock.Reset();
  EXPECT_FALSE(lock.IsRemoving());
  EXPECT_EQ(lock.Holds(), 1);
  ASSERT_TRUE(lock.Acquire());
  std::thread drained([&] { result = lock.ReleaseAndWait(5000) ? 1 : 0; });
  drained.join();
  EXPECT_EQ(result.load(), 1) << "nothing left to wait for";
}

class Recorder : public Thread::RunHandler {
 public:
  void Run() override {
    fThread = GetCurrentThreadId();
    if (fThrow) throw std::runtime_error("dropped");
  }
  std::atomic<DWORD> fThread{0};
  bool fThrow = false;
};

TEST_F(LocksTest, AThreadRunsItsHandlerOnceAndIsJoinedByItsDestructor) {
  Recorder handler;
  DWORD id;
  {
    Thread thread(&handler);
    id = thread.GetThreadID();
    EXPECT_NE(id, 0u);
  }
  EXPECT_EQ(handler.fThread.load(), id);
  EXPECT_NE(id, GetCurrentThreadId());

  Recorder throwing;
  throwing.fThrow = true;
  { Thread thread(&throwing); }
  EXPECT_NE(throwing.fThread.load(), 0u);
}

class IdleTimer : public Timer {
 public:
  void TimerFired() override {}
};

class Idle : public Thread::RunHandler {
 public:
  void Run() override {}
};

// Every mutex, thread and timer holds the 1 ms resolution while it lives.
TEST(TimerResolutionTest, EachLockThreadAndTimerHoldsOneRequestForItsLifetime) {
  { IdleTimer first; }  // the process-wide timer lock lives from the first timer on
  int baseline = platform::ui::ActiveTimerPeriodRequests();
  {
    Mutex mutex;
    EXPECT_EQ(platform::ui::ActiveTimerPeriodRequests(), baseline + 1);
    Idle idle;
    {
      Thread thread(&idle);
      // The thread's data, and its start lock until the body has begun.
      EXPECT_GE(platform::ui::ActiveTimerPeriodRequests(), baseline + 2);
    }
    EXPECT_EQ(platform::ui::ActiveTimerPeriodRequests(), baseline + 1);
    auto* timer = new IdleTimer;
    int withTimer = platform::ui::ActiveTimerPeriodRequests();
    EXPECT_GT(withTimer, baseline + 1);  // its data and the locks inside it
    delete timer;
    EXPECT_EQ(platform::ui::ActiveTimerPeriodRequests(), baseline + 1);
  }
  EXPECT_EQ(platform::ui::ActiveTimerPeriodRequests(), baseline);
}

TEST(AtomicLongTest, AnswersTheNewValue) {
  AtomicLong counter;
  EXPECT_EQ(counter.Increment(), 1);
  EXPECT_EQ(counter.Increment(), 2);
  EXPECT_EQ(counter.Decrement(), 1);
}

TEST(AutoVMBufferTest, StartIsAlignedTo64Bytes) {
  for (size_t size : {size_t(1), size_t(100), size_t(4096)}) {
    AutoVMBuffer buffer(size);
    ASSERT_NE(buffer.Get(), nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Get()) % 64, 0u);
    EXPECT_EQ(buffer.Size(), size);
    std::memset(buffer.Get(), 0xA5, size);  // every byte is usable
  }
  AutoVMBuffer huge(SIZE_MAX - 10);
  EXPECT_EQ(huge.Get(), nullptr);
  EXPECT_EQ(huge.Size(), 0u);
}

TEST_F(LocksTest, TimeIsSecondsSince2001AndTheDateTextIsLocal) {
  platform::Clock::SetWallTime((12622780800LL + 10) * 10000000LL);
  EXPECT_DOUBLE_EQ(GetCurrentTime(), 10.0);
  platform::Clock::AdvanceMs(1500);
  EXPECT_DOUBLE_EQ(GetCurrentTime(), 11.5);

  const char* oldTz = std::getenv("TZ");
  std::string saved = oldTz ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(GetDateTimeString(), UString(u"Mon Jan 01 12:00:11 AM"));
  if (oldTz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(MainThreadTest, TheUIThreadIsTheProcessesFirstThread) {
  EXPECT_EQ(GetMainThreadID(), platform::MainThreadId());
  DWORD seen = 0;
  std::thread other([&] { seen = GetMainThreadID(); });
  other.join();
  EXPECT_EQ(seen, GetMainThreadID());
}

}  // namespace
}  // namespace Orvanta
