// What an analyser on a video output reads from the lines a card plays:
// the SMPTE 291M ancillary packets of a line's luma samples, and the two
// bytes of a CEA-608 line-21 caption signal. Samples are 10-bit.
#pragma once

#include <cstdint>
#include <vector>

namespace hardware {

struct AncillaryPacket {
  uint8_t did = 0;
  uint8_t sdid = 0;
  std::vector<uint8_t> data;
  // Every header and data word with its parity bits right, and the
  // checksum word the sum of them.
  bool intact = false;
};

// The packets of a line's luma samples, in order: each starts with the
// ancillary data flag 0x000, 0x3FF, 0x3FF.
std::vector<AncillaryPacket> FindAncillaryPackets(const std::vector<uint16_t>& luma);

// A 525-line caption line's two bytes (parity bits included), decoded from
// its luma samples at 13.5 MHz from the start of the digital active line
// (122 samples after the line's sync): the clock run-in, the start bits
// after it, and sixteen data bits, least significant first, each sampled
// in its middle. False when the line carries no run-in and start bit.
bool DecodeLine21(const std::vector<uint16_t>& luma, uint8_t bytes[2]);

// Whether a byte has odd parity (as caption bytes do).
bool OddParity(uint8_t byte);

}  // namespace hardware
