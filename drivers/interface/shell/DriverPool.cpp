#include "drivers/interface/shell/DriverPool.h"

#include "platform/wdm/wdm.h"

void* DriverPool::Allocate(size_t bytes) {
  // ExAllocatePool2 zero-fills.
  return ExAllocatePool2(POOL_FLAG_NON_PAGED, bytes, kTag);
}

void DriverPool::Free(void* p) {
  if (p) ExFreePoolWithTag(p, kTag);
}
