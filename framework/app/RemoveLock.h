// A lock that drains its users before the object it guards is removed.
// Holders Acquire and Release; the owner, which starts with one hold, calls
// ReleaseAndWait before removal, after which no new hold is granted.
#pragma once

#include "framework/app/Mutex.h"
#include "platform/win32/types.h"

namespace Orvanta {

class RemoveLock {
 public:
  RemoveLock();
  ~RemoveLock();
  RemoveLock(const RemoveLock&) = delete;
  RemoveLock& operator=(const RemoveLock&) = delete;

  // A new hold; false once removal has started.
  bool Acquire();
  // Drops a hold and answers the holds left (the drained event is set at 0).
  LONG Release();
  // A new hold, answering the holds now counted; 0 once removal has started.
  LONG Retain();
  // For an owner holding one hold of its own: gives it and the initial hold
  // back, refuses new holds, and waits until every other hold is released.
  // Waiting longer than 5 s writes a diagnostic line and goes on waiting:
  // the guarded object is never freed while a hold exists.
  void ReleaseAndWait();
  // The same, waiting at most `timeoutMs`: false when holds were still
  // left then (the caller goes on without them).
  bool ReleaseAndWait(DWORD timeoutMs);
  // One hold again (the initial one), no removal, the event cleared.
  void Reset();
  bool IsRemoving();
  LONG Holds();

  class AutoLock {
   public:
    explicit AutoLock(RemoveLock& lock) : fLock(lock), fGranted(lock.Acquire()) {}
    ~AutoLock() {
      if (fGranted) fLock.Release();
    }
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;
    bool IsGranted() const { return fGranted; }

   private:
    RemoveLock& fLock;
    bool fGranted;
  };

  static constexpr DWORD kDiagnosticAfterMs = 5000;

 private:
  Mutex fMutex;
  LONG fHolds = 1;
  HANDLE fDrained;  // auto-reset
  bool fRemoving = false;
};

}  // namespace Orvanta
