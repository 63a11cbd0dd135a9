// Pool with tags and leak counts, probes of client memory, IRQL rules.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <thread>
#include <vector>

#include "BugCheckRecorder.h"
#include "platform/wdm/wdm.h"

namespace {

using platform::wdm::Pool;
using wdmtest::BugCheckRecorder;

constexpr ULONG kTagA = ZARN_POOL_TAG("TstA");
constexpr ULONG kTagB = ZARN_POOL_TAG("TstB");

TEST(Pool, CountsAllocationsPerTagAndZeroFills) {
  size_t beforeA = Pool::Allocations(kTagA);
  auto* a1 = static_cast<unsigned char*>(ExAllocatePoolWithTag(NonPagedPool, 100, kTagA));
  auto* a2 = static_cast<unsigned char*>(ExAllocatePoolZero(NonPagedPool, 5000, kTagA));
  void* b = ExAllocatePool2(POOL_FLAG_NON_PAGED, 8, kTagB);
  ASSERT_TRUE(a1 && a2 && b);
  EXPECT_EQ(Pool::Allocations(kTagA), beforeA + 2);
  EXPECT_EQ(Pool::Bytes(kTagA), 5100u);
  EXPECT_EQ(Pool::Allocations(kTagB), 1u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(a2[i], 0) << i;
  // Tag bytes in memory read "TstA".
  ULONG tag = kTagA;
  EXPECT_EQ(std::memcmp(&tag, "TstA", 4), 0);
  // Pool lives in the kernel arena, apart from user memory.
  int onStack = 0;
  EXPECT_TRUE(Pool::IsKernelAddress(a1));
  EXPECT_FALSE(Pool::IsKernelAddress(&onStack));
  ExFreePoolWithTag(a1, kTagA);
  ExFreePoolWithTag(a2, kTagA);
  ExFreePool(b);
  EXPECT_EQ(Pool::Allocations(kTagA), beforeA);
  EXPECT_EQ(Pool::Allocations(kTagB), 0u);
}

TEST(Pool, WrongFreesAreCaughtAndLoseNothing) {
  BugCheckRecorder bugs;
  void* p = ExAllocatePoolWithTag(NonPagedPool, 32, kTagA);
  ASSERT_TRUE(p);
  ExFreePoolWithTag(p, kTagB);  // wrong tag: refused, block stays
  EXPECT_EQ(bugs.Count(), 1u);
  EXPECT_TRUE(Pool::IsAllocation(p));
  ExFreePoolWithTag(p, kTagA);
  EXPECT_FALSE(Pool::IsAllocation(p));
  ExFreePoolWithTag(p, kTagA);  // double free
  EXPECT_EQ(bugs.Count(), 2u);
  int local = 0;
  ExFreePool(&local);  // not pool at all
  EXPECT_EQ(bugs.Count(), 3u);
}

TEST(Pool, FailureHookAndPagedPoolAtDispatchLevel) {
  Pool::SetFailureHook([](POOL_TYPE, SIZE_T bytes, ULONG tag) { return tag == kTagB && bytes == 77; });
  EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 77, kTagB), nullptr);
  void* ok = ExAllocatePoolWithTag(NonPagedPool, 78, kTagB);
  EXPECT_NE(ok, nullptr);
  ExFreePool(ok);
  Pool::SetFailureHook(nullptr);

  BugCheckRecorder bugs;
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  EXPECT_EQ(ExAllocatePoolWithTag(PagedPool, 16, kTagA), nullptr);
  void* nonPaged = ExAllocatePoolWithTag(NonPagedPool, 16, kTagA);
  KeLowerIrql(old);
  EXPECT_EQ(bugs.Count(), 1u);
  EXPECT_NE(nonPaged, nullptr);
  ExFreePool(nonPaged);
}

