#include "drivers/pcicard/PciConfig.h"

#include <cstring>

namespace sl {

namespace {

NTSTATUS Done(PDEVICE_OBJECT, PIRP, PVOID event) {
  KeSetEvent(static_cast<PKEVENT>(event), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// Sends a Plug and Play request, prepared by `fill`, to the top of the
// device's stack and waits for it; the status and information come back.
template <typename F>
NTSTATUS SendPnp(PDEVICE_OBJECT device, UCHAR minor, F&& fill, ULONG_PTR* information = nullptr) {
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(device);
  PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
  if (!irp) {
    ObDereferenceObject(top);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = minor;
  fill(stack);
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  IoSetCompletionRoutine(irp, Done, &event, TRUE, TRUE, TRUE);
  if (IoCallDriver(top, irp) == STATUS_PENDING) KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
  const NTSTATUS status = irp->IoStatus.Status;
  if (information) *information = irp->IoStatus.Information;
  IoFreeIrp(irp);
  ObDereferenceObject(top);
  return status;
}

NTSTATUS Config(PDEVICE_OBJECT device, UCHAR minor, uint32_t offset, void* buffer, uint32_t length) {
  return SendPnp(device, minor, [&](PIO_STACK_LOCATION s) {
    s->Parameters.ReadWriteConfig.WhichSpace = PCI_WHICHSPACE_CONFIG;
    s->Parameters.ReadWriteConfig.Buffer = buffer;
    s->Parameters.ReadWriteConfig.Offset = offset;
    s->Parameters.ReadWriteConfig.Length = length;
  });
}

}  // namespace

NTSTATUS ReadPciConfig(PDEVICE_OBJECT device, uint32_t offset, void* buffer, uint32_t length) {
  return Config(device, IRP_MN_READ_CONFIG, offset, buffer, length);
}

NTSTATUS WritePciConfig(PDEVICE_OBJECT device, uint32_t offset, const void* buffer, uint32_t length) {
  return Config(device, IRP_MN_WRITE_CONFIG, offset, const_cast<void*>(buffer), length);
}

uint16_t ReadPciDeviceId(PDEVICE_OBJECT device) {
  uint16_t id = 0;
  if (!NT_SUCCESS(ReadPciConfig(device, 2, &id, 2))) return 0;
  return id;
}

NTSTATUS SetPciCommandBits(PDEVICE_OBJECT device, uint8_t bits) {
  uint8_t command = 0;
  NTSTATUS status = ReadPciConfig(device, 4, &command, 1);
  if (!NT_SUCCESS(status)) return status;
  command |= bits;
  return WritePciConfig(device, 4, &command, 1);
}

NTSTATUS QueryBusInterface(PDEVICE_OBJECT device, BUS_INTERFACE_STANDARD* bus) {
  std::memset(bus, 0, sizeof *bus);
  return SendPnp(device, IRP_MN_QUERY_INTERFACE, [&](PIO_STACK_LOCATION s) {
    s->Parameters.QueryInterface.InterfaceType = &GUID_BUS_INTERFACE_STANDARD;
    s->Parameters.QueryInterface.Size = sizeof(BUS_INTERFACE_STANDARD);
    s->Parameters.QueryInterface.Version = 1;
    s->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(bus);
    s->Parameters.QueryInterface.InterfaceSpecificData = nullptr;
  });
}

}  // namespace sl
