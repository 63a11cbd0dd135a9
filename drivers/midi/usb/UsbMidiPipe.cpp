#include "drivers/midi/usb/UsbMidiPipe.h"

#include <algorithm>
#include <cstring>

#include "drivers/midi/usb/OutputBudget.h"

namespace {

bool Succeeded(PIRP irp, PURB urb) { return NT_SUCCESS(irp->IoStatus.Status) && urb->UrbHeader.Status == 0; }

}  // namespace

UsbMidiPipe::UsbMidiPipe(UsbMidiDeviceBase* device, const UsbMidiPipeParameters& parameters, bool in,
                         MidiPortListener* listener)
    : fDevice(device), fParameters(parameters), fIn(in), fListener(listener) {
  KeInitializeEvent(&fAllBack, SynchronizationEvent, FALSE);
  KeInitializeEvent(&fRecoveryIdle, NotificationEvent, TRUE);
  KeInitializeSpinLock(&fLock);
  fBufferSize = parameters.packets * parameters.packetSize;
}

NTSTATUS UsbMidiPipe::Create(OutputBudget* budget) {
  fBudget = budget;
  PDEVICE_OBJECT lower = fDevice->Host()->LowerDevice();
  const bool isoch = fParameters.endpoint.PipeType == UsbdPipeTypeIsochronous;
  fTransfers = static_cast<UsbMidiTransfer*>(UsbMidiAllocate(sizeof(UsbMidiTransfer) * fParameters.transfers));
  fFrameIrp = IoAllocateIrp(lower->StackSize, FALSE);
  if (!fTransfers || !fFrameIrp) return STATUS_INSUFFICIENT_RESOURCES;
  const USHORT urbSize = static_cast<USHORT>(
      isoch ? sizeof(_URB_ISOCH_TRANSFER) + (fParameters.packets - 1) * sizeof(USBD_ISO_PACKET_DESCRIPTOR)
            : sizeof(_URB_BULK_OR_INTERRUPT_TRANSFER));
  for (ULONG i = 0; i < fParameters.transfers; ++i) {
    UsbMidiTransfer& t = fTransfers[i];
    t.pipe = this;
    t.isoch = isoch;
    t.packetSize = fParameters.packetSize;
    t.urbSize = urbSize;
    t.bufferSize = fBufferSize;
    t.budget = budget;
    t.handle = fParameters.endpoint.PipeHandle;
    t.irp = IoAllocateIrp(lower->StackSize, FALSE);
    t.urb = static_cast<PURB>(UsbMidiAllocate(urbSize));
    t.buffer = static_cast<UCHAR*>(UsbMidiAllocate(std::max<ULONG>(fBufferSize, 1)));
    if (!t.irp || !t.urb || !t.buffer) return STATUS_INSUFFICIENT_RESOURCES;
    PushFree(&t);
  }
  if (fIn) {
    for (UsbMidiTransfer* t = PopFree(); t; t = PopFree()) SubmitRead(t);
  }
  return STATUS_SUCCESS;
}

UsbMidiPipe::~UsbMidiPipe() {
  InterlockedExchange(&fClosing, 1);
  // A recovery under way finishes first; none is queued from now on.
  KeWaitForSingleObject(&fRecoveryIdle, Executive, KernelMode, FALSE, nullptr);
  if (fTransfers) {
    PipeRequest(URB_FUNCTION_ABORT_PIPE);
    WaitForTransfers();
    for (ULONG i = 0; i < fParameters.transfers; ++i) {
      if (fTransfers[i].irp) IoFreeIrp(fTransfers[i].irp);
      UsbMidiFree(fTransfers[i].urb);
      UsbMidiFree(fTransfers[i].buffer);
    }
    UsbMidiFree(fTransfers);
  }
  if (fFrameIrp) IoFreeIrp(fFrameIrp);
}

void UsbMidiPipe::PushFree(UsbMidiTransfer* t) {
  t->next = fFree;
  fFree = t;
}

UsbMidiTransfer* UsbMidiPipe::PopFree() {
  // A failed write keeps its data for the restart.
  for (UsbMidiTransfer** at = &fFree; *at; at = &(*at)->next) {
    if ((*at)->failed) continue;
    UsbMidiTransfer* t = *at;
    *at = t->next;
    t->next = nullptr;
    return t;
  }
  return nullptr;
}

