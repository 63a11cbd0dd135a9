#include "drivers/interface/transports/usb/UsbRoutines.h"

#include <cstring>

#include "drivers/interface/shell/DriverPool.h"

namespace {

NTSTATUS SendAndWait(PDEVICE_OBJECT lower, ULONG code, void* argument) {
  if (!lower) return STATUS_INVALID_PARAMETER;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io{};
  PIRP irp = IoBuildDeviceIoControlRequest(code, lower, nullptr, 0, nullptr, 0, TRUE, &done, &io);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = argument;
  NTSTATUS status = IoCallDriver(lower, irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    status = io.Status;
  }
  return status;
}

NTSTATUS QueryDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

NTSTATUS SubmitUrbAndWait(PURB urb, PDEVICE_OBJECT lower) {
  return SendAndWait(lower, IOCTL_INTERNAL_USB_SUBMIT_URB, urb);
}

NTSTATUS AbortPipe(USBD_PIPE_HANDLE pipe, PDEVICE_OBJECT lower) {
  URB urb{};
  urb.UrbHeader.Length = sizeof(_URB_PIPE_REQUEST);
  urb.UrbHeader.Function = URB_FUNCTION_ABORT_PIPE;
  urb.UrbPipeRequest.PipeHandle = pipe;
  return SubmitUrbAndWait(&urb, lower);
}

NTSTATUS ResetPort(PDEVICE_OBJECT lower) { return SendAndWait(lower, IOCTL_INTERNAL_USB_RESET_PORT, nullptr); }

uint16_t GetDeviceRevision(PDEVICE_OBJECT lower) {
  auto* urb = static_cast<URB*>(DriverPool::Allocate(sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST)));
  auto* descriptor = static_cast<USB_DEVICE_DESCRIPTOR*>(DriverPool::Allocate(sizeof(USB_DEVICE_DESCRIPTOR)));
  uint16_t revision = 0;
  if (urb && descriptor) {
    UsbBuildGetDescriptorRequest(urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_DEVICE_DESCRIPTOR_TYPE, 0, 0,
                                 descriptor, nullptr, sizeof(USB_DEVICE_DESCRIPTOR), nullptr);
    if (NT_SUCCESS(SubmitUrbAndWait(urb, lower)) && USBD_SUCCESS(urb->UrbHeader.Status) &&
        urb->UrbControlDescriptorRequest.TransferBufferLength >= sizeof(USB_DEVICE_DESCRIPTOR))
      revision = descriptor->bcdDevice;
  }
  DriverPool::Free(urb);
  DriverPool::Free(descriptor);
  return revision;
}

NTSTATUS QueryUsbdiInterface(PDEVICE_OBJECT lower, USHORT version, USHORT size, void* interface) {
  if (!lower) return STATUS_UNSUCCESSFUL;
  PIRP irp = IoAllocateIrp(lower->StackSize, FALSE);
  if (!irp) return STATUS_UNSUCCESSFUL;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = IRP_MN_QUERY_INTERFACE;
  stack->Parameters.QueryInterface.InterfaceType = &USB_BUS_INTERFACE_USBDI_GUID;
  stack->Parameters.QueryInterface.Size = size;
  stack->Parameters.QueryInterface.Version = version;
  stack->Parameters.QueryInterface.Interface = static_cast<PINTERFACE>(interface);
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoSetCompletionRoutine(irp, QueryDone, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(lower, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  const NTSTATUS status = irp->IoStatus.Status;
  IoFreeIrp(irp);
  return status;
}

NTSTATUS QueryUSBDICapabilities(PDEVICE_OBJECT lower, uint8_t* highSpeed, void* buffer, ULONG length) {
  // Room for a later version's larger record.
  union {
    USB_BUS_INTERFACE_USBDI_V1 v1;
    uint8_t bytes[80];
  } usbdi{};
  if (highSpeed) *highSpeed = 0;
  if (!lower) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = QueryUsbdiInterface(lower, USB_BUSIF_USBDI_VERSION_1, sizeof usbdi, &usbdi);
  if (status == STATUS_UNSUCCESSFUL) return status;
  if (NT_SUCCESS(status) && usbdi.v1.Version == USB_BUSIF_USBDI_VERSION_1) {
    if (highSpeed && usbdi.v1.IsDeviceHighSpeed) *highSpeed = usbdi.v1.IsDeviceHighSpeed(usbdi.v1.BusContext) & 0xFF;
    if (buffer && usbdi.v1.QueryBusInformation) {
      ULONG actual = 0;
      ULONG room = length;
      usbdi.v1.QueryBusInformation(usbdi.v1.BusContext, 1, buffer, &room, &actual);
    }
    if (usbdi.v1.InterfaceDereference) usbdi.v1.InterfaceDereference(usbdi.v1.BusContext);
  }
  return 0;
}

void PatchInterruptEndpoints(USB_CONFIGURATION_DESCRIPTOR* configuration, ULONG length) {
  if (!configuration) return;
  auto* bytes = reinterpret_cast<uint8_t*>(configuration);
  for (ULONG at = 0; at + 2 <= length && bytes[at] >= 2; at += bytes[at]) {
    if (bytes[at + 1] != USB_ENDPOINT_DESCRIPTOR_TYPE || at + 4 > length) continue;
    uint8_t& attributes = bytes[at + 3];
    if ((attributes & USB_ENDPOINT_TYPE_MASK) == USB_ENDPOINT_TYPE_INTERRUPT)
      attributes = static_cast<uint8_t>((attributes & ~USB_ENDPOINT_TYPE_MASK) | USB_ENDPOINT_TYPE_BULK);
  }
}
