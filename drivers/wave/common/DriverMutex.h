// A driver-wide kernel mutex usable from its first use on: drivers create
// their shared objects lazily from several paths at passive level, and the
// mutex must exist before any of them runs.
#pragma once

#include <atomic>

#include "platform/wdm/ke.h"

namespace wave {

class DriverMutex {
 public:
  void Lock() {
    Ensure();
    KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  }
  void Unlock() { KeReleaseMutex(&fMutex, FALSE); }

 private:
  void Ensure() {
    if (fReady.load(std::memory_order_acquire)) return;
    if (!fClaimed.test_and_set(std::memory_order_acq_rel)) {
      KeInitializeMutex(&fMutex, 0);
      fReady.store(true, std::memory_order_release);
    }
    while (!fReady.load(std::memory_order_acquire)) {
    }
  }

  KMUTEX fMutex;
  std::atomic<bool> fReady{false};
  std::atomic_flag fClaimed = ATOMIC_FLAG_INIT;
};

class DriverMutexHold {
 public:
  explicit DriverMutexHold(DriverMutex& m) : fMutex(m) { fMutex.Lock(); }
  ~DriverMutexHold() { fMutex.Unlock(); }

 private:
  DriverMutex& fMutex;
};

}  // namespace wave
