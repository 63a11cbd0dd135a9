#include "platform/wdm/ex.h"

#include "Internal.h"
#include "platform/wdm/irql.h"

namespace {

// The identity of the calling thread as a resource owner.
PVOID Self() {
  static thread_local char identity;
  return &identity;
}

void Lock(PERESOURCE r) {
  while (__atomic_exchange_n(&r->guard, 1, __ATOMIC_ACQUIRE) != 0) {
  }
}
void Unlock(PERESOURCE r) { __atomic_store_n(&r->guard, 0, __ATOMIC_RELEASE); }

bool CheckCaller(const char* function, PERESOURCE r) {
  if (!platform::wdm::CheckIrql(function, APC_LEVEL)) return false;
  if (!r || !r->initialized) {
    platform::wdm::KernelBugCheck(std::string(function) + ": resource not initialised", 0xE3);
    return false;
  }
  if (platform::wdm::CriticalRegionDepth() <= 0) {
    platform::wdm::KernelBugCheck(std::string(function) + ": called outside a critical region", 0xE3);
    return false;
  }
  return true;
}

BOOLEAN Acquire(PERESOURCE r, BOOLEAN wait, bool exclusive, const char* function) {
  if (!CheckCaller(function, r)) return FALSE;
  for (;;) {
    Lock(r);
    const bool mine = r->owner == Self();
    const bool free = exclusive ? (r->owner == nullptr && r->sharedCount == 0) || mine : r->owner == nullptr || mine;
    if (free) {
      if (exclusive || mine) {
        r->owner = Self();
        ++r->exclusiveCount;
      } else {
        ++r->sharedCount;
      }
      Unlock(r);
      return TRUE;
    }
    if (!wait) {
      Unlock(r);
      return FALSE;
    }
    KeClearEvent(&r->released);
    Unlock(r);
    KeWaitForSingleObject(&r->released, Executive, KernelMode, FALSE, nullptr);
  }
}

}  // namespace

NTSTATUS ExInitializeResourceLite(PERESOURCE r) {
  r->guard = 0;
  r->owner = nullptr;
  r->exclusiveCount = 0;
  r->sharedCount = 0;
  KeInitializeEvent(&r->released, NotificationEvent, FALSE);
  r->initialized = TRUE;
  return STATUS_SUCCESS;
}

NTSTATUS ExDeleteResourceLite(PERESOURCE r) {
  if (r->owner || r->sharedCount)
    platform::wdm::KernelBugCheck("ExDeleteResourceLite: the resource is still held", 0xE3);
  r->initialized = FALSE;
  return STATUS_SUCCESS;
}

BOOLEAN ExAcquireResourceExclusiveLite(PERESOURCE r, BOOLEAN wait) {
  return Acquire(r, wait, true, "ExAcquireResourceExclusiveLite");
}

BOOLEAN ExAcquireResourceSharedLite(PERESOURCE r, BOOLEAN wait) {
  return Acquire(r, wait, false, "ExAcquireResourceSharedLite");
}

void ExReleaseResourceLite(PERESOURCE r) {
  if (!platform::wdm::CheckIrql("ExReleaseResourceLite", DISPATCH_LEVEL)) return;
  Lock(r);
  bool held = true;
  if (r->owner == Self()) {
    if (--r->exclusiveCount == 0) r->owner = nullptr;
  } else if (r->sharedCount > 0) {
    --r->sharedCount;
  } else {
    held = false;
  }
  Unlock(r);
  if (!held) {
    platform::wdm::KernelBugCheck("ExReleaseResourceLite: the resource is not held", 0xE3);
    return;
  }
  KeSetEvent(&r->released, IO_NO_INCREMENT, FALSE);
}

BOOLEAN ExIsResourceAcquiredExclusiveLite(PERESOURCE r) {
  Lock(r);
  const bool mine = r->owner == Self();
  Unlock(r);
  return mine ? TRUE : FALSE;
}
