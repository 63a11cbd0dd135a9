// The frame rates of SMPTE timecode, shared by the reader and the writer.
#pragma once

#include <cstdint>

namespace timecode_rates {

// Rate numbers 0 to 4: frames x 1001 per second (24, 25, 29.97, 30, 23.976).
constexpr uint32_t kFramesTimes1001[5] = {24024, 25025, 30000, 30030, 24000};
// Format numbers 0 to 4: frames x 100 per second; format 2 is drop-frame.
constexpr uint32_t kFramesTimes100[5] = {2400, 2500, 2997, 3000, 2400};
constexpr uint32_t kDropFrameFormat = 2;

inline uint32_t FramesTimes1001(uint32_t rateNumber) { return kFramesTimes1001[rateNumber < 5 ? rateNumber : 3]; }
inline uint32_t FramesTimes100(uint32_t formatNumber) { return kFramesTimes100[formatNumber < 5 ? formatNumber : 3]; }

}  // namespace timecode_rates
