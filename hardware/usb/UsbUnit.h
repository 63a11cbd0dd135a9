// A simulated USB device: its 18-byte device descriptor (USB 2.0 chapter 9
// layout, little-endian words) and what the bus asks of a device behind
// it, endpoint by endpoint: its configuration descriptors, the selection of
// an interface's alternate setting, the messages of bulk and interrupt
// endpoints (IN messages fall due at a microframe), the isochronous packet
// of each microframe, and port resets. Microframes are counted from the
// machine's boot (8000 a second). A bare device answers its descriptor and
// nothing else; the families derive from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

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

  // ---- what the bus asks of the device ----
  // The configuration descriptor of an index with its interface and
  // endpoint descriptors; empty when the device has none.
  virtual std::vector<uint8_t> ConfigurationDescriptorBytes(uint8_t /*index*/) const { return {}; }
  // A string descriptor (index 0: the language list); empty when the
  // device has none of that index.
  virtual std::vector<uint8_t> StringDescriptorBytes(uint8_t /*index*/, uint16_t /*language*/) const { return {}; }
  // Selects an interface's alternate setting; false for one the device
  // does not have.
  virtual bool SelectInterface(uint8_t /*interface*/, uint8_t /*alternate*/) { return false; }
  // The host configured the device (a selection went through) or put it
  // back in the unconfigured state (a selection without a descriptor).
  virtual void SetConfigured(bool /*configured*/) {}
  // A message the host sent on a bulk or interrupt OUT endpoint in a
  // microframe.
  virtual void BulkOut(uint8_t /*endpoint*/, int64_t /*microframe*/, const uint8_t* /*bytes*/, uint32_t /*length*/) {}
  // The next message of an IN endpoint that is due by the microframe;
  // false when there is none.
  virtual bool TakeIn(uint8_t /*endpoint*/, int64_t /*microframe*/, std::vector<uint8_t>* /*message*/) { return false; }
  // The isochronous IN packet of a microframe into `bytes` (at most `room`
  // bytes); answers its length, 0 for an empty packet.
  virtual uint32_t IsochIn(uint8_t /*endpoint*/, int64_t /*microframe*/, uint8_t* /*bytes*/, uint32_t /*room*/) {
    return 0;
  }
  // The isochronous OUT packet the host sent in a microframe (length 0:
  // an empty packet).
  virtual void IsochOut(uint8_t /*endpoint*/, int64_t /*microframe*/, const uint8_t* /*bytes*/, uint32_t /*length*/) {}
  // How the bus completes the isochronous transfer of an endpoint that has
  // just had its last packet (a device's test modes): a status other than
  // 0 (an NTSTATUS value) fails it, `errors` packets are counted in its
  // error count. False for an ordinary completion.
  struct IsochOutcome {
    uint32_t status = 0;
    uint32_t errors = 0;
  };
  virtual bool TakeIsochOutcome(uint8_t /*endpoint*/, IsochOutcome* /*outcome*/) { return false; }
  // True while the device takes no packets on an isochronous endpoint (a
  // device's test mode): the bus leaves the endpoint's transfers where
  // they are, uncompleted, until they are aborted or the device goes on.
  virtual bool HoldsIsoch(uint8_t /*endpoint*/) const { return false; }
  // The port was reset: the device is back in its default configuration.
  virtual void ResetPort() { fPortResets++; }
  uint32_t PortResets() const { return fPortResets; }
  // Whether the device runs at high speed (microframes of 125 us).
  virtual bool IsHighSpeed() const { return true; }

 private:
  DeviceDescriptor fDescriptor;
  uint64_t fSerial;
  uint32_t fPortResets = 0;
};

}  // namespace hardware
