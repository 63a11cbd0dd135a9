#include "plugins/premiere/CaptionChannels.h"

namespace zarn {

void CaptionChannels::Reset() {
  fChannel[0] = 0;
  fChannel[1] = 2;
  fFlags = 0;
}

void CaptionChannels::Note(int field, const uint8_t* bytes) {
  if (field < 0 || field > 1 || !bytes) return;
  // A control code (bits 4 to 6 are 001) names the channel: bit 3 picks
  // the second of the field's two.
  if (((bytes[0] >> 4) & 7) == 1) fChannel[field] = field * 2 + ((bytes[0] >> 3) & 1);
  if ((bytes[0] & 0x7F) || (bytes[1] & 0x7F)) fFlags |= 1u << (fChannel[field] % 32);
}

bool CaptionChannels::EraseCommands(uint8_t (&bytes)[4]) {
  // Erase displayed memory for CC1, CC2, CC3 and CC4, with odd parity.
  static constexpr uint8_t kErase[4][2] = {{0x94, 0x2C}, {0x1C, 0x2C}, {0x15, 0x2C}, {0x9D, 0x2C}};
  for (uint8_t& byte : bytes) byte = 0x80;
  bool erased = false;
  for (int field = 0; field < 2; ++field) {
    for (int channel = field * 2; channel < field * 2 + 2; ++channel) {
      if (!(fFlags & (1u << channel))) continue;
      bytes[2 * field] = kErase[channel][0];
      bytes[2 * field + 1] = kErase[channel][1];
      fFlags &= ~(1u << channel);
      erased = true;
      break;
    }
  }
  return erased;
}

}  // namespace zarn
