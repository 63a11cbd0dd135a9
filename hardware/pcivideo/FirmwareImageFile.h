// The video card's firmware image file as the package ships it for the
// card's updater, all numbers least significant byte first:
//
//   0   "SRVX"
//   4   u32 offset of the first section
//   8   u32 bytes of all sections (headers and data)
//   16  u32 version word
//   20  29: the version fields below are present
//   21  year (from 2000), month, day
//
// Sections follow one another: u32 kind, u32 header length (where the
// data starts), u32 data bytes, u32 flash (0 internal, 1 external), u32
// first page, then the data. Kind 5 sections are rewritten whenever
// anything else changed; kind 7 sections are written last.
#pragma once

#include <cstdint>
#include <vector>

namespace hardware {

class CardFlash;

struct FirmwareImageFile {
  struct Section {
    uint32_t kind = 0;
    bool external = false;
    uint32_t firstPage = 0;
    std::vector<uint8_t> data;
  };
  static constexpr uint32_t kSectionHeaderBytes = 24;

  uint32_t version = 0;
  uint8_t year = 0, month = 0, day = 0;
  std::vector<Section> sections;

  std::vector<uint8_t> Bytes() const;
  // The sections' data where the card keeps it, as after an update.
  void Burn(CardFlash& flash) const;
  // Bytes from a generator of its own per seed, so each section differs.
  static std::vector<uint8_t> Pattern(uint32_t seed, uint32_t bytes);
  // The image installed for the Sarvex card: a kind-5 boot header, the
  // internal program, the external configuration and the kind-7 final
  // block.
  static FirmwareImageFile Sarvex();
};

}  // namespace hardware
