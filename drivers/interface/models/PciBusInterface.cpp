#include "drivers/interface/models/PciBusInterface.h"

namespace {

NTSTATUS QueryDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

PciBusInterface::PciBusInterface(PDEVICE_OBJECT device) {
  if (!device) return;
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(device);
  PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
  if (irp) {
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_PNP;
    stack->MinorFunction = IRP_MN_QUERY_INTERFACE;
    stack->Parameters.QueryInterface.InterfaceType = &GUID_BUS_INTERFACE_STANDARD;
    stack->Parameters.QueryInterface.Size = sizeof(BUS_INTERFACE_STANDARD);
    stack->Parameters.QueryInterface.Version = 1;
    stack->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(&fInterface);
    IoSetCompletionRoutine(irp, QueryDone, &done, TRUE, TRUE, TRUE);
    if (IoCallDriver(top, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    fObtained = NT_SUCCESS(irp->IoStatus.Status) && fInterface.SetBusData != nullptr;
    IoFreeIrp(irp);
  }
  ObDereferenceObject(top);
}

PciBusInterface::~PciBusInterface() {
  if (fObtained && fInterface.InterfaceDereference) fInterface.InterfaceDereference(fInterface.Context);
}

bool PciBusInterface::WriteConfig(uint32_t offset, const void* data, uint32_t length) {
  if (!fObtained) return false;
  return fInterface.SetBusData(fInterface.Context, PCI_WHICHSPACE_CONFIG, const_cast<void*>(data), offset, length) ==
         length;
}

bool PciBusInterface::ReadConfig(uint32_t offset, void* data, uint32_t length) {
  if (!fObtained || !fInterface.GetBusData) return false;
  return fInterface.GetBusData(fInterface.Context, PCI_WHICHSPACE_CONFIG, data, offset, length) == length;
}
