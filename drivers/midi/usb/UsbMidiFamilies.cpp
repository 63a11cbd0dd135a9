// The family object of an interface, chosen by its device subclass.
#include "drivers/midi/usb/UsbMidiDeviceMask.h"
#include "drivers/midi/usb/UsbMidiDeviceSelect.h"
#include "drivers/midi/usb/UsbMidiDeviceSingle.h"

UsbMidiDeviceBase* MakeUsbMidiDevice(UsbMidiHost* host, UsbMidiDescriptors* descriptors, NTSTATUS* status) {
  UsbMidiDeviceBase* device = nullptr;
  switch (descriptors->device.bDeviceSubClass) {
    case 3:
      device = new (std::nothrow) UsbMidiDeviceMask(host, descriptors);
      break;
    case 1:
      device = new (std::nothrow) UsbMidiDeviceSelect(host, descriptors);
      break;
    case 2:
      device = new (std::nothrow) UsbMidiDeviceSingle(host, descriptors);
      break;
    default:
      delete descriptors;
      *status = STATUS_NO_SUCH_DEVICE;
      return nullptr;
  }
  if (!device) {
    delete descriptors;
    *status = STATUS_INSUFFICIENT_RESOURCES;
    return nullptr;
  }
  *status = STATUS_SUCCESS;
  return device;
}
