#include "drivers/interface/shell/SessionDirectory.h"

#include <cstring>

#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

namespace {

struct Entry {
  uint64_t id;
  ApiSession* session;
};

// Driver-wide; the table is freed when it becomes empty.
KSPIN_LOCK gLock = 0;
Entry* gEntries = nullptr;
uint32_t gCount = 0;
uint32_t gCapacity = 0;
uint64_t gNextId = 1;

}  // namespace

uint64_t SessionDirectory::Register(ApiSession* session) {
  if (!session) return 0;
  KIRQL irql;
  KeAcquireSpinLock(&gLock, &irql);
  if (gCount == gCapacity) {
    const uint32_t capacity = gCapacity ? gCapacity * 2 : 8;
    auto* entries = static_cast<Entry*>(DriverPool::Allocate(capacity * sizeof(Entry)));
    if (!entries) {
      KeReleaseSpinLock(&gLock, irql);
      return 0;
    }
    if (gEntries) {
      std::memcpy(entries, gEntries, gCount * sizeof(Entry));
      DriverPool::Free(gEntries);
    }
    gEntries = entries;
    gCapacity = capacity;
  }
  const uint64_t id = gNextId++;
  gEntries[gCount++] = Entry{id, session};
  KeReleaseSpinLock(&gLock, irql);
  return id;
}

namespace {

// Under the lock; answers the table to free when it became empty.
Entry* RemoveAtLocked(uint32_t i) {
  std::memmove(&gEntries[i], &gEntries[i + 1], (gCount - i - 1) * sizeof(Entry));
  if (--gCount) return nullptr;
  Entry* freed = gEntries;
  gEntries = nullptr;
  gCapacity = 0;
  return freed;
}

}  // namespace

void SessionDirectory::Unregister(uint64_t id) {
  if (!id) return;
  Entry* freed = nullptr;
  KIRQL irql;
  KeAcquireSpinLock(&gLock, &irql);
  for (uint32_t i = 0; i < gCount; ++i) {
    if (gEntries[i].id != id) continue;
    freed = RemoveAtLocked(i);
    break;
  }
  KeReleaseSpinLock(&gLock, irql);
  DriverPool::Free(freed);
}

ApiSession* SessionDirectory::TakeKernelSession(uint64_t id) {
  if (!id) return nullptr;
  ApiSession* taken = nullptr;
  Entry* freed = nullptr;
  KIRQL irql;
  KeAcquireSpinLock(&gLock, &irql);
  for (uint32_t i = 0; i < gCount; ++i) {
    if (gEntries[i].id != id) continue;
    if (gEntries[i].session->Mode() == KernelMode) {
      taken = gEntries[i].session;
      freed = RemoveAtLocked(i);
    }
    break;
  }
  KeReleaseSpinLock(&gLock, irql);
  DriverPool::Free(freed);
  return taken;
}

ApiSession* SessionDirectory::Acquire(uint64_t id, bool kernelOnly) {
  if (!id) return nullptr;
  ApiSession* found = nullptr;
  KIRQL irql;
  KeAcquireSpinLock(&gLock, &irql);
  for (uint32_t i = 0; i < gCount; ++i) {
    if (gEntries[i].id != id) continue;
    if (kernelOnly && gEntries[i].session->Mode() != KernelMode) break;
    // Taken under the lock: once Unregister has run, no new reference can
    // start, so the session's destructor waits only for those taken before.
    if (NT_SUCCESS(gEntries[i].session->Gate().Acquire())) found = gEntries[i].session;
    break;
  }
  KeReleaseSpinLock(&gLock, irql);
  return found;
}

uint32_t SessionDirectory::Count() {
  KIRQL irql;
  KeAcquireSpinLock(&gLock, &irql);
  const uint32_t count = gCount;
  KeReleaseSpinLock(&gLock, irql);
  return count;
}
