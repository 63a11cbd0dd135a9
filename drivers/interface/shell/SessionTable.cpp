#include "drivers/interface/shell/SessionTable.h"

#include <cstring>

#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

namespace {

struct Entry {
  FILE_OBJECT* fileObject;
  ApiSession* session;
};

FAST_MUTEX gMutex;
bool gMutexReady = false;
KSPIN_LOCK gInitLock = 0;
Entry* gEntries = nullptr;
uint32_t gCount = 0;
uint32_t gCapacity = 0;

// The mutex is made on first use (the table has no driver entry of its own).
class TableLock {
 public:
  TableLock() {
    if (!__atomic_load_n(&gMutexReady, __ATOMIC_ACQUIRE)) {
      KIRQL irql;
      KeAcquireSpinLock(&gInitLock, &irql);
      if (!gMutexReady) {
        ExInitializeFastMutex(&gMutex);
        __atomic_store_n(&gMutexReady, true, __ATOMIC_RELEASE);
      }
      KeReleaseSpinLock(&gInitLock, irql);
    }
    ExAcquireFastMutex(&gMutex);
  }
  ~TableLock() { ExReleaseFastMutex(&gMutex); }
};

void RemoveAt(uint32_t i) {
  std::memmove(&gEntries[i], &gEntries[i + 1], (gCount - i - 1) * sizeof(Entry));
  if (--gCount == 0) {
    DriverPool::Free(gEntries);
    gEntries = nullptr;
    gCapacity = 0;
  }
}

}  // namespace

bool SessionTable::Append(FILE_OBJECT* fileObject, ApiSession* session) {
  TableLock lock;
  if (gCount == gCapacity) {
    // Doubling, and at least the number of entries needed.
    uint32_t capacity = gCapacity * 2;
    if (capacity < gCount + 1) capacity = gCount + 1;
    auto* entries = static_cast<Entry*>(DriverPool::Allocate(capacity * sizeof(Entry)));
    if (!entries) return false;
    if (gEntries) {
      std::memcpy(entries, gEntries, gCount * sizeof(Entry));
      DriverPool::Free(gEntries);
    }
    gEntries = entries;
    gCapacity = capacity;
  }
  gEntries[gCount++] = Entry{fileObject, session};
  return true;
}

ApiSession* SessionTable::RemoveFirst(FILE_OBJECT* fileObject) {
  TableLock lock;
  for (uint32_t i = 0; i < gCount; ++i) {
    if (gEntries[i].fileObject != fileObject) continue;
    ApiSession* session = gEntries[i].session;
    RemoveAt(i);
    return session;
  }
  return nullptr;
}

void SessionTable::Remove(ApiSession* session) {
  TableLock lock;
  for (uint32_t i = 0; i < gCount; ++i) {
    if (gEntries[i].session != session) continue;
    RemoveAt(i);
    return;
  }
}

ApiSession* SessionTable::Acquire(FILE_OBJECT* fileObject, uint64_t sessionId) {
  if (!sessionId) return nullptr;
  TableLock lock;
  for (uint32_t i = 0; i < gCount; ++i) {
    if (gEntries[i].fileObject != fileObject || gEntries[i].session->Id() != sessionId) continue;
    ApiSession* session = gEntries[i].session;
    return NT_SUCCESS(session->Gate().Acquire()) ? session : nullptr;
  }
  return nullptr;
}

uint32_t SessionTable::Count() {
  TableLock lock;
  return gCount;
}

uint32_t SessionTable::Drain(ApiSession*** sessions) {
  TableLock lock;
  *sessions = nullptr;
  const uint32_t count = gCount;
  if (!count) return 0;
  auto* list = static_cast<ApiSession**>(DriverPool::Allocate(count * sizeof(ApiSession*)));
  if (!list) return 0;
  for (uint32_t i = 0; i < count; ++i) list[i] = gEntries[i].session;
  DriverPool::Free(gEntries);
  gEntries = nullptr;
  gCount = gCapacity = 0;
  *sessions = list;
  return count;
}

void SessionTable::FreeDrained(ApiSession** sessions) { DriverPool::Free(sessions); }
