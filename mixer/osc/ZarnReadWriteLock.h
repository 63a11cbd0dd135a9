// A read-write lock whose write owner may take it again (nested), and take
// a read lock while it writes. The network manager's UI-thread operations
// write; the receive thread only tries to read and never waits.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

class ZarnReadWriteLock {
 public:
  ZarnReadWriteLock();
  ~ZarnReadWriteLock();
  ZarnReadWriteLock(const ZarnReadWriteLock&) = delete;
  ZarnReadWriteLock& operator=(const ZarnReadWriteLock&) = delete;

  void lockForWrite();
  bool tryLockForRead();
  void unlock();

  // Scoped acquisition with the member that acquires; releases on
  // destruction.
  template <void (ZarnReadWriteLock::*Acquire)()>
  class Lock {
   public:
    explicit Lock(ZarnReadWriteLock& lock) : fLock(lock) { (fLock.*Acquire)(); }
    ~Lock() { fLock.unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    ZarnReadWriteLock& fLock;
  };

  // Scoped try; releases only when it acquired.
  class TryLock {
   public:
    explicit TryLock(ZarnReadWriteLock& lock) : fLock(lock), fLocked(lock.tryLockForRead()) {}
    ~TryLock() {
      if (fLocked) fLock.unlock();
    }
    TryLock(const TryLock&) = delete;
    TryLock& operator=(const TryLock&) = delete;
    bool IsLocked() const { return fLocked; }

   private:
    ZarnReadWriteLock& fLock;
    bool fLocked;
  };

 private:
  // Touched by the owner only, read by others to learn they are not it.
  int32_t fDepth = 0;
  std::atomic<uint32_t> fOwnerThreadId{0};
  pthread_rwlock_t fRWLock;
};
