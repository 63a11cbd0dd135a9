// MDLs: pool described for non-paged memory and mapped a second time into
// user mode (a different address of the same pages), user buffers probed
// and locked, page allocations, and mapping failures.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "BugCheckRecorder.h"
#include "platform/wdm/wdm.h"

namespace {

using platform::wdm::Pool;
using wdmtest::BugCheckRecorder;

constexpr ULONG kTag = ZARN_POOL_TAG("TstM");

TEST(Mdl, NonPagedPoolMappedToUserIsASecondAddressOfTheSameMemory) {
  constexpr ULONG kBytes = 309264;  // spans pages, not page-aligned in size
  auto* ring = static_cast<unsigned char*>(ExAllocatePoolWithTag(NonPagedPool, kBytes, kTag));
  ASSERT_TRUE(ring);
  PMDL mdl = IoAllocateMdl(ring, kBytes, FALSE, FALSE, nullptr);
  ASSERT_TRUE(mdl);
  MmBuildMdlForNonPagedPool(mdl);
  EXPECT_TRUE(mdl->MdlFlags & MDL_SOURCE_IS_NONPAGED_POOL);
  EXPECT_EQ(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority), ring);
  EXPECT_EQ(MmGetMdlByteCount(mdl), kBytes);
  size_t before = platform::wdm::UserMappingCount();
  auto* user = static_cast<unsigned char*>(MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE,
                                                                        HighPagePriority));
  ASSERT_TRUE(user);
  EXPECT_NE(user, ring);
  EXPECT_FALSE(Pool::IsKernelAddress(user, kBytes));
  EXPECT_EQ(platform::wdm::UserMappingCount(), before + 1);
  // Writes through either address are seen through the other, at both ends.
  ring[0] = 0x42;
  ring[kBytes - 1] = 0x43;
  EXPECT_EQ(user[0], 0x42);
  EXPECT_EQ(user[kBytes - 1], 0x43);
  user[200000] = 0x44;
  EXPECT_EQ(ring[200000], 0x44);
  // The user address passes the probes a driver makes; the kernel one not.
  __try {
    ProbeForWrite(user, kBytes, 4);
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    ADD_FAILURE() << "user mapping refused";
  }
  EXPECT_FALSE(platform::wdm::IsReadableUserMemory(ring, 4));
  EXPECT_EQ(MmGetPhysicalAddress(ring).QuadPart, MmGetPhysicalAddress(user).QuadPart);
  MmUnmapLockedPages(user, mdl);
  EXPECT_EQ(platform::wdm::UserMappingCount(), before);
  EXPECT_FALSE(platform::wdm::IsReadableUserMemory(user, 4));
  IoFreeMdl(mdl);
  ExFreePoolWithTag(ring, kTag);
}

TEST(Mdl, KernelMappingOfPoolPagesIsASystemAddress) {
  auto* block = static_cast<char*>(ExAllocatePoolWithTag(NonPagedPool, 3 * PAGE_SIZE, kTag));
  PMDL mdl = IoAllocateMdl(block + 100, 2 * PAGE_SIZE, FALSE, FALSE, nullptr);
  ASSERT_TRUE(mdl);
  MmProbeAndLockPages(mdl, KernelMode, IoWriteAccess);
  auto* system = static_cast<char*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority));
  ASSERT_TRUE(system);
  EXPECT_NE(system, block + 100);
  EXPECT_TRUE(Pool::IsKernelAddress(system));
  std::strcpy(system, "through the system mapping");
  EXPECT_STREQ(block + 100, "through the system mapping");
  EXPECT_EQ(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority), system);  // mapped once
  MmUnlockPages(mdl);  // unmaps as well
  EXPECT_FALSE(mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA);
  IoFreeMdl(mdl);
  ExFreePool(block);
}

