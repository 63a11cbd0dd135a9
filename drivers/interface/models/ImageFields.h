// Fields of a mixer or model image, read and written at byte offsets in the
// host's byte order: the images' words and halves need not be aligned.
#pragma once

#include <cstdint>
#include <cstring>

namespace image_fields {

inline uint32_t Word(const uint8_t* image, uint32_t offset) {
  uint32_t value;
  std::memcpy(&value, image + offset, sizeof value);
  return value;
}
inline void SetWord(uint8_t* image, uint32_t offset, uint32_t value) {
  std::memcpy(image + offset, &value, sizeof value);
}
inline uint16_t Half(const uint8_t* at) {
  uint16_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
inline void SetHalf(uint8_t* at, uint16_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace image_fields
