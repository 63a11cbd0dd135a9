#include "hardware/usb/UsbUnit.h"

namespace hardware {

UsbUnit::UsbUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial)
    : Unit(BusFamily::kUsb, std::move(name)), fDescriptor(descriptor), fSerial(serial) {}

std::array<uint8_t, UsbUnit::kDeviceDescriptorBytes> UsbUnit::DeviceDescriptorBytes() const {
  const DeviceDescriptor& d = fDescriptor;
  auto lo = [](uint16_t w) { return static_cast<uint8_t>(w); };
  auto hi = [](uint16_t w) { return static_cast<uint8_t>(w >> 8); };
  return {static_cast<uint8_t>(kDeviceDescriptorBytes),
          kDeviceDescriptorType,
          lo(d.bcdUSB),
          hi(d.bcdUSB),
          d.bDeviceClass,
          d.bDeviceSubClass,
          d.bDeviceProtocol,
          d.bMaxPacketSize0,
          lo(d.idVendor),
          hi(d.idVendor),
          lo(d.idProduct),
          hi(d.idProduct),
          lo(d.bcdDevice),
          hi(d.bcdDevice),
          d.iManufacturer,
          d.iProduct,
          d.iSerialNumber,
          d.bNumConfigurations};
}

}  // namespace hardware