TEST(Mdl, UserBufferIsProbedAndLockedForTheRequestedAccess) {
  char buffer[96] = {};
  PMDL mdl = IoAllocateMdl(buffer, sizeof buffer, FALSE, FALSE, nullptr);
  ASSERT_TRUE(mdl);
  NTSTATUS status = STATUS_SUCCESS;
  __try {
    MmProbeAndLockPages(mdl, UserMode, IoWriteAccess);
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    status = GetExceptionCode();
  }
  ASSERT_EQ(status, STATUS_SUCCESS);
  EXPECT_GT(platform::wdm::LockedUserPages(), 0u);
  auto* system = static_cast<char*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority));
  ASSERT_TRUE(system);
  system[5] = 'k';
  EXPECT_EQ(buffer[5], 'k');
  MmUnlockPages(mdl);
  EXPECT_EQ(platform::wdm::LockedUserPages(), 0u);
  IoFreeMdl(mdl);

  // Read-only memory cannot be locked for writing; kernel memory cannot be
  // locked as user memory at all.
  char* page = static_cast<char*>(mmap(nullptr, PAGE_SIZE, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  void* pool = ExAllocatePoolWithTag(NonPagedPool, 96, kTag);
  for (void* address : {static_cast<void*>(page), pool}) {
    mdl = IoAllocateMdl(address, 96, FALSE, FALSE, nullptr);
    status = STATUS_SUCCESS;
    __try {
      MmProbeAndLockPages(mdl, UserMode, IoWriteAccess);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      status = GetExceptionCode();
    }
    EXPECT_EQ(status, STATUS_ACCESS_VIOLATION);
    EXPECT_FALSE(mdl->MdlFlags & MDL_PAGES_LOCKED);
    IoFreeMdl(mdl);
  }
  ExFreePool(pool);
  munmap(page, PAGE_SIZE);
  EXPECT_EQ(platform::wdm::LockedUserPages(), 0u);
}

TEST(Mdl, FreeingALockedMdlIsCaught) {
  BugCheckRecorder bugs;
  char buffer[16];
  PMDL mdl = IoAllocateMdl(buffer, sizeof buffer, FALSE, FALSE, nullptr);
  MmProbeAndLockPages(mdl, KernelMode, IoReadAccess);
  IoFreeMdl(mdl);
  EXPECT_EQ(bugs.Codes(), std::vector<ULONG>{DRIVER_LEFT_LOCKED_PAGES_IN_PROCESS});
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
  EXPECT_EQ(bugs.Count(), 1u);
}

TEST(Mdl, NonPagedBufferMarkedLockedGetsAMappingOfItsOwn) {
  BugCheckRecorder bugs;
  auto* block = static_cast<char*>(ExAllocatePoolWithTag(NonPagedPool, 96, kTag));
  PMDL mdl = IoAllocateMdl(block, 96, FALSE, FALSE, nullptr);
  MmBuildMdlForNonPagedPool(mdl);
  mdl->MdlFlags &= ~MDL_SOURCE_IS_NONPAGED_POOL;
  mdl->MdlFlags |= MDL_PAGES_LOCKED | MDL_MAPPING_CAN_FAIL;
  auto* system = static_cast<char*>(MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, FALSE,
                                                                 HighPagePriority));
  ASSERT_TRUE(system);
  EXPECT_NE(system, block);
  block[10] = 'z';
  EXPECT_EQ(system[10], 'z');
  MmUnmapLockedPages(system, mdl);
  // Nothing was probed and locked, so freeing it with the flag still set is
  // no locked-pages fault.
  IoFreeMdl(mdl);
  EXPECT_EQ(bugs.Count(), 0u);
  ExFreePool(block);
}

TEST(Mdl, PageAllocationsMayComeUpShort) {
  PHYSICAL_ADDRESS low, high, skip;
  low.QuadPart = 0;
  high.QuadPart = 0xFFFF0000;
  skip.QuadPart = 0;
  PMDL mdl = MmAllocatePagesForMdl(low, high, skip, 5 * PAGE_SIZE);
  ASSERT_TRUE(mdl);
  EXPECT_EQ(MmGetMdlByteCount(mdl), 5 * PAGE_SIZE);
  // The pages lie below the limit and map into system space.
  for (ULONG i = 0; i < 5; ++i) EXPECT_LT((MmGetMdlPfnArray(mdl)[i] << PAGE_SHIFT), 0xFFFF0000u);
  auto* system = static_cast<char*>(MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, FALSE,
                                                                 LowPagePriority));
  ASSERT_TRUE(system);
  system[5 * PAGE_SIZE - 1] = 1;
  MmUnmapLockedPages(system, mdl);
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);

  Pool::SetPageAllocationLimit(3 * PAGE_SIZE);
  mdl = MmAllocatePagesForMdl(low, high, skip, 5 * PAGE_SIZE);
  ASSERT_TRUE(mdl);
  EXPECT_EQ(MmGetMdlByteCount(mdl), 3 * PAGE_SIZE);
  EXPECT_EQ(MmAllocatePagesForMdlEx(low, high, skip, 2 * PAGE_SIZE, MmCached, 0), nullptr);
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);
  Pool::SetPageAllocationLimit(0);
}

TEST(Mdl, MappingFailuresAreAnsweredWithNull) {
  auto* block = static_cast<char*>(ExAllocatePoolWithTag(NonPagedPool, PAGE_SIZE, kTag));
  PMDL mdl = IoAllocateMdl(block, PAGE_SIZE, FALSE, FALSE, nullptr);
  MmBuildMdlForNonPagedPool(mdl);
  platform::wdm::SetMappingFailureHook([](KPROCESSOR_MODE mode) { return mode == UserMode; });
  // User mode with MDL_MAPPING_CAN_FAIL answers null instead of raising.
  mdl->MdlFlags |= MDL_MAPPING_CAN_FAIL;
  EXPECT_EQ(MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, HighPagePriority), nullptr);
  mdl->MdlFlags &= ~MDL_MAPPING_CAN_FAIL;
  NTSTATUS status = STATUS_SUCCESS;
  __try {
    MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, HighPagePriority);
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    status = GetExceptionCode();
  }
  EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES);
  platform::wdm::SetMappingFailureHook(nullptr);
  IoFreeMdl(mdl);
  ExFreePool(block);
}

TEST(Mdl, ContiguousMemoryRespectsItsLimit) {
  PHYSICAL_ADDRESS highest;
  highest.QuadPart = 0xFFFFFFFF;
  void* p = MmAllocateContiguousMemory(3 * PAGE_SIZE, highest);
  ASSERT_TRUE(p);
  PHYSICAL_ADDRESS physical = MmGetPhysicalAddress(p);
  EXPECT_NE(physical.QuadPart, 0);
  EXPECT_LE(physical.QuadPart + 3 * PAGE_SIZE - 1, 0xFFFFFFFF);
  EXPECT_EQ(MmGetPhysicalAddress(static_cast<char*>(p) + 2 * PAGE_SIZE).QuadPart, physical.QuadPart + 2 * PAGE_SIZE);
  MmFreeContiguousMemory(p);
  highest.QuadPart = 0x1000;
  EXPECT_EQ(MmAllocateContiguousMemory(PAGE_SIZE, highest), nullptr);
}

}  // namespace
