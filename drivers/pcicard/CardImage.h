// The card's constant images as the driver carries them: the FPGA
// bitstream and the DSP program sections of each hardware class, with the
// load addresses and register values that go with them.
#pragma once

#include <cstdint>

namespace sl {

struct CardImage {
  uint32_t interruptAcknowledge;
  const uint8_t* bitstream;
  uint32_t bitstreamLength;
  const uint8_t* section1;
  uint32_t section1Length;
  uint32_t section1Address;
  uint32_t section1Clear;
  const uint8_t* section2;
  uint32_t section2Length;
  uint32_t section2Address;
  uint32_t section2Clear;
  uint32_t bootWord;
  uint32_t registerValue;  // DSP register 0x01800008 after boot
};

// PCIKQRNanoDriver's and PCIKQRNanoDriver2's images.
const CardImage& FirstGenerationImage();
const CardImage& SecondGenerationImage();

}  // namespace sl