void UsbMidiPipe::Submit(UsbMidiTransfer* t) {
  IoReuseIrp(t->irp, STATUS_SUCCESS);
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(t->irp);
  stack->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  stack->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
  stack->Parameters.Others.Argument1 = t->urb;
  IoSetCompletionRoutine(t->irp, Completion, t, TRUE, TRUE, TRUE);
  InterlockedIncrement(&fOut);
  IoCallDriver(fDevice->Host()->LowerDevice(), t->irp);
}

void UsbMidiPipe::SubmitRead(UsbMidiTransfer* t) {
  std::memset(t->urb, 0, t->urbSize);
  t->urb->UrbHeader.Length = t->urbSize;
  if (t->isoch) {
    auto& x = t->urb->UrbIsochronousTransfer;
    t->urb->UrbHeader.Function = URB_FUNCTION_ISOCH_TRANSFER;
    x.PipeHandle = fParameters.endpoint.PipeHandle;
    x.TransferFlags = USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK | USBD_START_ISO_TRANSFER_ASAP;
    x.TransferBuffer = t->buffer;
    x.TransferBufferLength = fBufferSize;
    x.NumberOfPackets = fParameters.packets;
    for (ULONG i = 0; i < fParameters.packets; ++i) {
      x.IsoPacket[i].Offset = i * fParameters.packetSize;
      x.IsoPacket[i].Length = fParameters.packetSize;
    }
  } else {
    UsbBuildInterruptOrBulkTransferRequest(t->urb, t->urbSize, fParameters.endpoint.PipeHandle, t->buffer, nullptr,
                                           fBufferSize, USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK, nullptr);
  }
  Submit(t);
}

NTSTATUS UsbMidiPipe::Completion(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* t = static_cast<UsbMidiTransfer*>(context);
  UsbMidiPipe* pipe = t->pipe;
  const bool ok = Succeeded(irp, t->urb);
  if (pipe->fIn)
    pipe->OnReadDone(t, ok);
  else
    pipe->OnWriteDone(t, ok);
  if (InterlockedDecrement(&pipe->fOut) == 0) KeSetEvent(&pipe->fAllBack, IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

void UsbMidiPipe::OnReadDone(UsbMidiTransfer* t, bool ok) {
  if (ok && fListenerAttached && !fClosing) {
    fDevice->ParseRead(*t, fListener);
    SubmitRead(t);
    return;
  }
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  if (!ok && !fClosing) RequestRecovery();
  PushFree(t);
  KeReleaseSpinLock(&fLock, old);
}

void UsbMidiPipe::OnWriteDone(UsbMidiTransfer* t, bool ok) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  if (!ok) {
    t->failed = true;
    if (fWriteState == kReady && !fClosing) {
      fWriteState = kRecovering;
      RequestRecovery();
    }
  }
  PushFree(t);
  if (fWriterRefused && fListenerAttached && fWriteState == kReady) {
    fWriterRefused = false;
    fListener->OnWriteDone();
  }
  KeReleaseSpinLock(&fLock, old);
}

ULONG UsbMidiPipe::CurrentFrame() {
  std::memset(&fFrameUrb, 0, sizeof fFrameUrb);
  fFrameUrb.UrbHeader.Length = sizeof(_URB_GET_CURRENT_FRAME_NUMBER);
  fFrameUrb.UrbHeader.Function = URB_FUNCTION_GET_CURRENT_FRAME_NUMBER;
  IoReuseIrp(fFrameIrp, STATUS_SUCCESS);
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(fFrameIrp);
  stack->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  stack->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
  stack->Parameters.Others.Argument1 = &fFrameUrb;
  IoSetCompletionRoutine(
      fFrameIrp, [](PDEVICE_OBJECT, PIRP, PVOID) -> NTSTATUS { return STATUS_MORE_PROCESSING_REQUIRED; }, nullptr,
      TRUE, TRUE, TRUE);
  // The bus answers the frame number at once.
  IoCallDriver(fDevice->Host()->LowerDevice(), fFrameIrp);
  return fFrameUrb.UrbGetCurrentFrameNumber.FrameNumber;
}

ULONG UsbMidiPipe::ScheduleStart(ULONG) {
  const ULONG c = CurrentFrame() + fParameters.latency;
  ULONG x = fNextStart;
  if (x - c >= 1024) x = c;
  return x;
}

ULONG UsbMidiPipe::Write(const UCHAR* bytes, ULONG count) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  if (fStop) {
    KeReleaseSpinLock(&fLock, old);
    return 0;
  }
  if (!fDevice->IsStarted()) {
    KeReleaseSpinLock(&fLock, old);
    return count;
  }
  if (fWriteState != kReady) {
    if (fWriteState == kRecovering) fWriteState = kRecoveringRefused;
    KeReleaseSpinLock(&fLock, old);
    return 0;
  }
  if (count == 0 || !bytes) {
    KeReleaseSpinLock(&fLock, old);
    return 0;
  }
  UsbMidiTransfer* t = PopFree();
  if (!t) {
    fWriterRefused = true;
    KeReleaseSpinLock(&fLock, old);
    return 0;
  }
  const ULONG start = t->isoch ? ScheduleStart(fParameters.packets) : 0;
  std::memset(t->urb, 0, t->urbSize);
  const ULONG taken = fDevice->FrameWrite(*t, bytes, count, start);
  if (taken == 0) {
    PushFree(t);
    KeReleaseSpinLock(&fLock, old);
    return 0;
  }
  if (t->isoch) {
    t->urb->UrbIsochronousTransfer.StartFrame = start;
    fNextStart = start + t->urb->UrbIsochronousTransfer.NumberOfPackets;
  }
  t->length = t->isoch ? t->urb->UrbIsochronousTransfer.TransferBufferLength
                       : t->urb->UrbBulkOrInterruptTransfer.TransferBufferLength;
  t->sequence = fDevice->NextSequence();
  t->failed = false;
  KeReleaseSpinLock(&fLock, old);
  // Sent outside the lock: a request the bus refuses at once completes
  // inside the call, and its completion takes the lock.
  Submit(t);
  return taken;
}

