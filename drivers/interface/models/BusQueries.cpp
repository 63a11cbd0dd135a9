#include "drivers/interface/models/BusQueries.h"

#include <cstring>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/bus/1394.h"
#include "platform/bus/usb.h"

namespace {

NTSTATUS SendInternalAndWait(PDEVICE_OBJECT device, ULONG code, void* argument) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io{};
  PIRP irp = IoBuildDeviceIoControlRequest(code, device, nullptr, 0, nullptr, 0, TRUE, &done, &io);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = argument;
  NTSTATUS status = IoCallDriver(device, irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    status = io.Status;
  } else {
    status = io.Status;
  }
  return status;
}

}  // namespace

NTSTATUS SubmitIrbSync(IRB* irb, PDEVICE_OBJECT device) {
  if (!irb || !device) return STATUS_INVALID_PARAMETER;
  return SendInternalAndWait(device, IOCTL_1394_CLASS, irb);
}

uint32_t GetUnitDirectoryValue(uint8_t key, PDEVICE_OBJECT device) {
  auto* irb = static_cast<IRB*>(DriverPool::Allocate(sizeof(IRB)));
  if (!irb) return 0;
  uint32_t value = 0;
  irb->FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
  if (NT_SUCCESS(SubmitIrbSync(irb, device))) {
    // The size is rounded down to whole quadlets, at least one.
    ULONG bytes = irb->u.GetConfigurationInformation.UnitDirectoryBufferSize & ~3u;
    if (bytes < 4) bytes = 4;
    auto* directory = static_cast<uint32_t*>(DriverPool::Allocate(bytes));
    auto* rom = static_cast<CONFIG_ROM*>(DriverPool::Allocate(sizeof(CONFIG_ROM)));
    if (directory && rom) {
      std::memset(irb, 0, sizeof(IRB));
      irb->FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
      irb->u.GetConfigurationInformation.ConfigRom = rom;
      irb->u.GetConfigurationInformation.UnitDirectory = directory;
      irb->u.GetConfigurationInformation.UnitDirectoryBufferSize = bytes;
      if (NT_SUCCESS(SubmitIrbSync(irb, device))) {
        // Quadlets arrive in bus order; the header's length field bounds
        // the scan, and so does the buffer.
        const uint32_t header = __builtin_bswap32(directory[0]);
        uint32_t entries = header >> 16;
        if (entries > bytes / 4 - 1) entries = bytes / 4 - 1;
        for (uint32_t i = 1; i <= entries; ++i) {
          const uint32_t entry = __builtin_bswap32(directory[i]);
          if ((entry >> 24) == key) {
            value = entry & 0xFFFFFF;
            break;
          }
        }
      }
    }
    DriverPool::Free(directory);
    DriverPool::Free(rom);
  }
  DriverPool::Free(irb);
  return value;
}

uint16_t GetUsbProductId(PDEVICE_OBJECT device) {
  auto* urb = static_cast<URB*>(DriverPool::Allocate(sizeof(URB)));
  auto* descriptor = static_cast<USB_DEVICE_DESCRIPTOR*>(DriverPool::Allocate(sizeof(USB_DEVICE_DESCRIPTOR)));
  uint16_t product = 0;
  if (urb && descriptor) {
    UsbBuildGetDescriptorRequest(urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_DEVICE_DESCRIPTOR_TYPE, 0, 0,
                                 descriptor, nullptr, sizeof(USB_DEVICE_DESCRIPTOR), nullptr);
    if (NT_SUCCESS(SendInternalAndWait(device, IOCTL_INTERNAL_USB_SUBMIT_URB, urb)) &&
        USBD_SUCCESS(urb->UrbHeader.Status) &&
        urb->UrbControlDescriptorRequest.TransferBufferLength >= sizeof(USB_DEVICE_DESCRIPTOR))
      product = descriptor->idProduct;
  }
  DriverPool::Free(urb);
  DriverPool::Free(descriptor);
  return product;
}