// A page that is mapped and then taken away, and a read-only page.
class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three pages: the middle one is unmapped and the last one has no
    // access, so the hole stays a hole while the test runs.
    fBlock = static_cast<char*>(mmap(nullptr, 3 * PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(fBlock, MAP_FAILED);
    munmap(fBlock + PAGE_SIZE, PAGE_SIZE);
    mprotect(fBlock + 2 * PAGE_SIZE, PAGE_SIZE, PROT_NONE);
    fGone = fBlock + PAGE_SIZE;
    fNoAccess = fBlock + 2 * PAGE_SIZE;
    fReadOnly = static_cast<char*>(mmap(nullptr, 2 * PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(fReadOnly, MAP_FAILED);
    mprotect(fReadOnly + PAGE_SIZE, PAGE_SIZE, PROT_READ);
  }
  void TearDown() override {
    munmap(fReadOnly, 2 * PAGE_SIZE);
    munmap(fBlock, PAGE_SIZE);
    munmap(fNoAccess, PAGE_SIZE);
  }

  static NTSTATUS Read(const void* p, SIZE_T n, ULONG align = 1) {
    __try {
      ProbeForRead(p, n, align);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      return GetExceptionCode();
    }
    return STATUS_SUCCESS;
  }
  static NTSTATUS Write(void* p, SIZE_T n, ULONG align = 1) {
    __try {
      ProbeForWrite(p, n, align);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      return GetExceptionCode();
    }
    return STATUS_SUCCESS;
  }

  char* fBlock = nullptr;
  char* fGone = nullptr;
  char* fNoAccess = nullptr;
  char* fReadOnly = nullptr;
};

TEST_F(ProbeTest, UserMemoryPassesAndBadAddressesFault) {
  char buffer[64] = {};
  EXPECT_EQ(Read(buffer, sizeof buffer), STATUS_SUCCESS);
  EXPECT_EQ(Write(buffer, sizeof buffer), STATUS_SUCCESS);
  EXPECT_EQ(Read(fGone, 4), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(Write(fGone, 4), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(Read(fNoAccess, 4), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(Read(nullptr, 4), STATUS_ACCESS_VIOLATION);
  // A range that starts in valid memory and runs into the hole.
  EXPECT_EQ(Read(fBlock + PAGE_SIZE - 4, 8), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(Read(fBlock + PAGE_SIZE - 4, 4), STATUS_SUCCESS);
  // Read-only: readable, not writable; a range that only ends in it too.
  EXPECT_EQ(Read(fReadOnly + PAGE_SIZE, 16), STATUS_SUCCESS);
  EXPECT_EQ(Write(fReadOnly + PAGE_SIZE, 16), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(Write(fReadOnly + PAGE_SIZE - 8, 16), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(Write(fReadOnly, PAGE_SIZE), STATUS_SUCCESS);
  // A probe for write leaves the bytes as they were.
  std::memset(fReadOnly, 0x5A, 16);
  EXPECT_EQ(Write(fReadOnly, 16), STATUS_SUCCESS);
  EXPECT_EQ(fReadOnly[0], 0x5A);
  // Any contents read as readable, whatever value the probe compares with.
  for (uint32_t word : {0u, 0xFFFFFFFFu, 0xC3A5E1F7u, 0x12345678u}) {
    std::memcpy(buffer, &word, 4);
    EXPECT_EQ(Read(buffer, 4), STATUS_SUCCESS) << word;
  }
  // Ranges longer than a few pages take the batched path.
  std::vector<char> large(64 * PAGE_SIZE);
  EXPECT_EQ(Read(large.data(), large.size()), STATUS_SUCCESS);
  EXPECT_EQ(Write(large.data(), large.size()), STATUS_SUCCESS);
  EXPECT_EQ(Read(fBlock, 3 * PAGE_SIZE), STATUS_ACCESS_VIOLATION);
  char* wide = static_cast<char*>(mmap(nullptr, 12 * PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                                       -1, 0));
  ASSERT_NE(wide, MAP_FAILED);
  mprotect(wide + 10 * PAGE_SIZE, PAGE_SIZE, PROT_NONE);
  EXPECT_EQ(Read(wide, 12 * PAGE_SIZE), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(Write(wide, 12 * PAGE_SIZE), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(Read(wide, 10 * PAGE_SIZE), STATUS_SUCCESS);
  munmap(wide, 12 * PAGE_SIZE);
  // Wrapping ranges and the end of the user half.
  EXPECT_EQ(Read(reinterpret_cast<void*>(~uintptr_t{0} - 3), 16), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(Read(reinterpret_cast<void*>(MmUserProbeAddress - 4), 8), STATUS_ACCESS_VIOLATION);
  // Length 0 checks nothing; misalignment is its own status.
  EXPECT_EQ(Read(fGone, 0), STATUS_SUCCESS);
  EXPECT_EQ(Read(buffer + 1, 4, 4), STATUS_DATATYPE_MISALIGNMENT);
}

TEST_F(ProbeTest, KernelAddressesAreRefused) {
  void* pool = ExAllocatePoolWithTag(NonPagedPool, 64, kTagA);
  ASSERT_TRUE(pool);
  EXPECT_EQ(Read(pool, 64), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(Write(pool, 64), STATUS_ACCESS_VIOLATION);
  // A user buffer whose range runs into kernel memory is refused as well.
  EXPECT_FALSE(platform::wdm::IsReadableUserMemory(static_cast<char*>(pool) - 8, 16));
  ExFreePool(pool);
}

TEST(Irql, RaiseLowerAndSpinLocks) {
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old;
  KeAcquireSpinLock(&lock, &old);
  EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
  EXPECT_FALSE(KeTestSpinLock(&lock));
  KeReleaseSpinLock(&lock, old);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
  EXPECT_TRUE(KeTestSpinLock(&lock));
  // Levels are per thread.
  KeRaiseIrql(APC_LEVEL, &old);
  KIRQL other = HIGH_LEVEL;
  std::thread([&] { other = KeGetCurrentIrql(); }).join();
  EXPECT_EQ(other, PASSIVE_LEVEL);
  KeLowerIrql(old);
}

TEST(Irql, SpinLockSerialisesThreads) {
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      KIRQL old;
      KeAcquireSpinLock(&lock, &old);
      long v = counter;
      counter = v + 1;
      KeReleaseSpinLock(&lock, old);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
}

TEST(Irql, PassiveOnlyCallsAtDispatchLevelAreCaught) {
  BugCheckRecorder bugs;
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  KSPIN_LOCK lock;
  KeInitializeSpinLock(&lock);
  KIRQL old;
  KeAcquireSpinLock(&lock, &old);
  // A wait with a time-out is refused at dispatch level; a poll is allowed.
  LARGE_INTEGER poll;
  poll.QuadPart = 0;
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
  EXPECT_EQ(bugs.Count(), 0u);
  EXPECT_NE(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  LARGE_INTEGER delay;
  delay.QuadPart = -10000;
  KeDelayExecutionThread(KernelMode, FALSE, &delay);
  HANDLE thread = nullptr;
  EXPECT_NE(PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, [](PVOID) {}, nullptr),
            STATUS_SUCCESS);
  KeReleaseSpinLock(&lock, old);
  EXPECT_EQ(bugs.Count(), 3u);
  EXPECT_TRUE(bugs.Saw("KeWaitForSingleObject called at DISPATCH_LEVEL"));
  EXPECT_EQ(bugs.Codes()[0], IRQL_NOT_LESS_OR_EQUAL);
}

TEST(Irql, AWaitAtDispatchLevelFailsTheTestThatMadeIt) {
  // Without a recorder of its own, a test program's bug checks become
  // failures of the running test (and the program goes on).
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, TRUE);
  EXPECT_NONFATAL_FAILURE(
      {
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
        KeLowerIrql(old);
      },
      "KeWaitForSingleObject called at DISPATCH_LEVEL");
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST(Irql, BadRaiseAndLowerAreCaught) {
  BugCheckRecorder bugs;
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  KIRQL ignored;
  KeRaiseIrql(PASSIVE_LEVEL, &ignored);
  EXPECT_EQ(bugs.Count(), 1u);
  KeLowerIrql(old);
  KeLowerIrql(DISPATCH_LEVEL);
  EXPECT_EQ(bugs.Count(), 2u);
  EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

}  // namespace
