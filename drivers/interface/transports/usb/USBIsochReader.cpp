#include "drivers/interface/transports/usb/USBIsochReader.h"

#include <cstring>
#include <new>

#include "drivers/interface/transports/usb/USBBusTime.h"

USBIsochReader::USBIsochReader(Callback callback, void* context, PDEVICE_OBJECT lower, USBD_PIPE_HANDLE pipe,
                               uint8_t* buffer, ULONG length, ULONG bytesPerPacket, USBBusTime* busTime)
    : USBIsochStream(lower, pipe, buffer, length, bytesPerPacket, true),
      fCallback(callback),
      fContext(context),
      fBusTime(busTime) {
  KeInitializeSpinLock(&fCompletedLock);
  if (!fValid) return;
  fWorker = new (std::nothrow) WorkerThread(this, kWorkerPriority);
  fValid = fWorker && fWorker->HasThread() && fBusTime;
}

USBIsochReader::~USBIsochReader() {
  Stop();
  delete fWorker;
}

bool USBIsochReader::Start() {
  if (IsRunning() || !fValid) return false;
  ResetCounts();
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fReady = nullptr;
  for (uint32_t i = 0; i < fCount; ++i) Append(&fReady, &fTransfers[i]);
  KeReleaseSpinLock(&fLock, old);
  KeAcquireSpinLock(&fCompletedLock, &old);
  fCompleted = nullptr;
  KeReleaseSpinLock(&fCompletedLock, old);
  __atomic_store_n(&fLost, 0, __ATOMIC_SEQ_CST);
  InterlockedExchange(&fState, 1);
  Pump();
  return true;
}

void USBIsochReader::Pump() {
  if (InterlockedCompareExchange(&fPumping, 1, 0) != 0) return;
  for (;;) {
    if (!IsRunning()) break;
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    Transfer* t = TakeFirst(&fReady);
    KeReleaseSpinLock(&fLock, old);
    if (!t) break;
    if (__atomic_load_n(&fStopping, __ATOMIC_SEQ_CST)) {
      InterlockedIncrement(&fRefused);
      break;
    }
    auto& x = t->urb->UrbIsochronousTransfer;
    x.NumberOfPackets = kPacketsPerUrb;
    x.TransferBufferLength = fBytesPerUrb;
    for (ULONG i = 0; i < kPacketsPerUrb; ++i) {
      x.IsoPacket[i].Offset = i * fBytesPerPacket;
      x.IsoPacket[i].Length = 0;
      x.IsoPacket[i].Status = 0;
    }
    if (InterlockedCompareExchange(&fState, 2, 1) == 1) fNextStart = fBusTime->GetBusTime() + kStartLead;
    SubmitAt(t);
  }
  InterlockedExchange(&fPumping, 0);
}

void USBIsochReader::OnDone(Transfer* t, NTSTATUS status) {
  if (NT_SUCCESS(status)) {
    KIRQL old;
    KeAcquireSpinLock(&fCompletedLock, &old);
    Append(&fCompleted, t);
    KeReleaseSpinLock(&fCompletedLock, old);
    if (fWorker) fWorker->Wake();
    return;
  }
  // A cancelled transfer comes back with the next Start; a failed one is
  // out of the ring until then too, and counted.
  if (status != STATUS_CANCELLED) __atomic_add_fetch(&fLost, 1, __ATOMIC_SEQ_CST);
}

USBIsochStream::Transfer* USBIsochReader::GetCompleted() {
  KIRQL old;
  KeAcquireSpinLock(&fCompletedLock, &old);
  Transfer* t = TakeFirst(&fCompleted);
  KeReleaseSpinLock(&fCompletedLock, old);
  return t;
}

void USBIsochReader::Requeue(Transfer* t) {
  if (!t) return;
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  Append(&fReady, t);
  KeReleaseSpinLock(&fLock, old);
  Pump();
}

void USBIsochReader::DoWork() {
  if (__atomic_load_n(&fStopping, __ATOMIC_SEQ_CST) || !IsRunning()) return;
  InterlockedIncrement(&fOutstanding);
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  if (fCallback) fCallback(fContext);
  KeLowerIrql(old);
  DropOutstanding();
}
