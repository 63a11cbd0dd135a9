// Where a Value appears on the control surfaces: {surface kind (1 channel
// strip, 2 mix and global switches), parameter bit, mix, channel}; all −1
// when the Value is not mapped.
#pragma once

#include <cstdint>

struct SurfaceAddress {
  int32_t fSurfaceKind = -1;
  int32_t fParameterBit = -1;
  int32_t fMix = -1;
  int32_t fChannel = -1;

  bool IsMapped() const { return fSurfaceKind != -1; }
  bool operator==(const SurfaceAddress&) const = default;
};

constexpr SurfaceAddress MakeSurfaceAddress(int32_t surfaceKind, int32_t parameterBit,
                                            int32_t mix, int32_t channel) {
  return SurfaceAddress{surfaceKind, parameterBit, mix, channel};
}
inline constexpr SurfaceAddress kNotMapped{};
