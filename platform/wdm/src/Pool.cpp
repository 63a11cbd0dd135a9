// Pool allocation over the kernel arena, with the checks the kernel makes
// on every call: paged pool only below DISPATCH_LEVEL, frees only of live
// blocks with their own tag.
#include "platform/wdm/pool.h"

#include <cstdio>

#include "Internal.h"
#include "KernelArena.h"
#include "platform/wdm/io.h"
#include "platform/wdm/probe.h"

namespace platform::wdm {
namespace {

bool IsPaged(POOL_TYPE type) { return (static_cast<int>(type) & 1) != 0; }

std::string TagText(ULONG tag) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
    s.push_back(c >= 32 && c < 127 ? c : '.');
  }
  return s;
}

PVOID AllocatePool(POOL_TYPE type, SIZE_T bytes, ULONG tag) {
  if (IsPaged(type) && !CheckIrql("paged pool allocation", APC_LEVEL)) return nullptr;
  if (!CheckIrql("pool allocation", DISPATCH_LEVEL)) return nullptr;
  return KernelArena::Get().Allocate(bytes, tag, type, CurrentDriver(), true);
}

void FreePool(PVOID p, bool checkTag, ULONG tag) {
  if (!p) {
    KernelBugCheck("ExFreePool of a null pointer", BAD_POOL_CALLER);
    return;
  }
  if (!CheckIrql("ExFreePool", DISPATCH_LEVEL)) return;
  KernelArena& arena = KernelArena::Get();
  ULONG actual = 0;
  size_t bytes = 0;
  if (!arena.Peek(p, &actual, &bytes)) {
    KernelBugCheck("ExFreePool of an address that is no pool block (double free or a foreign pointer)",
                   BAD_POOL_CALLER);
    return;
  }
  // Checked before the block goes back, so a wrong free loses nothing.
  if (checkTag && actual != tag) {
    KernelBugCheck("ExFreePoolWithTag with tag '" + TagText(tag) + "' for a block tagged '" + TagText(actual) + "'",
                   BAD_POOL_CALLER);
    return;
  }
  if (!CheckFreedRange(p, bytes)) return;
  if (!arena.Free(p, nullptr, nullptr))
    KernelBugCheck("ExFreePool raced with another free of the block", BAD_POOL_CALLER);
}

}  // namespace

void* KernelAllocate(size_t bytes, ULONG tag) {
  return KernelArena::Get().Allocate(bytes, tag, NonPagedPool, CurrentDriver(), false);
}

void KernelFree(void* p) {
  if (p) KernelArena::Get().Free(p, nullptr, nullptr);
}

size_t Pool::Allocations(ULONG tag) { return KernelArena::Get().TagAllocations(tag); }
size_t Pool::Bytes(ULONG tag) { return KernelArena::Get().TagBytes(tag); }
std::vector<PoolTagUsage> Pool::Usage() { return KernelArena::Get().Usage(false, nullptr); }
std::vector<PoolTagUsage> Pool::UsageOf(const void* driverObject) {
  return KernelArena::Get().Usage(true, driverObject);
}
void Pool::SetFailureHook(FailureHook hook) { KernelArena::Get().SetFailureHook(std::move(hook)); }
bool Pool::IsKernelAddress(const void* p, size_t length) { return KernelArena::Get().IsKernel(p, length); }
bool Pool::IsAllocation(const void* p) { return KernelArena::Get().IsAllocation(p); }
void Pool::SetPageAllocationLimit(size_t bytes) { KernelArena::Get().fPageLimit = bytes; }

}  // namespace platform::wdm

using platform::wdm::AllocatePool;

PVOID ExAllocatePoolWithTag(POOL_TYPE type, SIZE_T bytes, ULONG tag) { return AllocatePool(type, bytes, tag); }
PVOID ExAllocatePool(POOL_TYPE type, SIZE_T bytes) { return AllocatePool(type, bytes, ZarnPoolTag("None")); }
PVOID ExAllocatePoolZero(POOL_TYPE type, SIZE_T bytes, ULONG tag) { return AllocatePool(type, bytes, tag); }
PVOID ExAllocatePool2(POOL_FLAGS flags, SIZE_T bytes, ULONG tag) {
  POOL_TYPE type = (flags & POOL_FLAG_PAGED) ? PagedPool : NonPagedPool;
  PVOID p = AllocatePool(type, bytes, tag);
  if (!p && (flags & POOL_FLAG_RAISE_ON_FAILURE)) ExRaiseStatus(STATUS_INSUFFICIENT_RESOURCES);
  return p;
}
void ExFreePoolWithTag(PVOID p, ULONG tag) { platform::wdm::FreePool(p, true, tag); }
void ExFreePool(PVOID p) { platform::wdm::FreePool(p, false, 0); }
