#include "hardware/pcivideo/FirmwareImageFile.h"

#include <algorithm>

#include "hardware/pcivideo/CardFlash.h"

namespace hardware {

namespace {

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kHeaderBytes = 32;

}  // namespace

std::vector<uint8_t> FirmwareImageFile::Bytes() const {
  std::vector<uint8_t> out(kHeaderBytes, 0);
  std::copy_n("SRVX", 4, out.begin());
  Put32(out, 4, kHeaderBytes);
  Put32(out, 16, version);
  out[20] = 29;
  out[21] = year;
  out[22] = month;
  out[23] = day;
  for (const Section& s : sections) {
    const size_t at = out.size();
    out.resize(at + kSectionHeaderBytes, 0);
    Put32(out, at, s.kind);
    Put32(out, at + 4, kSectionHeaderBytes);
    Put32(out, at + 8, static_cast<uint32_t>(s.data.size()));
    Put32(out, at + 12, s.external ? 1 : 0);
    Put32(out, at + 16, s.firstPage);
    out.insert(out.end(), s.data.begin(), s.data.end());
  }
  Put32(out, 8, static_cast<uint32_t>(out.size() - kHeaderBytes));
  return out;
}

void FirmwareImageFile::Burn(CardFlash& flash) const {
  for (const Section& s : sections) {
    std::vector<uint8_t>& memory = s.external ? flash.External() : flash.Internal();
    const size_t at = size_t{s.firstPage} * (s.external ? CardFlash::kExternalPageBytes : 1);
    std::copy(s.data.begin(), s.data.end(), memory.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

std::vector<uint8_t> FirmwareImageFile::Pattern(uint32_t seed, uint32_t bytes) {
  std::vector<uint8_t> out(bytes);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : out) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

FirmwareImageFile FirmwareImageFile::Sarvex() {
  FirmwareImageFile image;
  image.version = 0x00020005;
  image.year = 26;
  image.month = 11;
  image.day = 20;
  image.sections.push_back({5, false, 0, Pattern(5, 256)});
  image.sections.push_back({1, false, 4096, Pattern(1, 12000)});
  image.sections.push_back({2, true, 0, Pattern(2, 72 * CardFlash::kExternalPageBytes)});
  image.sections.push_back({7, true, 1024, Pattern(7, 2 * CardFlash::kExternalPageBytes)});
  return image;
}

}  // namespace hardware
