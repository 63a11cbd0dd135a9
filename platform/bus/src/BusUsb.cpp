// The USB bus's answers to its children's function drivers: the device
// descriptor.
#include <algorithm>
#include <cstring>

#include "platform/bus/src/BusChild.h"
#include "hardware/usb/UsbUnit.h"
#include "platform/bus/usb.h"

namespace platform::bus {

NTSTATUS ServeUsb(Child& child, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->Parameters.DeviceIoControl.IoControlCode != IOCTL_INTERNAL_USB_SUBMIT_URB)
    return CompleteBusRequest(irp, STATUS_NOT_SUPPORTED);
  auto* urb = static_cast<PURB>(stack->Parameters.Others.Argument1);
  if (!urb) return CompleteBusRequest(irp, STATUS_INVALID_PARAMETER);
  if (urb->UrbHeader.Function != URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE) {
    urb->UrbHeader.Status = USBD_STATUS_INVALID_URB_FUNCTION;
    return CompleteBusRequest(irp, STATUS_INVALID_PARAMETER);
  }
  auto& request = urb->UrbControlDescriptorRequest;
  if (request.DescriptorType != USB_DEVICE_DESCRIPTOR_TYPE || request.Index != 0) {
    urb->UrbHeader.Status = USBD_STATUS_STALL_PID;
    return CompleteBusRequest(irp, STATUS_UNSUCCESSFUL);
  }
  void* target = request.TransferBuffer;
  if (!target && request.TransferBufferMDL)
    target = MmGetSystemAddressForMdlSafe(request.TransferBufferMDL, NormalPagePriority);
  if (!target) {
    urb->UrbHeader.Status = USBD_STATUS_INVALID_PARAMETER;
    return CompleteBusRequest(irp, STATUS_INVALID_PARAMETER);
  }
  const auto bytes = static_cast<const hardware::UsbUnit&>(*child.unit).DeviceDescriptorBytes();
  const ULONG n = std::min<ULONG>(request.TransferBufferLength, static_cast<ULONG>(bytes.size()));
  std::memcpy(target, bytes.data(), n);
  request.TransferBufferLength = n;
  urb->UrbHeader.Status = USBD_STATUS_SUCCESS;
  return CompleteBusRequest(irp, STATUS_SUCCESS);
}

}  // namespace platform::bus
