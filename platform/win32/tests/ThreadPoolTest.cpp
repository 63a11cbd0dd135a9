// The system thread pool, the processor count and the processor-feature
// query.
#include <gtest/gtest.h>
#include <sched.h>

#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/intrin.h"
#include "platform/win32/sync.h"
#include "platform/win32/sysinfo.h"
#include "platform/win32/threadpool.h"
#include "platform/win32/threads.h"

namespace {

struct Rendezvous {
  LONG expected = 0;
  volatile LONG arrived = 0;
  volatile LONG finished = 0;
  HANDLE allArrived = nullptr;
  HANDLE allFinished = nullptr;
  DWORD threads[8] = {};
};

// Each item waits until every item of the batch has started, so the batch
// finishes only when all of them run at the same time.
DWORD WINAPI MeetTheOthers(LPVOID p) {
  auto* r = static_cast<Rendezvous*>(p);
  LONG index = InterlockedIncrement(&r->arrived) - 1;
  r->threads[index] = GetCurrentThreadId();
  if (index + 1 == r->expected) SetEvent(r->allArrived);
  WaitForSingleObject(r->allArrived, INFINITE);
  if (InterlockedIncrement(&r->finished) == r->expected) SetEvent(r->allFinished);
  return 0;
}

DWORD WINAPI CountRun(LPVOID p) {
  InterlockedIncrement(static_cast<volatile LONG*>(p));
  return 0;
}

}  // namespace

TEST(ThreadPool, FiveLongItemsRunAtOnceOnTheirOwnThreads) {
  Rendezvous r;
  r.expected = 5;
  r.allArrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  r.allFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(QueueUserWorkItem(MeetTheOthers, &r, WT_EXECUTELONGFUNCTION));
  // Were any two items serialised on one thread, the first would wait for
  // the others forever and this wait would not end.
  ASSERT_EQ(WaitForSingleObject(r.allFinished, 20'000), WAIT_OBJECT_0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NE(r.threads[i], GetCurrentThreadId());
    for (int j = 0; j < i; ++j) EXPECT_NE(r.threads[i], r.threads[j]);
  }
  EXPECT_GE(platform::PoolThreadCount(), 5);
  CloseHandle(r.allArrived);
  CloseHandle(r.allFinished);
}

TEST(ThreadPool, RefusedItemsAnswerFalseAndNeverRun) {
  volatile LONG runs = 0;
  platform::RefuseNextWorkItems(2);
  SetLastError(0);
  EXPECT_FALSE(QueueUserWorkItem(CountRun, const_cast<LONG*>(&runs), WT_EXECUTELONGFUNCTION));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_FALSE(QueueUserWorkItem(CountRun, const_cast<LONG*>(&runs), WT_EXECUTEDEFAULT));
  // The third call is accepted again.
  Rendezvous r;
  r.expected = 1;
  r.allArrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  r.allFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(QueueUserWorkItem(MeetTheOthers, &r, WT_EXECUTELONGFUNCTION));
  ASSERT_EQ(WaitForSingleObject(r.allFinished, 20'000), WAIT_OBJECT_0);
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(QueueUserWorkItem(nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(r.allArrived);
  CloseHandle(r.allFinished);
}

TEST(SystemInfo, ProcessorCountIsTheProcessorsThisProcessMayUse) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  EXPECT_EQ(info.dwNumberOfProcessors, static_cast<DWORD>(CPU_COUNT(&set)));
  EXPECT_EQ(info.u.s.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_EQ(info.dwPageSize % 4096, 0u);
}

TEST(Cpuid, OverrideClearsOnlyTheChosenFeatureBits) {
  int host[4];
  __cpuid(host, 1);
  // Every x86-64 processor has SSE2.
  EXPECT_NE(host[3] & static_cast<int>(CPUID1_EDX_SSE2), 0);
  int leaf0[4];
  __cpuid(leaf0, 0);
  EXPECT_GE(leaf0[0], 1);  // the highest standard leaf

  platform::ClearProcessorFeatures(CPUID1_ECX_SSSE3, 0);
  int cleared[4];
  __cpuid(cleared, 1);
  platform::ClearProcessorFeatures(0, 0);
  EXPECT_EQ(cleared[2] & static_cast<int>(CPUID1_ECX_SSSE3), 0);
  EXPECT_EQ(cleared[2] | static_cast<int>(CPUID1_ECX_SSSE3), host[2] | static_cast<int>(CPUID1_ECX_SSSE3));
  EXPECT_EQ(cleared[3], host[3]);
  int restored[4];
  __cpuid(restored, 1);
  EXPECT_EQ(restored[2], host[2]);
}
