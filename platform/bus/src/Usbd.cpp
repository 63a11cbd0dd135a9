// The USBD library routines function drivers link: finding an interface
// descriptor in a configuration descriptor and building the
// select-configuration request for a list of interfaces.
#include <cstring>

#include "platform/bus/usb.h"
#include "platform/wdm/wdm.h"

namespace {

constexpr ULONG kTag = ZarnPoolTag("Usbd");

}  // namespace

USB_INTERFACE_DESCRIPTOR* USBD_ParseConfigurationDescriptorEx(USB_CONFIGURATION_DESCRIPTOR* configuration,
                                                              PVOID start, LONG interfaceNumber,
                                                              LONG alternateSetting, LONG interfaceClass,
                                                              LONG interfaceSubClass, LONG interfaceProtocol) {
  if (!configuration) return nullptr;
  auto* base = reinterpret_cast<UCHAR*>(configuration);
  const ULONG total = configuration->wTotalLength;
  ULONG at = start ? static_cast<ULONG>(static_cast<UCHAR*>(start) - base) : 0;
  while (at + 2 <= total) {
    const UCHAR length = base[at];
    if (length < 2 || at + length > total) return nullptr;
    if (base[at + 1] == USB_INTERFACE_DESCRIPTOR_TYPE && length >= sizeof(USB_INTERFACE_DESCRIPTOR)) {
      auto* d = reinterpret_cast<USB_INTERFACE_DESCRIPTOR*>(base + at);
      if ((interfaceNumber == -1 || d->bInterfaceNumber == interfaceNumber) &&
          (alternateSetting == -1 || d->bAlternateSetting == alternateSetting) &&
          (interfaceClass == -1 || d->bInterfaceClass == interfaceClass) &&
          (interfaceSubClass == -1 || d->bInterfaceSubClass == interfaceSubClass) &&
          (interfaceProtocol == -1 || d->bInterfaceProtocol == interfaceProtocol))
        return d;
    }
    at += length;
  }
  return nullptr;
}

PURB USBD_CreateConfigurationRequestEx(USB_CONFIGURATION_DESCRIPTOR* configuration,
                                       USBD_INTERFACE_LIST_ENTRY* interfaceList) {
  if (!configuration || !interfaceList) return nullptr;
  ULONG size = sizeof(_URB_SELECT_CONFIGURATION) - sizeof(USBD_INTERFACE_INFORMATION);
  ULONG interfaces = 0;
  for (USBD_INTERFACE_LIST_ENTRY* e = interfaceList; e->InterfaceDescriptor; ++e, ++interfaces) {
    const ULONG pipes = e->InterfaceDescriptor->bNumEndpoints;
    size += sizeof(USBD_INTERFACE_INFORMATION) + (pipes > 1 ? pipes - 1 : 0) * sizeof(USBD_PIPE_INFORMATION);
  }
  if (interfaces == 0) return nullptr;
  auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, size, kTag));
  if (!urb) return nullptr;
  std::memset(urb, 0, size);
  urb->UrbHeader.Length = static_cast<USHORT>(size);
  urb->UrbHeader.Function = URB_FUNCTION_SELECT_CONFIGURATION;
  urb->UrbSelectConfiguration.ConfigurationDescriptor = configuration;
  auto* info = &urb->UrbSelectConfiguration.Interface;
  for (USBD_INTERFACE_LIST_ENTRY* e = interfaceList; e->InterfaceDescriptor; ++e) {
    const ULONG pipes = e->InterfaceDescriptor->bNumEndpoints;
    info->Length = static_cast<USHORT>(sizeof(USBD_INTERFACE_INFORMATION) +
                                       (pipes > 1 ? pipes - 1 : 0) * sizeof(USBD_PIPE_INFORMATION));
    info->InterfaceNumber = e->InterfaceDescriptor->bInterfaceNumber;
    info->AlternateSetting = e->InterfaceDescriptor->bAlternateSetting;
    info->NumberOfPipes = pipes;
    for (ULONG i = 0; i < pipes; ++i) info->Pipes[i].MaximumTransferSize = 0x10000;
    e->Interface = info;
    info = reinterpret_cast<USBD_INTERFACE_INFORMATION*>(reinterpret_cast<UCHAR*>(info) + info->Length);
  }
  return urb;
}
