// The capture presets the editor offers per device family: the frame sizes
// each accepts, its pixel aspect, its default capture format and the codes
// the host shows for it.
#pragma once

#include <cstdint>

namespace zarn_premiere {

struct CapturePreset {
  const char16_t* name;
  int32_t minWidth;
  int32_t minHeight;
  int32_t maxWidth;
  int32_t maxHeight;
  int32_t aspectNum;
  int32_t aspectDen;
  char presetID[37];
  uint32_t formatCode;
  uint32_t formatFlags;
  uint32_t subtypeCode;
  uint32_t fileTypeCode;
};

inline constexpr uint64_t kFireWireFamilyBits = 0x1000100000ULL;
inline constexpr uint64_t kPCIFamilyBits = 6;

// The row for the family the mask names and the index; null for a mask of
// neither family or an index past the family's rows. The FireWire table
// wins when the mask names both.
const CapturePreset* FindCapturePreset(uint64_t softwareIDMask, int32_t presetIndex);
bool IsFireWireMask(uint64_t softwareIDMask);

}  // namespace zarn_premiere
