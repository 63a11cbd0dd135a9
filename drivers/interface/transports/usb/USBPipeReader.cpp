#include "drivers/interface/transports/usb/USBPipeReader.h"

#include <new>

USBPipeReader::USBPipeReader(Callback callback, void* context, PDEVICE_OBJECT lower, ULONG bufferSize, bool useWorker)
    : USBPipePump(lower, bufferSize, kTransfers, useWorker), fCallback(callback), fContext(context) {}

USBPipeReader* USBPipeReader::Create(Callback callback, void* context, PDEVICE_OBJECT lower, ULONG bufferSize,
                                     bool useWorker) {
  auto* reader = new (std::nothrow) USBPipeReader(callback, context, lower, bufferSize, useWorker);
  if (reader && (!reader->IsComplete() || (useWorker && !reader->fWorker))) {
    reader->Release();
    return nullptr;
  }
  return reader;
}

bool USBPipeReader::Start(USBD_PIPE_HANDLE pipe) {
  if (IsRunning() || !pipe || !fComplete) return false;
  Begin(pipe);
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fCompleted = nullptr;
  KeReleaseSpinLock(&fLock, old);
  for (uint32_t i = 0; i < fTransferCount; ++i) Resubmit(&fTransfers[i]);
  return true;
}

void USBPipeReader::Resubmit(Transfer* t) {
  SubmitTransfer(t, USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, fBufferSize);
}

void USBPipeReader::OnTransferDone(Transfer* t, NTSTATUS status) {
  if (!NT_SUCCESS(status)) return;
  if (fWorker) {
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    t->next = nullptr;
    Transfer** tail = &fCompleted;
    while (*tail) tail = &(*tail)->next;
    *tail = t;
    KeReleaseSpinLock(&fLock, old);
    fWorker->Wake();
    return;
  }
  if (fCallback) fCallback(fContext, t->buffer, t->urb.UrbBulkOrInterruptTransfer.TransferBufferLength);
  Resubmit(t);
}

void USBPipeReader::OnStopped() {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fCompleted = nullptr;
  KeReleaseSpinLock(&fLock, old);
}

void USBPipeReader::DoWork() {
  for (;;) {
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    Transfer* t = fCompleted;
    if (t) fCompleted = t->next;
    KeReleaseSpinLock(&fLock, old);
    if (!t) return;
    if (fCallback) fCallback(fContext, t->buffer, t->urb.UrbBulkOrInterruptTransfer.TransferBufferLength);
    Resubmit(t);
  }
}
