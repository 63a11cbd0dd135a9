// The images are opaque card data: what ships here is a placeholder of each
// image's length in the card's container format (a 4-byte kind, the total
// length and the CRC-32 of the bytes after the 12-byte header), which the
// card checks before it configures or runs.
#include "drivers/pcicard/CardImage.h"

#include <cstring>
#include <vector>

namespace sl {

namespace {

uint32_t Crc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::vector<uint8_t> Placeholder(const char* kind, uint32_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  uint32_t x = seed;
  for (uint32_t i = 12; i < length; ++i) {
    x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<uint8_t>(x >> 24);
  }
  std::memcpy(bytes.data(), kind, 4);
  std::memcpy(&bytes[4], &length, 4);
  const uint32_t crc = Crc32(bytes.data() + 12, length - 12);
  std::memcpy(&bytes[8], &crc, 4);
  return bytes;
}

}  // namespace

const CardImage& FirstGenerationImage() {
  static const std::vector<uint8_t> bitstream = Placeholder("ZFPG", 59215, 1);
  static const std::vector<uint8_t> section1 = Placeholder("ZDSP", 37696, 2);
  static const std::vector<uint8_t> section2 = Placeholder("ZDSP", 13952, 3);
  static const CardImage image{0x01A40000, bitstream.data(), 59215, section1.data(), 37696, 0x00000000, 0x100000,
                               section2.data(), 13952, 0x80000000u, 0x100000, 0x8000FFFCu, 0x10440120};
  return image;
}

const CardImage& SecondGenerationImage() {
  static const std::vector<uint8_t> bitstream = Placeholder("ZFPG", 37177, 4);
  static const std::vector<uint8_t> section1 = Placeholder("ZDSP", 28272, 5);
  static const CardImage image{0x01C00000, bitstream.data(), 37177, section1.data(), 28272, 0, 0x40000,
                               nullptr, 0, 0, 0, 0x0003FFFCu, 0x10914221};
  return image;
}

}  // namespace sl
