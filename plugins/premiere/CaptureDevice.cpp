#include "plugins/premiere/CaptureDevice.h"

#include <cmath>

#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"

namespace zarn_premiere {

namespace {
VideoConfig* Held(const VideoConfigPtr& config) { return const_cast<VideoConfigPtr&>(config).get(); }
}  // namespace

bool IsFireWireConfig(const VideoConfigPtr& config) {
  VideoConfig* held = Held(config);
  return held && held->GetFireWireVideoConfig(false) != nullptr;
}

bool IsPCIConfig(const VideoConfigPtr& config) {
  VideoConfig* held = Held(config);
  return held && held->GetPCIVideoConfig(false) != nullptr;
}

uint32_t GetCaptureCompression(const VideoConfigPtr& config) {
  if (!IsPCIConfig(config)) return 0;
  // The PCI family runs one mode object, whose flags carry the compression.
  VideoConfig::ConfigMode* mode = Held(config)->GetCaptureConfigMode();
  return mode ? mode->GetValue() & 0xF00 : 0;
}

uint32_t RateValue(double framesPerSecond) {
  const double value = std::trunc(framesPerSecond * 10000.0 + 0.001);
  return value <= 0 ? 0 : static_cast<uint32_t>(value);
}

bool IsUncompressedFourCC(uint32_t fourCC) { return fourCC == FourCC("2vuy") || fourCC == FourCC("v210"); }

int32_t ClampAudioMonitoring(int32_t value) { return static_cast<uint32_t>(value) < 3 ? value : 1; }

}  // namespace zarn_premiere
