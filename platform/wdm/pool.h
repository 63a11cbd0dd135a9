// Pool memory. Every allocation of the kernel layer, the drivers' pool and
// the kernel's own objects (driver and device objects, IRPs, MDLs), comes
// from one arena of its own, apart from user memory, so a probe can tell a
// kernel address from a user one. Each allocation carries its tag and the
// driver it was made for; tests read the outstanding allocations per tag,
// and unloading a driver checks that none of its allocations remain.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/wdm/ntdef.h"

enum POOL_TYPE {
  NonPagedPool = 0,
  NonPagedPoolExecute = 0,
  PagedPool = 1,
  NonPagedPoolMustSucceed = 2,
  DontUseThisType = 3,
  NonPagedPoolCacheAligned = 4,
  PagedPoolCacheAligned = 5,
  NonPagedPoolCacheAlignedMustS = 6,
  NonPagedPoolNx = 512,
  NonPagedPoolNxCacheAligned = 516,
};

typedef ULONG64 POOL_FLAGS;
#define POOL_FLAG_REQUIRED_START 0x0000000000000001ULL
#define POOL_FLAG_USE_QUOTA 0x0000000000000001ULL
#define POOL_FLAG_UNINITIALIZED 0x0000000000000002ULL
#define POOL_FLAG_SESSION 0x0000000000000004ULL
#define POOL_FLAG_CACHE_ALIGNED 0x0000000000000008ULL
#define POOL_FLAG_RAISE_ON_FAILURE 0x0000000000000020ULL
#define POOL_FLAG_NON_PAGED 0x0000000000000040ULL
#define POOL_FLAG_NON_PAGED_EXECUTE 0x0000000000000080ULL
#define POOL_FLAG_PAGED 0x0000000000000100ULL

// A pool tag written as a character literal reads backwards in memory;
// ZARN_POOL_TAG("ZARN") builds the tag whose bytes in memory are "ZARN".
constexpr ULONG ZarnPoolTag(const char (&s)[5]) {
  return static_cast<ULONG>(static_cast<unsigned char>(s[0])) |
         (static_cast<ULONG>(static_cast<unsigned char>(s[1])) << 8) |
         (static_cast<ULONG>(static_cast<unsigned char>(s[2])) << 16) |
         (static_cast<ULONG>(static_cast<unsigned char>(s[3])) << 24);
}
#define ZARN_POOL_TAG(s) ZarnPoolTag(s)

PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag);
PVOID ExAllocatePool(POOL_TYPE type, SIZE_T bytes);
// Zero-filled.
PVOID ExAllocatePoolZero(POOL_TYPE type, SIZE_T bytes, ULONG tag);
// Zero-filled unless POOL_FLAG_UNINITIALIZED.
PVOID ExAllocatePool2(POOL_FLAGS flags, SIZE_T bytes, ULONG tag);
void ExFreePoolWithTag(PVOID p, ULONG tag);
void ExFreePool(PVOID p);

#define PAGE_SIZE 0x1000u
#define PAGE_SHIFT 12
#define BYTE_OFFSET(va) (static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(va) & (PAGE_SIZE - 1)))
#define PAGE_ALIGN(va) (reinterpret_cast<PVOID>(reinterpret_cast<ULONG_PTR>(va) & ~static_cast<ULONG_PTR>(PAGE_SIZE - 1)))
#define ROUND_TO_PAGES(size) ((static_cast<ULONG_PTR>(size) + PAGE_SIZE - 1) & ~static_cast<ULONG_PTR>(PAGE_SIZE - 1))
#define ADDRESS_AND_SIZE_TO_SPAN_PAGES(va, size) \
  (static_cast<ULONG>((BYTE_OFFSET(va) + static_cast<ULONG_PTR>(size) + PAGE_SIZE - 1) >> PAGE_SHIFT))
#define BYTES_TO_PAGES(size) (static_cast<ULONG>((static_cast<ULONG_PTR>(size) + PAGE_SIZE - 1) >> PAGE_SHIFT))

namespace platform::wdm {

// Outstanding allocations with one tag.
struct PoolTagUsage {
  ULONG tag;
  size_t allocations;
  size_t bytes;
};

// Pool queries for tests and for the machine's unload check.
class Pool {
 public:
  // Outstanding allocations with the tag (all drivers).
  static size_t Allocations(ULONG tag);
  static size_t Bytes(ULONG tag);
  // Every tag with outstanding allocations.
  static std::vector<PoolTagUsage> Usage();
  // Outstanding allocations made for the driver object (pool, IRPs, MDLs,
  // device objects...). nullptr: allocations made outside any driver.
  static std::vector<PoolTagUsage> UsageOf(const void* driverObject);
  // Allocation failure injection: the hook sees each request (pool type,
  // size, tag) and answers true to make it fail. Empty: none fails.
  using FailureHook = std::function<bool(POOL_TYPE type, SIZE_T bytes, ULONG tag)>;
  static void SetFailureHook(FailureHook hook);
  // Whether the address lies in kernel memory (pool or a system mapping).
  static bool IsKernelAddress(const void* p, size_t length = 1);
  // Whether `p` is the start of a live pool allocation.
  static bool IsAllocation(const void* p);
  // The limit on pages handed out by MmAllocatePagesForMdl (tests of short
  // allocations); 0: only the arena's size limits it.
  static void SetPageAllocationLimit(size_t bytes);
};

}  // namespace platform::wdm
