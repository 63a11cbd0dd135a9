#include "hardware/firewire/profiles/QuivenUnit.h"

namespace hardware {

QuivenUnit::QuivenUnit(std::string name, const ConfigRom::Fields& fields) : FireWireUnit(std::move(name), fields) {
  SetRegister(kMainConfigRegister, kPowerOnBanks);
  // The lock bit is the unit's: a host's write of the word keeps it.
  SetWriteHook(kConfigWord, [this](FireWireUnit&, uint32_t, uint32_t) { SetVideoReference(fLocked); });
}

void QuivenUnit::SetVideoReference(bool locked) {
  fLocked = locked;
  const uint32_t word = Register(kConfigWord);
  SetRegister(kConfigWord, locked ? word | kVideoLockBit : word & ~kVideoLockBit);
}

std::shared_ptr<FireWireUnit> MakeQuivenUnit(uint32_t productId, const std::string& name,
                                             const ConfigRom::Fields& fields) {
  if (!QuivenUnit::IsQuiven(productId)) return nullptr;
  return std::make_shared<QuivenUnit>(name, fields);
}

}  // namespace hardware
