#include "mixer/osc/ZarnReadWriteLock.h"

#include "platform/win32/threads.h"

ZarnReadWriteLock::ZarnReadWriteLock() { pthread_rwlock_init(&fRWLock, nullptr); }

ZarnReadWriteLock::~ZarnReadWriteLock() { pthread_rwlock_destroy(&fRWLock); }

void ZarnReadWriteLock::lockForWrite() {
  const uint32_t self = GetCurrentThreadId();
  if (fOwnerThreadId.load() == self) {
    ++fDepth;
    return;
  }
  pthread_rwlock_wrlock(&fRWLock);
  ++fDepth;
  fOwnerThreadId.store(self);
}

bool ZarnReadWriteLock::tryLockForRead() {
  if (fOwnerThreadId.load() == GetCurrentThreadId()) {
    ++fDepth;
    return true;
  }
  return pthread_rwlock_tryrdlock(&fRWLock) == 0;
}

void ZarnReadWriteLock::unlock() {
  if (fOwnerThreadId.load() == GetCurrentThreadId()) {
    if (--fDepth == 0) {
      fOwnerThreadId.store(0);
      pthread_rwlock_unlock(&fRWLock);
    }
    return;
  }
  pthread_rwlock_unlock(&fRWLock);
}
