#include "drivers/video/fwvideo/RemovalGate.h"

RemovalGate::RemovalGate() { KeInitializeEvent(&fIdle, NotificationEvent, FALSE); }

bool RemovalGate::Enter() {
  if (IsClosing()) {
    InterlockedIncrement(&fRefused);
    return false;
  }
  InterlockedIncrement(&fInFlight);
  // A close that began meanwhile waits for this use unless it is given
  // back at once.
  if (IsClosing()) {
    Leave();
    InterlockedIncrement(&fRefused);
    return false;
  }
  return true;
}

void RemovalGate::Leave() {
  if (InterlockedDecrement(&fInFlight) == 0) KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
}

void RemovalGate::CloseAndWait() {
  if (InterlockedExchange(&fClosing, 1) != 0) return;
  Leave();
  KeWaitForSingleObject(&fIdle, Executive, KernelMode, FALSE, nullptr);
}

void RemovalGate::Reopen() {
  if (!IsClosing()) return;
  KeClearEvent(&fIdle);
  InterlockedIncrement(&fInFlight);
  InterlockedExchange(&fClosing, 0);
}
