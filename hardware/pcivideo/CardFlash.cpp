#include "hardware/pcivideo/CardFlash.h"

#include <algorithm>
#include <cstring>

namespace hardware {

CardFlash::CardFlash()
    : fInternal(kInternalBytes, 0xFF), fExternal(size_t{kExternalPages} * kExternalPageBytes, 0xFF),
      fUpload(kUploadBytes, 0xFF) {}

bool CardFlash::Handles(uint32_t value) {
  return value == kUnlockValue || value == kCommandValue || value == kAnswerValue || value == kActivityValue ||
         (value >= kUploadValue && value < kUploadValue + kUploadBytes);
}

void CardFlash::Write(uint32_t value, const uint32_t quadlets[4]) {
  if (value == kUnlockValue) {
    fUnlocked = quadlets[0] == kUnlockWord;
  } else if (value == kCommandValue) {
    Run(quadlets[0], quadlets[1], quadlets[2]);
  } else if (value == kActivityValue) {
    fActivity.push_back(quadlets[0]);
  } else if (value >= kUploadValue && value + 16 <= kUploadValue + kUploadBytes && (value & 15) == 0) {
    uint8_t* at = fUpload.data() + (value - kUploadValue);
    for (int i = 0; i < 4; ++i)
      for (int b = 0; b < 4; ++b) at[4 * i + b] = static_cast<uint8_t>(quadlets[i] >> (8 * b));
  }
}

void CardFlash::Read(uint32_t value, uint32_t quadlets[4]) const {
  std::fill_n(quadlets, 4, 0u);
  if (value == kAnswerValue) {
    quadlets[0] = fStatus;
    quadlets[1] = fCrc;
  } else if (value == kUnlockValue) {
    quadlets[0] = fUnlocked ? 1 : 0;
  } else if (value == kActivityValue) {
    quadlets[0] = fActivity.empty() ? 0 : fActivity.back();
  }
}

uint16_t CardFlash::Crc(const uint8_t* bytes, uint32_t length) {
  uint16_t crc = 0;
  for (uint32_t w = 0; w + 4 <= length; w += 4) {
    for (int b = 3; b >= 0; --b) {
      crc = static_cast<uint16_t>(crc ^ (uint16_t{bytes[w + b]} << 8));
      for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

void CardFlash::SetStuckPages(bool external, uint32_t first, uint32_t count) {
  fStuck.push_back({external, first, count});
}

void CardFlash::Run(uint32_t code, uint32_t page, uint32_t pages) {
  fStatus = kFailed;
  fCrc = 0;
  const bool external = code == kCrcExternal || code == kProgramExternal;
  const uint32_t pageBytes = external ? kExternalPageBytes : 1;
  const uint32_t pageCount = external ? kExternalPages : kInternalBytes;
  if (page > pageCount || pages > pageCount - page) return;
  std::vector<uint8_t>& flash = external ? fExternal : fInternal;
  uint8_t* at = flash.data() + size_t{page} * pageBytes;
  const uint32_t bytes = pages * pageBytes;
  switch (code) {
    case kCrcInternal:
    case kCrcExternal:
      ++fCrcCommands;
      fCrc = Crc(at, bytes);
      fStatus = 0;
      return;
    case kProgramInternal:
    case kProgramExternal: {
      if (!fUnlocked || bytes > kUploadBytes) return;
      fPrograms.push_back({external, page, pages});
      for (uint32_t p = 0; p < pages; ++p) {
        const uint32_t n = page + p;
        const bool stuck = std::any_of(fStuck.begin(), fStuck.end(), [&](const Stuck& s) {
          return s.external == external && n >= s.first && n - s.first < s.count;
        });
        if (!stuck) std::memcpy(at + size_t{p} * pageBytes, fUpload.data() + size_t{p} * pageBytes, pageBytes);
      }
      fStatus = 0;
      return;
    }
    default:
      return;
  }
}

}  // namespace hardware
