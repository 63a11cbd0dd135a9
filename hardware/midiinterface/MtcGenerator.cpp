#include "hardware/midiinterface/MtcGenerator.h"

namespace hardware::midiinterface {

void MtcGenerator::Start(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t rate) {
  fTime[0] = frames;
  fTime[1] = seconds;
  fTime[2] = minutes;
  fTime[3] = hours;
  fRate = rate & 3;
  fPiece = 0;
  fCarryUs = 0;
  fRunning = true;
}

std::vector<uint8_t> MtcGenerator::Advance(int64_t milliseconds) {
  std::vector<uint8_t> out;
  if (!fRunning) return out;
  static constexpr int kFps[4] = {24, 25, 30, 30};
  const int fps = kFps[fRate];
  const int64_t quarterUs = 1000000 / (fps * 4);
  fCarryUs += milliseconds * 1000;
  while (fCarryUs >= quarterUs) {
    fCarryUs -= quarterUs;
    uint8_t value = 0;
    switch (fPiece) {
      case 0:
        value = fTime[0] & 0x0F;
        break;
      case 1:
        value = fTime[0] >> 4 & 0x01;
        break;
      case 2:
        value = fTime[1] & 0x0F;
        break;
      case 3:
        value = fTime[1] >> 4 & 0x03;
        break;
      case 4:
        value = fTime[2] & 0x0F;
        break;
      case 5:
        value = fTime[2] >> 4 & 0x03;
        break;
      case 6:
        value = fTime[3] & 0x0F;
        break;
      default:
        value = static_cast<uint8_t>((fTime[3] >> 4 & 0x01) | fRate << 1);
        break;
    }
    out.push_back(0xF1);
    out.push_back(static_cast<uint8_t>(fPiece << 4 | value));
    if (++fPiece == 8) {
      fPiece = 0;
      // A full sequence spans two frames.
      for (int k = 0; k < 2; ++k)
        if (++fTime[0] >= fps) {
          fTime[0] = 0;
          if (++fTime[1] >= 60) {
            fTime[1] = 0;
            if (++fTime[2] >= 60) {
              fTime[2] = 0;
              fTime[3] = static_cast<uint8_t>((fTime[3] + 1) % 24);
            }
          }
        }
    }
  }
  return out;
}

}  // namespace hardware::midiinterface
