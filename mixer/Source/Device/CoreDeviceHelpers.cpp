#include "mixer/Source/Device/CoreDeviceHelpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/UString.h"
#include "mixer/Source/Device/CoreDevice.h"

int DeviceFamilyOfType(int32_t type) {
  switch (type) {
    case 19:
      return 1;
    case 2: case 3: case 4: case 7: case 8:
      return 2;
    case 10: case 11:
      return 3;
    case 12: case 13: case 14: case 15: case 16: case 18: case 20: case 22: case 24:
      return 4;
    case 17: case 23:
      return 5;
    case 6: case 9: case 21:
      return 6;
    default:
      return -1;
  }
}

void ThrowIfApiError(const CnslException& record) {
  if (record.code == 0) return;
  CnslException copy = record;
  // The driver's text is fixed-size; make sure readers find its end.
  copy.text[sizeof(copy.text) - 1] = '\0';
  throw copy;
}

int32_t SampleRateToIndex(uint32_t rate) {
  switch (rate) {
    case 44100: return 0;
    case 48000: return 1;
    case 88200: return 2;
    case 96000: return 3;
    case 176400: return 4;
    case 192000: return 5;
    default: return -1;
  }
}

bool IsBaseSampleRate(float rate) {
  // Rates outside the unsigned range are no sample rate at all.
  if (!(rate >= 0.0f && rate < 4294967296.0f)) return false;
  const int32_t index = SampleRateToIndex(uint32_t(rate));
  return index == 0 || index == 1;
}

uint32_t SampleRateMultiplier(int32_t index) {
  switch (index) {
    case 0: case 1: return 1;
    case 2: case 3: return 2;
    case 4: case 5: return 4;
    default: return 0;
  }
}

UString FormatLevelDB(float level) {
  const float db = 20.0f * std::log10(level);
  char text[32];
  if (std::isfinite(db)) {
    std::snprintf(text, sizeof text, "%0.1f", double(db));
  } else {
    std::snprintf(text, sizeof text, "%sinf", db < 0.0f ? "-" : "");
  }
  return UString(text, UString::kASCII);
}

StereoGains MixInputGains(bool soloed, bool soloActive, float level, float pan) {
  if ((soloActive && !soloed) || level == 0.0f) return {0.0f, 0.0f};
  const float x = pan * 0.5f + 0.5f;
  return {(1.0f - x * x) * level, (2.0f * x - x * x) * level};
}

PairGains MixInputPairGains(bool soloed, bool soloActive, float level, bool balanceMode,
                            float balance, float width) {
  if ((soloActive && !soloed) || level == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  if (balanceMode) {
    const float b = balance;
    return {(b >= 0.0f ? 1.0f - b * b : 1.0f) * level, (b >= 0.0f ? 1.0f : 1.0f - b * b) * level,
            0.0f, 0.0f};
  }
  const float x = width * 0.5f + 0.5f;
  const float direct = (2.0f * x - x * x) * level;
  const float cross = (1.0f - x * x) * level;
  return {direct, direct, cross, cross};
}

namespace {

constexpr float kMeterFloor = 6.309573e-8f;  // -144 dB
constexpr int kMeterSegments = 67;
constexpr int kFullScaleSegment = 58;

}  // namespace

float LevelToMeterFraction(float level) {
  if (!(level > kMeterFloor)) return 0.0f;
  const double segments =
      level > 1.0f ? kMeterSegments : std::ceil(std::sqrt(double(level)) * kMeterSegments);
  return float(segments / kMeterSegments);
}

float LevelToMeterFractionWithOverload(float level) {
  if (!(level > kMeterFloor)) return 0.0f;
  double segments;
  if (level <= 1.0f) {
    segments = std::ceil(std::sqrt(double(level)) * kFullScaleSegment);
  } else {
    segments = std::ceil(kFullScaleSegment + (double(level) - 1.0) * 3.0);
    if (segments > kMeterSegments) segments = kMeterSegments;
  }
  return float(segments / kMeterSegments);
}

DriverEventFlags StatusFlagsForDriverEvent(uint32_t code) {
  if (code & 8) return {kCoreStatusChanged | kCoreStatusNoDevice, true};
  if (code & 16) return {kCoreStatusChanged | kCoreStatusDeviceAdded, true};
  if (code & (32 | 256 | 512 | 1024)) return {kCoreStatusChanged, false};
  if (code & 2048) return {kCoreStatusChanged | kCoreStatusTimecodeChanged, false};
  return {0, false};
}
