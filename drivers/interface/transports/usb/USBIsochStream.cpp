#include "drivers/interface/transports/usb/USBIsochStream.h"

#include <cstring>

#include "drivers/interface/transports/usb/UsbRoutines.h"

USBIsochStream::USBIsochStream(PDEVICE_OBJECT lower, USBD_PIPE_HANDLE pipe, uint8_t* buffer, ULONG length,
                               ULONG bytesPerPacket, bool in)
    : fLower(lower),
      fPipe(pipe),
      fBuffer(buffer),
      fLength(length),
      fBytesPerPacket(bytesPerPacket),
      fBytesPerUrb(bytesPerPacket * kPacketsPerUrb),
      fIn(in) {
  KeInitializeSpinLock(&fLock);
  KeInitializeEvent(&fIdle, NotificationEvent, FALSE);
  if (!lower || !buffer || fBytesPerUrb == 0) return;
  fCount = length / fBytesPerUrb;
  if (fCount == 0) return;
  fTransfers = static_cast<Transfer*>(DriverPool::Allocate(sizeof(Transfer) * fCount));
  if (!fTransfers) return;
  bool complete = true;
  for (uint32_t i = 0; complete && i < fCount; ++i) {
    Transfer& t = fTransfers[i];
    t.owner = this;
    t.slice = buffer + i * fBytesPerUrb;
    t.irp = IoAllocateIrp(lower->StackSize, FALSE);
    t.urb = static_cast<PURB>(DriverPool::Allocate(kUrbBytes));
    t.mdl = IoAllocateMdl(t.slice, fBytesPerUrb, FALSE, FALSE, nullptr);
    if (t.mdl) MmBuildMdlForNonPagedPool(t.mdl);
    complete = t.irp && t.urb && t.mdl;
    if (t.urb) {
      t.urb->UrbHeader.Length = static_cast<USHORT>(kUrbBytes);
      t.urb->UrbHeader.Function = URB_FUNCTION_ISOCH_TRANSFER;
      t.urb->UrbIsochronousTransfer.PipeHandle = pipe;
      t.urb->UrbIsochronousTransfer.TransferBufferMDL = t.mdl;
      t.urb->UrbIsochronousTransfer.TransferFlags = in ? USBD_TRANSFER_DIRECTION_IN : 0;
    }
  }
  fValid = complete;
}

USBIsochStream::~USBIsochStream() {
  if (!fTransfers) return;
  for (uint32_t i = 0; i < fCount; ++i) {
    Transfer& t = fTransfers[i];
    if (t.irp) IoFreeIrp(t.irp);
    if (t.mdl) IoFreeMdl(t.mdl);
    DriverPool::Free(t.urb);
  }
  DriverPool::Free(fTransfers);
}

void USBIsochStream::Append(Transfer** list, Transfer* t) {
  t->next = nullptr;
  while (*list) list = &(*list)->next;
  *list = t;
}

USBIsochStream::Transfer* USBIsochStream::TakeFirst(Transfer** list) {
  Transfer* t = *list;
  if (t) *list = t->next;
  return t;
}

void USBIsochStream::ResetCounts() {
  InterlockedExchange(&fOutstanding, 1);
  InterlockedExchange(&fRefused, 0);
  InterlockedExchange(&fStopping, 0);
  KeClearEvent(&fIdle);
}

void USBIsochStream::DropOutstanding() {
  if (InterlockedDecrement(&fOutstanding) == 0) KeSetEvent(&fIdle, IO_NO_INCREMENT, FALSE);
}

NTSTATUS USBIsochStream::SubmitAt(Transfer* t) {
  auto& x = t->urb->UrbIsochronousTransfer;
  t->urb->UrbHeader.Length = static_cast<USHORT>(152 + 12 * kPacketsPerUrb);
  t->urb->UrbHeader.Function = URB_FUNCTION_ISOCH_TRANSFER;
  t->urb->UrbHeader.Status = 0;
  x.PipeHandle = fPipe;
  x.TransferBufferMDL = t->mdl;
  x.TransferBuffer = nullptr;
  x.TransferFlags = fIn ? USBD_TRANSFER_DIRECTION_IN : 0;
  x.UrbLink = nullptr;
  std::memset(&x.hca, 0, sizeof x.hca);
  x.ErrorCount = 0;
  t->frame = fNextStart;
  x.StartFrame = static_cast<ULONG>(fNextStart);
  // A transfer of whole frames: the next one starts where it ends (512
  // packets, 64 frames, for the input ring).
  const ULONG packets = x.NumberOfPackets;
  fNextStart += packets ? (packets + 7) / 8 : kFramesPerUrb;
  InterlockedIncrement(&fOutstanding);
  IoReuseIrp(t->irp, STATUS_SUCCESS);
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(t->irp);
  stack->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  stack->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
  stack->Parameters.Others.Argument1 = t->urb;
  IoSetCompletionRoutine(t->irp, Completion, t, TRUE, TRUE, TRUE);
  return IoCallDriver(fLower, t->irp);
}

NTSTATUS USBIsochStream::Completion(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* t = static_cast<Transfer*>(context);
  USBIsochStream* self = t->owner;
  self->OnDone(t, irp->IoStatus.Status);
  self->DropOutstanding();
  return STATUS_MORE_PROCESSING_REQUIRED;
}

void USBIsochStream::Stop() {
  if (InterlockedExchange(&fState, 0) == 0) return;
  if (fPipe) AbortPipe(fPipe, fLower);
  InterlockedExchange(&fStopping, 1);
  DropOutstanding();
  KeWaitForSingleObject(&fIdle, Executive, KernelMode, FALSE, nullptr);
}
