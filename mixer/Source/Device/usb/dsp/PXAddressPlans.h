// The constant DSP address plans of the two USB interface models: the
// address table (207 entries, one layout for both), the model table and the
// rate-dependent parameters that a rate change rewrites. They are the
// interface's own address map: DSP parameter n is the address 0xF0000000 +
// n; the few plain register addresses lie below 4096.
#pragma once

#include <array>
#include <cstdint>

namespace Pennaplex1 {
extern const std::array<uint32_t, 207> kAddressTable;
extern const std::array<uint32_t, 38> kModelTable;
extern const std::array<uint32_t, 61> kSmoothingList;
}  // namespace Pennaplex1

namespace Pennaplex2 {
extern const std::array<uint32_t, 207> kAddressTable;
extern const std::array<uint32_t, 53> kModelTable;
extern const std::array<uint32_t, 62> kSmoothingList;
}  // namespace Pennaplex2
