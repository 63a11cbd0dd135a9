#include "drivers/interface/transports/StreamClock.h"

namespace {

KSPIN_LOCK gClockLock;
volatile LONG gClockLockReady = 0;

void InitializeClockLock() {
  // The first clock constructed initialises the lock; a second thread
  // arriving meanwhile waits until it is usable.
  if (InterlockedCompareExchange(&gClockLockReady, 1, 0) == 0) {
    KeInitializeSpinLock(&gClockLock);
    InterlockedExchange(&gClockLockReady, 2);
  }
  while (__atomic_load_n(&gClockLockReady, __ATOMIC_SEQ_CST) != 2) {
  }
}

}  // namespace

StreamClock::StreamClock(StreamClock* reference, TransportProvider* provider)
    : fReference(reference), fProvider(provider) {
  InitializeClockLock();
}

KIRQL StreamClock::AcquireClockLock() {
  InitializeClockLock();
  KIRQL irql;
  KeAcquireSpinLock(&gClockLock, &irql);
  return irql;
}

void StreamClock::ReleaseClockLock(KIRQL irql) { KeReleaseSpinLock(&gClockLock, irql); }
