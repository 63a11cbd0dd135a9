// What the capture settings ask of the bound device: its family, its
// capture compression and its rates as the stored settings keep them.
#pragma once

#include <cstdint>

class VideoConfig;
class VideoConfigPtr;

namespace zarn_premiere {

// The device-family codes of the stored settings ("????" without a device).
inline constexpr uint32_t kFireWireFamilyCode = 0x5A465756;  // 'ZFWV'
inline constexpr uint32_t kPCIFamilyCode = 0x5A504356;       // 'ZPCV'
inline constexpr uint32_t kNoDeviceCode = 0x3F3F3F3F;        // '????'

bool IsFireWireConfig(const VideoConfigPtr& config);
bool IsPCIConfig(const VideoConfigPtr& config);

// The PCI device's compression setting: its mode flags masked with 0xF00
// (0x000 to 0x500); 0 for other devices.
uint32_t GetCaptureCompression(const VideoConfigPtr& config);

// Frames per second times 10000, truncated: 29.97 is 299700. The product
// of a rate that is not exact in binary lands a hair below its decimal
// value (29.97 x 10000 = 299699.99999999994), which a plain truncation
// would turn into the rate below; a thousandth of a unit absorbs that.
uint32_t RateValue(double framesPerSecond);

bool IsUncompressedFourCC(uint32_t fourCC);
// The value when it is below 3 as an unsigned number, else 1.
int32_t ClampAudioMonitoring(int32_t value);

}  // namespace zarn_premiere
