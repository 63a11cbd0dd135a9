// An executive resource taken exclusively, with the owning thread and a
// depth, so a holder may take it again; a wait can drop it completely and
// take it back at the same depth.
#pragma once

#include "platform/wdm/wdm.h"

namespace pcivideo {

class RecursiveLock {
 public:
  RecursiveLock() { ExInitializeResourceLite(&fResource); }
  ~RecursiveLock() { ExDeleteResourceLite(&fResource); }
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void Acquire();
  void Release();
  bool Held() const { return __atomic_load_n(&fOwner, __ATOMIC_ACQUIRE) == KeGetCurrentThread(); }
  // Waits for the object (timeout as KeWaitForSingleObject takes it) with
  // the lock dropped completely, then retakes it.
  NTSTATUS WaitDropped(PVOID object, PLARGE_INTEGER timeout);

 private:
  ERESOURCE fResource;
  PKTHREAD fOwner = nullptr;
  ULONG fDepth = 0;
};

class LockHolder {
 public:
  explicit LockHolder(RecursiveLock& lock) : fLock(lock) { fLock.Acquire(); }
  ~LockHolder() { fLock.Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  RecursiveLock& fLock;
};

}  // namespace pcivideo
