#include "hardware/midiinterface/MultiportIdentity.h"

namespace hardware::midiinterface {

std::vector<uint8_t> IdentityReply(const MultiportIdentity& identity, bool networkedReply) {
  return {0xF0,
          0x7E,
          0x7F,
          0x06,
          0x02,
          0x00,
          0x00,
          0x33,
          0x00,
          static_cast<uint8_t>(identity.model),
          0x00,
          0x00,
          static_cast<uint8_t>((identity.version[0] & 0x0F) << 4 | (identity.version[1] & 0x0F)),
          static_cast<uint8_t>(identity.version[2] & 0x7F),
          0x00,
          static_cast<uint8_t>(networkedReply ? 1 : 0),
          0xF7};
}

std::string PortNameOf(uint32_t model) {
  switch (model) {
    case 3:
      return "MCVAV: SYNC/ADAT";
    case 6:
      return "Micro: Sync In - Out All";
    default:
      return "MFRXT: Sync In - Out All";
  }
}

}  // namespace hardware::midiinterface
