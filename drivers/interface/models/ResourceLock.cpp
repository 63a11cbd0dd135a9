#include "drivers/interface/models/ResourceLock.h"

ResourceLock::ResourceLock() {
  fResource = static_cast<PERESOURCE>(DriverPool::Allocate(sizeof(ERESOURCE)));
  if (fResource) ExInitializeResourceLite(fResource);
}

ResourceLock::~ResourceLock() {
  if (!fResource) return;
  ExDeleteResourceLite(fResource);
  DriverPool::Free(fResource);
}

void ResourceLock::Acquire() {
  if (!fResource) return;
  PKTHREAD self = KeGetCurrentThread();
  if (__atomic_load_n(&fOwner, __ATOMIC_SEQ_CST) == self) {
    ++fCount;
    return;
  }
  KeEnterCriticalRegion();
  ExAcquireResourceExclusiveLite(fResource, TRUE);
  __atomic_store_n(&fOwner, self, __ATOMIC_SEQ_CST);
  fCount = 1;
}

void ResourceLock::Release() {
  if (!fResource || fCount == 0) return;
  if (--fCount > 0) return;
  __atomic_store_n(&fOwner, static_cast<PKTHREAD>(nullptr), __ATOMIC_SEQ_CST);
  ExReleaseResourceLite(fResource);
  KeLeaveCriticalRegion();
}
