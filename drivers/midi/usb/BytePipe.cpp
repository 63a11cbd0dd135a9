#include "drivers/midi/usb/BytePipe.h"

#include <cstring>

BytePipe::BytePipe(UsbMidiDevice* device) : fDevice(device) {
  KeInitializeSpinLock(&fLock);
  KeInitializeDpc(&fBacklogDpc, BacklogDpc, this);
  KeInitializeEvent(&fBacklogIdle, NotificationEvent, TRUE);
  fDevice->AddRef();
}

BytePipe::~BytePipe() {
  // No backlog write starts from now on; one under way ends before the
  // port goes from under it.
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fClosing = true;
  KeReleaseSpinLock(&fLock, old);
  KeWaitForSingleObject(&fBacklogIdle, Executive, KernelMode, FALSE, nullptr);
  if (fPort) fPort->Release();
  fPort = nullptr;
  // The port's last signals may have queued the DPC again.
  KeRemoveQueueDpc(&fBacklogDpc);
  KeFlushQueuedDpcs();
  fDevice->Release();
}

NTSTATUS BytePipe::Create() {
  fStatus = fDevice->OpenPort(0, &fListener, &fPort);
  if (NT_SUCCESS(fStatus) && !fPort) fStatus = STATUS_INSUFFICIENT_RESOURCES;
  if (!NT_SUCCESS(fStatus) && fPort) {
    fPort->Release();
    fPort = nullptr;
  }
  return fStatus;
}

void BytePipe::OnData(const UCHAR* bytes, ULONG count) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  if (fCount + count < kBytePipeBufferBytes) {
    std::memcpy(fReceived + fCount, bytes, count);
    fCount += count;
  } else {
    fOverflow = 1;
  }
  KeReleaseSpinLock(&fLock, old);
}

void BytePipe::Read(BytePipeReadReply* reply) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  reply->overflow = fOverflow;
  reply->count = fCount;
  std::memcpy(reply->bytes, fReceived, fCount);
  fCount = 0;
  fOverflow = 0;
  KeReleaseSpinLock(&fLock, old);
}

void BytePipe::Write(const UCHAR* bytes, ULONG count) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fCount = 0;
  fOverflow = 0;
  // Bytes still waiting in the ring go first: new ones queue behind them.
  const bool waiting = fRead != fWrite;
  const bool ready = fReady != 0;
  const ULONG signals = fSignals;
  KeReleaseSpinLock(&fLock, old);
  ULONG sent = 0;
  bool refused = false;
  if (ready && fPort && !waiting) {
    while (sent < count) {
      // In pieces every family's packet holds (the mask family takes
      // nothing of a write longer than its packet).
      ULONG n = count - sent < kOfferBytes ? count - sent : kOfferBytes;
      fPort->Write(bytes + sent, &n);
      if (n == 0) {
        refused = true;
        break;
      }
      sent += n;
    }
  }
  if (sent == count) return;
  KeAcquireSpinLock(&fLock, &old);
  // A transfer may have come back between the refusal and here: its signal
  // found nothing to send, so the flag stays set and the ring is sent now.
  if (refused && fSignals == signals) fReady = 0;
  for (; sent < count; ++sent) {
    const ULONG next = (fWrite + 1) % kBytePipeBufferBytes;
    if (next == fRead) break;  // the ring is full: the rest is dropped
    fRing[fWrite] = bytes[sent];
    fWrite = next;
  }
  const bool send = fReady != 0;
  KeReleaseSpinLock(&fLock, old);
  if (send) KeInsertQueueDpc(&fBacklogDpc, nullptr, nullptr);
}

// Called with the write pipe's lock held, so the waiting bytes go out
// from a DPC of their own, in the chunks the port takes, oldest first.
// Each signal is counted: a writer that saw the port refuse clears the
// flag only when no signal came since it looked.
void BytePipe::OnWriteDone() {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  fReady = 1;
  ++fSignals;
  KeReleaseSpinLock(&fLock, old);
  KeInsertQueueDpc(&fBacklogDpc, nullptr, nullptr);
}

void BytePipe::BacklogDpc(PKDPC, PVOID context, PVOID, PVOID) { static_cast<BytePipe*>(context)->SendBacklog(); }

void BytePipe::SendBacklog() {
  // Until the ring is empty or the port takes nothing: then it tells again
  // when it takes bytes.
  for (;;) {
    UCHAR chunk[kOfferBytes];
    ULONG n = 0;
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    for (ULONG at = fRead; at != fWrite && n < sizeof chunk; at = (at + 1) % kBytePipeBufferBytes) chunk[n++] = fRing[at];
    const bool ready = fReady != 0;
    const ULONG signals = fSignals;
    const bool send = n != 0 && fPort && ready && !fClosing;
    if (send) {
      KeClearEvent(&fBacklogIdle);
    } else {
      KeSetEvent(&fBacklogIdle, IO_NO_INCREMENT, FALSE);
    }
    KeReleaseSpinLock(&fLock, old);
    if (!send) return;
    ULONG taken = n;
    fPort->Write(chunk, &taken);
    KeAcquireSpinLock(&fLock, &old);
    fRead = (fRead + taken) % kBytePipeBufferBytes;
    // Refused, and no transfer came back since: wait for the next signal.
    const bool wait = taken == 0 && fSignals == signals;
    if (wait) {
      fReady = 0;
      KeSetEvent(&fBacklogIdle, IO_NO_INCREMENT, FALSE);
    }
    KeReleaseSpinLock(&fLock, old);
    if (wait) return;
  }
}

bool BytePipe::Exchange(const UCHAR* request, ULONG count, BytePipeReadReply* reply) {
  Read(reply);
  Write(request, count);
  LARGE_INTEGER wait;
  wait.QuadPart = -5000000;  // 500 ms
  KeDelayExecutionThread(KernelMode, FALSE, &wait);
  Read(reply);
  return reply->count != 0 && reply->overflow == 0;
}
