#include "hardware/firewire/FireWireUnit.h"

namespace hardware {

FireWireUnit::FireWireUnit(std::string name, const ConfigRom::Fields& fields)
    : Unit(BusFamily::kFireWire, std::move(name)), fFields(fields), fRom(fields) {}

uint32_t FireWireUnit::ProductId() const {
  uint32_t value = 0;
  return fRom.FindUnitEntry(ConfigRom::kKeySoftwareVersion, &value) ? value : 0;
}

}  // namespace hardware
