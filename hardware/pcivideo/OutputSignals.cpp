#include "hardware/pcivideo/OutputSignals.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace hardware {

namespace {

// A header or data word: bit 8 the even parity of bits 0-7, bit 9 its
// inverse.
bool WordParityRight(uint16_t word) {
  const bool even = (__builtin_popcount(word & 0xFF) & 1) != 0;
  return ((word >> 8) & 1) == (even ? 1 : 0) && ((word >> 9) & 1) == (even ? 0 : 1);
}

}  // namespace

bool OddParity(uint8_t byte) { return (__builtin_popcount(byte) & 1) == 1; }

std::vector<AncillaryPacket> FindAncillaryPackets(const std::vector<uint16_t>& luma) {
  std::vector<AncillaryPacket> packets;
  size_t i = 0;
  while (i + 6 < luma.size()) {
    if (luma[i] != 0x000 || luma[i + 1] != 0x3FF || luma[i + 2] != 0x3FF) {
      ++i;
      continue;
    }
    AncillaryPacket packet;
    const uint16_t did = luma[i + 3], sdid = luma[i + 4], count = luma[i + 5];
    const size_t n = count & 0xFF;
    if (i + 6 + n >= luma.size()) break;
    packet.did = static_cast<uint8_t>(did);
    packet.sdid = static_cast<uint8_t>(sdid);
    bool intact = WordParityRight(did) && WordParityRight(sdid) && WordParityRight(count);
    uint32_t sum = did + sdid + count;
    for (size_t k = 0; k < n; ++k) {
      const uint16_t word = luma[i + 6 + k];
      packet.data.push_back(static_cast<uint8_t>(word));
      intact = intact && WordParityRight(word);
      sum += word;
    }
    const uint16_t checksum = luma[i + 6 + n];
    const uint32_t low = sum & 0x1FF;
    const uint32_t expected = low | (((low >> 8) & 1) ? 0 : 0x200);
    packet.intact = intact && checksum == expected;
    packets.push_back(std::move(packet));
    i += 7 + n;
  }
  return packets;
}

bool DecodeLine21(const std::vector<uint16_t>& luma, uint8_t bytes[2]) {
  constexpr double kSamplesPerMicrosecond = 13.5;
  constexpr double kSamplesBeforeLine = 122;
  // 32 times the line rate.
  constexpr double kBitSamples = kSamplesPerMicrosecond / 0.5034965;
  const auto sampleAt = [](double microseconds) {
    return microseconds * kSamplesPerMicrosecond - kSamplesBeforeLine;
  };
  const auto from = static_cast<size_t>(std::ceil(sampleAt(10.0)));
  const auto to = static_cast<size_t>(std::floor(sampleAt(24.5)));
  if (luma.size() < static_cast<size_t>(sampleAt(62.0))) return false;
  // The run-in: seven cycles between 10 and 24.5 microseconds, whose
  // middle is the slicing level.
  const auto [low, high] = std::minmax_element(luma.begin() + static_cast<std::ptrdiff_t>(from),
                                               luma.begin() + static_cast<std::ptrdiff_t>(to));
  if (*high - *low < 100) return false;
  const double level = (*low + *high) / 2.0;
  int rises = 0;
  size_t lastRise = 0;
  for (size_t j = from + 1; j <= to; ++j)
    if (luma[j - 1] < level && luma[j] >= level) ++rises, lastRise = j;
  if (rises < 6) return false;
  // After the run-in's last high the line stays low for the two zero
  // start bits; the third start bit's rising edge sets the bit clock.
  size_t j = lastRise;
  while (j < luma.size() && luma[j] >= level) ++j;
  const size_t fall = j;
  for (; j < luma.size(); ++j)
    if (luma[j - 1] < level && luma[j] >= level) break;
  if (j >= luma.size() || static_cast<double>(j - fall) < 1.5 * kBitSamples) return false;
  const double edge = static_cast<double>(j - 1) + (level - luma[j - 1]) / (luma[j] - luma[j - 1]);
  const auto bitAt = [&](double centre) {
    const auto k = static_cast<size_t>(std::lround(centre));
    return k < luma.size() && luma[k] >= level;
  };
  if (!bitAt(edge + 0.5 * kBitSamples)) return false;
  uint16_t word = 0;
  for (int k = 0; k < 16; ++k)
    if (bitAt(edge + (1.5 + k) * kBitSamples)) word = static_cast<uint16_t>(word | (1u << k));
  bytes[0] = static_cast<uint8_t>(word);
  bytes[1] = static_cast<uint8_t>(word >> 8);
  return true;
}

}  // namespace hardware
