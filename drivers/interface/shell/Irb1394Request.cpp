#include "drivers/interface/shell/Irb1394Request.h"

#include "drivers/interface/shell/RemoveGate.h"

Irb1394Request::Irb1394Request(PDEVICE_OBJECT device, uint32_t blockBytes, RemoveGate* gate,
                               PIO_COMPLETION_ROUTINE completion, PVOID context)
    : fDevice(device), fGate(gate), fCompletion(completion), fContext(context) {
  if (!fDevice) return;
  fBlock = DriverPool::Allocate(blockBytes ? blockBytes : 1);
  // Without its block the request cannot be sent: it stays without an IRP.
  if (fBlock) fIrp = IoAllocateIrp(fDevice->StackSize, FALSE);
}

Irb1394Request::~Irb1394Request() {
  if (fIrp) IoFreeIrp(fIrp);
  DriverPool::Free(fBlock);
}

NTSTATUS Irb1394Request::GatedCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID context) {
  auto* self = static_cast<Irb1394Request*>(context);
  // Read before the owner's routine runs: once the reference is released
  // the owner may destroy the request.
  RemoveGate* gate = self->fGate;
  const NTSTATUS status =
      self->fCompletion ? self->fCompletion(device, irp, self->fContext) : STATUS_MORE_PROCESSING_REQUIRED;
  gate->Release();
  return status;
}

NTSTATUS Irb1394Request::Submit() {
  if (!fIrp) return STATUS_INSUFFICIENT_RESOURCES;
  IoReuseIrp(fIrp, STATUS_SUCCESS);
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(fIrp);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = kIoctl1394Class;
  next->Parameters.Others.Argument1 = fBlock;
  if (fGate) {
    if (!NT_SUCCESS(fGate->Acquire())) {
      fIrp->IoStatus.Status = STATUS_DELETE_PENDING;
      if (fCompletion) fCompletion(nullptr, fIrp, fContext);
      return STATUS_DELETE_PENDING;
    }
    IoSetCompletionRoutine(fIrp, GatedCompletion, this, TRUE, TRUE, TRUE);
  } else {
    IoSetCompletionRoutine(fIrp, fCompletion, fContext, TRUE, TRUE, TRUE);
  }
  return IoCallDriver(fDevice, fIrp);
}