NTSTATUS UsbMidiPipe::PipeRequest(USHORT function) {
  URB urb{};
  urb.UrbHeader.Length = sizeof(_URB_PIPE_REQUEST);
  urb.UrbHeader.Function = function;
  urb.UrbPipeRequest.PipeHandle = fParameters.endpoint.PipeHandle;
  NTSTATUS status = UsbMidiSubmitUrb(fDevice->Host()->LowerDevice(), &urb);
  return NT_SUCCESS(status) && urb.UrbHeader.Status != 0 ? STATUS_UNSUCCESSFUL : status;
}

void UsbMidiPipe::WaitForWrites(ULONG milliseconds) {
  if (fIn || fDevice->Host()->IsRemoved()) return;
  const ULONGLONG until = KeQueryInterruptTime() + ULONGLONG{milliseconds} * 10000;
  while (InterlockedCompareExchange(&fOut, 0, 0) != 0) {
    const ULONGLONG now = KeQueryInterruptTime();
    if (now >= until) return;
    LARGE_INTEGER timeout;
    timeout.QuadPart = -static_cast<LONGLONG>(until - now);
    KeWaitForSingleObject(&fAllBack, Executive, KernelMode, FALSE, &timeout);
  }
  // The event wakes one waiter: a recovery waiting for the same transfers
  // is woken too.
  KeSetEvent(&fAllBack, IO_NO_INCREMENT, FALSE);
}

void UsbMidiPipe::WaitForTransfers() {
  while (InterlockedCompareExchange(&fOut, 0, 0) != 0)
    KeWaitForSingleObject(&fAllBack, Executive, KernelMode, FALSE, nullptr);
}

void UsbMidiPipe::RequestRecovery() {
  // Runs under the pipe's lock from a write completion: the queued flag
  // is changed only under that lock. The failure count is the recovery
  // routine's, counted with interlocked operations: read as one.
  if (fSuspended || fClosing || fDevice->Host()->IsRemoved() ||
      static_cast<ULONG>(__atomic_load_n(&fFailures, __ATOMIC_ACQUIRE)) > fParameters.recoveryLimit ||
      fRecoveryQueued)
    return;
  UsbMidiHost* host = fDevice->Host();
  if (!host->AcquireRemoveLock()) return;
  PIO_WORKITEM item = IoAllocateWorkItem(host->FunctionDevice());
  if (!item) {
    host->ReleaseRemoveLock();
    return;
  }
  fRecoveryQueued = true;
  KeClearEvent(&fRecoveryIdle);
  fWorkItem = item;
  IoQueueWorkItem(item, RecoveryRoutine, DelayedWorkQueue, this);
}

