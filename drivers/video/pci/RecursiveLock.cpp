#include "drivers/video/pci/RecursiveLock.h"

namespace pcivideo {

void RecursiveLock::Acquire() {
  if (Held()) {
    ++fDepth;
    return;
  }
  KeEnterCriticalRegion();
  ExAcquireResourceExclusiveLite(&fResource, TRUE);
  __atomic_store_n(&fOwner, KeGetCurrentThread(), __ATOMIC_RELEASE);
  fDepth = 1;
}

void RecursiveLock::Release() {
  if (--fDepth != 0) return;
  __atomic_store_n(&fOwner, nullptr, __ATOMIC_RELEASE);
  ExReleaseResourceLite(&fResource);
  KeLeaveCriticalRegion();
}

NTSTATUS RecursiveLock::WaitDropped(PVOID object, PLARGE_INTEGER timeout) {
  const ULONG depth = Held() ? fDepth : 0;
  if (depth) {
    fDepth = 1;
    Release();
  }
  const NTSTATUS status = KeWaitForSingleObject(object, Executive, KernelMode, FALSE, timeout);
  if (depth) {
    Acquire();
    fDepth = depth;
  }
  return status;
}

}  // namespace pcivideo
