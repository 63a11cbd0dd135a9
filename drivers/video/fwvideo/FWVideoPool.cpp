#include "drivers/video/fwvideo/FWVideoPool.h"

#include <cstring>

#include "platform/wdm/wdm.h"

void* FWVideoPool::Allocate(size_t bytes) {
  void* p = ExAllocatePoolWithTag(NonPagedPool, bytes ? bytes : 1, kTag);
  if (p) std::memset(p, 0, bytes);
  return p;
}

void* FWVideoPool::AllocatePaged(size_t bytes, uint32_t tag) {
  void* p = ExAllocatePoolWithTag(PagedPool, bytes ? bytes : 1, tag);
  if (p) std::memset(p, 0, bytes);
  return p;
}

void FWVideoPool::Free(void* p) {
  if (p) ExFreePool(p);
}
