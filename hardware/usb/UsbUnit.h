// A simulated USB device: its 18-byte device descriptor (USB 2.0 chapter 9
// layout, little-endian words). Configuration descriptors, endpoints and the
// isochronous pipes join this class as the USB transport needs them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "hardware/Unit.h"

namespace hardware {

class UsbUnit : public Unit {
 public:
  static constexpr uint8_t kDeviceDescriptorType = 1;
  static constexpr uint32_t kDeviceDescriptorBytes = 18;

  struct DeviceDescriptor {
    uint16_t bcdUSB = 0x0200;
    uint8_t bDeviceClass = 0xEF;  // miscellaneous (interface association)
    uint8_t bDeviceSubClass = 0x02;
    uint8_t bDeviceProtocol = 0x01;
    uint8_t bMaxPacketSize0 = 64;
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint16_t bcdDevice = 0x0100;
    uint8_t iManufacturer = 1;
    uint8_t iProduct = 2;
    uint8_t iSerialNumber = 3;
    uint8_t bNumConfigurations = 1;
  };

  UsbUnit(std::string name, const DeviceDescriptor& descriptor, uint64_t serial);

  uint32_t ProductId() const override { return fDescriptor.idProduct; }
  uint64_t UniqueId() const override { return fSerial; }
  const DeviceDescriptor& Descriptor() const { return fDescriptor; }
  // The descriptor as the device sends it on a GET_DESCRIPTOR request.
  std::array<uint8_t, kDeviceDescriptorBytes> DeviceDescriptorBytes() const;

 private:
  DeviceDescriptor fDescriptor;
  uint64_t fSerial;
};

}  // namespace hardware
