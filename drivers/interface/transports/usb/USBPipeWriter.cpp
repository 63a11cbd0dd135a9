#include "drivers/interface/transports/usb/USBPipeWriter.h"

#include <new>

USBPipeWriter::USBPipeWriter(PDEVICE_OBJECT lower, ULONG bufferSize, bool useWorker)
    : USBPipePump(lower, bufferSize, kTransfers, useWorker) {}

USBPipeWriter* USBPipeWriter::Create(PDEVICE_OBJECT lower, ULONG bufferSize, bool useWorker) {
  auto* writer = new (std::nothrow) USBPipeWriter(lower, bufferSize, useWorker);
  if (writer && (!writer->IsComplete() || (useWorker && !writer->fWorker))) {
    writer->Release();
    return nullptr;
  }
  return writer;
}

bool USBPipeWriter::Start(USBD_PIPE_HANDLE pipe) {
  if (IsRunning() || !pipe || !fComplete) return false;
  Begin(pipe);
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fFree = fPending = nullptr;
  KeReleaseSpinLock(&fLock, old);
  for (uint32_t i = 0; i < fTransferCount; ++i) PushFree(&fTransfers[i]);
  return true;
}

void USBPipeWriter::PushFree(Transfer* t) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  t->next = fFree;
  fFree = t;
  KeReleaseSpinLock(&fLock, old);
}

USBPipePump::Transfer* USBPipeWriter::GetFree() {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  Transfer* t = fFree;
  if (t) fFree = t->next;
  KeReleaseSpinLock(&fLock, old);
  return t;
}

bool USBPipeWriter::Send(Transfer* t) {
  if (!t || !IsRunning()) return false;
  if (fWorker) {
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    t->next = nullptr;
    Transfer** tail = &fPending;
    while (*tail) tail = &(*tail)->next;
    *tail = t;
    KeReleaseSpinLock(&fLock, old);
    fWorker->Wake();
    return true;
  }
  if (SubmitTransfer(t, 0, t->length)) return true;
  PushFree(t);
  return false;
}

void USBPipeWriter::OnTransferDone(Transfer* t, NTSTATUS) { PushFree(t); }

void USBPipeWriter::DoWork() {
  for (;;) {
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    Transfer* t = fPending;
    if (t) fPending = t->next;
    KeReleaseSpinLock(&fLock, old);
    if (!t) return;
    if (!SubmitTransfer(t, 0, t->length)) PushFree(t);
  }
}
