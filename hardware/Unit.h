// One simulated device as the machine holds it: a unit on one of the
// simulated buses. Each family (FireWire, USB, PCI Express) derives its
// unit from this and adds what its bus reads of it: the configuration ROM,
// the descriptors, the configuration space.
#pragma once

#include <cstdint>
#include <string>

namespace hardware {

enum class BusFamily : uint32_t { kFireWire, kUsb, kPcie };

// The lower-case word of a family in machine descriptions ("firewire", "usb",
// "pcie").
const char* FamilyName(BusFamily family);

class Unit {
 public:
  Unit(BusFamily family, std::string name) : fFamily(family), fName(std::move(name)) {}
  virtual ~Unit() = default;
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  BusFamily Family() const { return fFamily; }
  // The name the machine description gave the unit ("Tavrikmk3").
  const std::string& Name() const { return fName; }
  // The product number the unit reports on its bus.
  virtual uint32_t ProductId() const = 0;
  // A 64-bit identity unique on the machine (FireWire: the EUI-64).
  virtual uint64_t UniqueId() const = 0;

 private:
  BusFamily fFamily;
  std::string fName;
};

}  // namespace hardware
