// Scoped holds of the host's locks (private to the host's sources).
#pragma once

#include "platform/wdm/wdm.h"

// Holds a recursive kernel mutex. Passive level.
class MutexHold {
 public:
  explicit MutexHold(KMUTEX* mutex) : fMutex(mutex) {
    KeWaitForSingleObject(fMutex, Executive, KernelMode, FALSE, nullptr);
  }
  ~MutexHold() { KeReleaseMutex(fMutex, FALSE); }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  KMUTEX* fMutex;
};

class SpinHold {
 public:
  explicit SpinHold(KSPIN_LOCK* lock) : fLock(lock) { KeAcquireSpinLock(fLock, &fIrql); }
  ~SpinHold() { KeReleaseSpinLock(fLock, fIrql); }
  SpinHold(const SpinHold&) = delete;
  SpinHold& operator=(const SpinHold&) = delete;

 private:
  KSPIN_LOCK* fLock;
  KIRQL fIrql = 0;
};
