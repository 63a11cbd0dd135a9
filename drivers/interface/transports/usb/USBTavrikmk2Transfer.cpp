#include "drivers/interface/transports/usb/USBTavrikmk2Transfer.h"

#include <cstring>

#include "drivers/interface/shell/RemoveGate.h"

USBTavrikmk2Transfer::~USBTavrikmk2Transfer() {
  if (fIrp) IoFreeIrp(fIrp);
  if (fMdl) IoFreeMdl(fMdl);
  DriverPool::Free(fUrb);
}

bool USBTavrikmk2Transfer::Allocate(PDEVICE_OBJECT lower, uint8_t* buffer, ULONG bytes, ULONG maxPackets,
                                    Callback callback, void* context) {
  fLower = lower;
  fBuffer = buffer;
  fBytes = bytes;
  fMaxPackets = maxPackets;
  fCallback = callback;
  fContext = context;
  if (!lower || !buffer) return false;
  fIrp = IoAllocateIrp(static_cast<CCHAR>(lower->StackSize + 1), FALSE);
  const ULONG urbBytes = sizeof(_URB_ISOCH_TRANSFER) + (maxPackets - 1) * sizeof(USBD_ISO_PACKET_DESCRIPTOR);
  fUrb = static_cast<PURB>(DriverPool::Allocate(urbBytes));
  if (fUrb) std::memset(fUrb, 0, urbBytes);
  fMdl = IoAllocateMdl(buffer, bytes, FALSE, FALSE, nullptr);
  if (fMdl) MmBuildMdlForNonPagedPool(fMdl);
  return IsValid();
}

NTSTATUS USBTavrikmk2Transfer::Submit(USBD_PIPE_HANDLE pipe, RemoveGate* guard, uint64_t frame, ULONG packets,
                                      bool in) {
  if (!IsValid() || !pipe || packets == 0 || packets > fMaxPackets) return STATUS_INVALID_DEVICE_REQUEST;
  if (guard && !NT_SUCCESS(guard->Acquire())) return STATUS_DELETE_PENDING;
  fGuard = guard;
  fFrame = frame;
  fPackets = packets;
  auto& x = fUrb->UrbIsochronousTransfer;
  fUrb->UrbHeader.Length = static_cast<USHORT>(sizeof(_URB_ISOCH_TRANSFER) +
                                               (packets - 1) * sizeof(USBD_ISO_PACKET_DESCRIPTOR));
  fUrb->UrbHeader.Function = URB_FUNCTION_ISOCH_TRANSFER;
  fUrb->UrbHeader.Status = 0;
  x.PipeHandle = pipe;
  x.TransferFlags = in ? (USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK) : 0;
  x.TransferBufferMDL = fMdl;
  x.TransferBuffer = nullptr;
  x.TransferBufferLength = fBytes;
  x.UrbLink = nullptr;
  std::memset(&x.hca, 0, sizeof x.hca);
  x.StartFrame = static_cast<ULONG>(frame);
  x.NumberOfPackets = packets;
  x.ErrorCount = 0;
  InterlockedExchange(&fInFlight, 1);
  IoReuseIrp(fIrp, STATUS_SUCCESS);
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(fIrp);
  stack->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  stack->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
  stack->Parameters.Others.Argument1 = fUrb;
  IoSetCompletionRoutine(fIrp, Completion, this, TRUE, TRUE, TRUE);
  return IoCallDriver(fLower, fIrp);
}

NTSTATUS USBTavrikmk2Transfer::Completion(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* self = static_cast<USBTavrikmk2Transfer*>(context);
  const NTSTATUS status = irp->IoStatus.Status;
  RemoveGate* guard = self->fGuard;
  self->fGuard = nullptr;
  InterlockedExchange(&self->fInFlight, 0);
  if (self->fCallback) self->fCallback(self->fContext, self, status);
  // Given back in every case: a removal waits for this count.
  if (guard) guard->Release();
  return STATUS_MORE_PROCESSING_REQUIRED;
}
