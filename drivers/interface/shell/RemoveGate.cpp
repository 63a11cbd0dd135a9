#include "drivers/interface/shell/RemoveGate.h"

RemoveGate::RemoveGate() { KeInitializeEvent(&fDrained, NotificationEvent, FALSE); }

NTSTATUS RemoveGate::Acquire() {
  if (IsClosing()) {
    InterlockedIncrement(&fRefused);
    return STATUS_DELETE_PENDING;
  }
  InterlockedIncrement(&fInFlight);
  // The gate may have closed between the check and the increment; the
  // reference taken then must not outlive the closer's wait.
  if (IsClosing()) {
    Release();
    InterlockedIncrement(&fRefused);
    return STATUS_DELETE_PENDING;
  }
  return STATUS_SUCCESS;
}

void RemoveGate::Release() {
  if (InterlockedDecrement(&fInFlight) == 0) KeSetEvent(&fDrained, IO_NO_INCREMENT, FALSE);
}

void RemoveGate::CloseAndWait(bool holding) {
  if (holding) Release();
  __atomic_store_n(&fClosing, 1, __ATOMIC_SEQ_CST);
  Release();
  KeWaitForSingleObject(&fDrained, Executive, KernelMode, FALSE, nullptr);
}

void RemoveGate::Reopen() {
  InterlockedExchange(&fInFlight, 1);
  KeClearEvent(&fDrained);
  __atomic_store_n(&fClosing, 0, __ATOMIC_SEQ_CST);
}