void UsbMidiPipe::RecoveryRoutine(PDEVICE_OBJECT, PVOID context) {
  auto* pipe = static_cast<UsbMidiPipe*>(context);
  UsbMidiHost* host = pipe->fDevice->Host();
  IoFreeWorkItem(pipe->fWorkItem);
  pipe->fWorkItem = nullptr;
  InterlockedIncrement(&pipe->fFailures);
  const bool ok = pipe->Restart();
  if (ok) InterlockedExchange(&pipe->fFailures, 0);
  KIRQL old;
  KeAcquireSpinLock(&pipe->fLock, &old);
  pipe->fRecoveryQueued = false;
  // A restart that failed is tried again while the failures stay within
  // the limit: nothing else would ask, with no transfer left in flight.
  if (!ok) pipe->RequestRecovery();
  if (!pipe->fRecoveryQueued) KeSetEvent(&pipe->fRecoveryIdle, IO_NO_INCREMENT, FALSE);
  KeReleaseSpinLock(&pipe->fLock, old);
  host->ReleaseRemoveLock();
}

bool UsbMidiPipe::Restart() {
  if (fIn) {
    InterlockedExchange(&fListenerAttached, 0);
    PipeRequest(URB_FUNCTION_ABORT_PIPE);
    WaitForTransfers();
    const NTSTATUS reset = PipeRequest(URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL);
    InterlockedExchange(&fListenerAttached, 1);
    if (!NT_SUCCESS(reset)) return false;
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    UsbMidiTransfer* all = nullptr;
    for (UsbMidiTransfer* t = PopFree(); t; t = PopFree()) {
      t->next = all;
      all = t;
    }
    KeReleaseSpinLock(&fLock, old);
    while (all) {
      UsbMidiTransfer* t = all;
      all = all->next;
      SubmitRead(t);
    }
    return true;
  }
  PipeRequest(URB_FUNCTION_ABORT_PIPE);
  WaitForTransfers();
  if (!NT_SUCCESS(PipeRequest(URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL))) return false;
  // The failed writes again, in sequence order, with new start frames.
  UsbMidiTransfer* failed[128];
  ULONG n = 0;
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  for (UsbMidiTransfer** at = &fFree; *at;) {
    if ((*at)->failed && n < 128) {
      failed[n++] = *at;
      *at = (*at)->next;
    } else {
      at = &(*at)->next;
    }
  }
  std::sort(failed, failed + n, [](const UsbMidiTransfer* a, const UsbMidiTransfer* b) {
    return static_cast<LONG>(a->sequence - b->sequence) < 0;
  });
  fNextStart = 0;
  for (ULONG i = 0; i < n; ++i) {
    UsbMidiTransfer* t = failed[i];
    t->failed = false;
    if (t->isoch) {
      auto& x = t->urb->UrbIsochronousTransfer;
      const ULONG start = ScheduleStart(x.NumberOfPackets);
      x.StartFrame = start;
      fNextStart = start + x.NumberOfPackets;
      x.ErrorCount = 0;
      x.TransferBufferLength = t->length;
      for (ULONG p = 0; p < x.NumberOfPackets; ++p) x.IsoPacket[p].Status = 0;
      if (t->budget) t->buffer[t->packetSize - 2] = t->useCounter++;
    } else {
      t->urb->UrbBulkOrInterruptTransfer.TransferFlags = 0;
      t->urb->UrbBulkOrInterruptTransfer.TransferBufferLength = t->length;
    }
    t->urb->UrbHeader.Status = 0;
  }
  const LONG state = fWriteState;
  fWriteState = kReady;
  KeReleaseSpinLock(&fLock, old);
  for (ULONG i = 0; i < n; ++i) Submit(failed[i]);
  if (state == kRecoveringRefused && fListener) fListener->OnWriteDone();
  return true;
}

void UsbMidiPipe::Suspend() {
  InterlockedExchange(&fSuspended, 1);
  if (fIn) PipeRequest(URB_FUNCTION_ABORT_PIPE);
}

void UsbMidiPipe::Resume() {
  if (!InterlockedExchange(&fSuspended, 0)) return;
  InterlockedExchange(&fFailures, 0);
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  RequestRecovery();
  KeReleaseSpinLock(&fLock, old);
}

void UsbMidiPipe::SetStop(bool stop) {
  InterlockedExchange(&fStop, stop ? 1 : 0);
  if (!stop && fBudget) {
    KIRQL old;
    KeAcquireSpinLock(&fLock, &old);
    fBudget->Clear();
    KeReleaseSpinLock(&fLock, old);
  }
}
