// Answers that several effects-mixer models share: feature sets, monitor
// configurations, meters, trim ranges and the rate rules of
// FeatureAvailableNow.
#pragma once

#include <cstdint>

namespace fx_model {

// Trim, the (unused) bit 0x100, EQ, compressor and leveler: every channel.
constexpr uint32_t kLineFeatures = 0x4 | 0x100 | 0x1000 | 0x2000 | 0x4000;
// Pad, phantom power and their per-channel gang bits of a hybrid's
// microphone inputs.
constexpr uint32_t kHybridMicFeatures = 0x40 | 0x80 | 0x400 | 0x800;

// Rules of one feature at the current rate.
enum RateRule { kAlways, kBaseRate, kBelowQuadRate };

bool AvailableAtRate(int n, float rate, RateRule featuresZeroOne, RateRule reverb,
                     RateRule featureFive);

// Configurations 0, 1, 2 (when `stereo`), 3, 4 and 6.
bool OffersSurroundConfigurations(int configuration, bool stereo);
// Configuration 1 the main outputs 0-1; 2 to 6 start at `first`: 2, 4, 6,
// 7 and 8 outputs.
bool IsSurroundOutput(int configuration, uint32_t output, uint32_t first);
// No meter with the flag; post-fader meters everywhere; pre-fader meters on
// channels up to `lastLow` and above `firstHighMinusOne`.
bool HasInputMeter(uint32_t channel, int flag, bool postFader, uint32_t lastLow,
                   uint32_t firstHighMinusOne);

inline void SetRange(float* minimum, float* maximum, float low, float high) {
  if (minimum) *minimum = low;
  if (maximum) *maximum = high;
}

}  // namespace fx_model
