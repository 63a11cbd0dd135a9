#include "drivers/interface/transports/usb/USBIsochWriter.h"

USBIsochWriter::USBIsochWriter(PDEVICE_OBJECT lower, Callback callback, void* context, USBD_PIPE_HANDLE pipe,
                               uint8_t* buffer, ULONG length, ULONG bytesPerPacket)
    : USBIsochStream(lower, pipe, buffer, length, bytesPerPacket, false), fCallback(callback), fContext(context) {
  for (uint32_t i = 0; fValid && i < fCount; ++i) Append(&fFree, &fTransfers[i]);
}

USBIsochWriter::~USBIsochWriter() { Stop(); }

bool USBIsochWriter::Start(uint64_t firstFrame) {
  if (IsRunning() || !fValid) return false;
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fFree = nullptr;
  for (uint32_t i = 0; i < fCount; ++i) Append(&fFree, &fTransfers[i]);
  KeReleaseSpinLock(&fLock, old);
  ResetCounts();
  fNextStart = firstFrame;
  InterlockedExchange(&fState, 1);
  return true;
}

USBIsochStream::Transfer* USBIsochWriter::GetFree() {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  Transfer* t = TakeFirst(&fFree);
  KeReleaseSpinLock(&fLock, old);
  return t;
}

uint32_t USBIsochWriter::FreeCount() {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  uint32_t n = 0;
  for (Transfer* t = fFree; t; t = t->next) ++n;
  KeReleaseSpinLock(&fLock, old);
  return n;
}

bool USBIsochWriter::Submit(Transfer* t) {
  if (!t || !IsRunning()) return false;
  if (__atomic_load_n(&fStopping, __ATOMIC_SEQ_CST)) {
    InterlockedIncrement(&fRefused);
    return false;
  }
  InterlockedExchange(&fState, 2);
  const NTSTATUS status = SubmitAt(t);
  return NT_SUCCESS(status);
}

void USBIsochWriter::OnDone(Transfer* t, NTSTATUS status) {
  if (!NT_SUCCESS(status)) return;
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  Append(&fFree, t);
  KeReleaseSpinLock(&fLock, old);
  if (fCallback) fCallback(fContext, t);
}
