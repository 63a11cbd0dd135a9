#include "mixer/model/models/FXModelAnswers.h"

#include "mixer/Source/Device/CoreDeviceHelpers.h"

namespace fx_model {

namespace {

bool Holds(RateRule rule, float rate) {
  switch (rule) {
    case kAlways: return true;
    case kBaseRate: return IsBaseSampleRate(rate);
    case kBelowQuadRate: return rate < 176400.0f;
  }
  return false;
}

}  // namespace

bool AvailableAtRate(int n, float rate, RateRule featuresZeroOne, RateRule reverb,
                     RateRule featureFive) {
  switch (n) {
    case 0:
    case 1: return Holds(featuresZeroOne, rate);
    case 4: return Holds(reverb, rate);
    case 5: return Holds(featureFive, rate);
    default: return false;
  }
}

bool OffersSurroundConfigurations(int configuration, bool stereo) {
  switch (configuration) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 6: return true;
    case 2: return stereo;
    default: return false;
  }
}

bool IsSurroundOutput(int configuration, uint32_t output, uint32_t first) {
  static constexpr uint32_t kOutputs[7] = {0, 2, 2, 4, 6, 7, 8};
  if (configuration == 1) return output <= 1;
  if (configuration < 2 || configuration > 6) return false;
  return output >= first && output < first + kOutputs[configuration];
}

bool HasInputMeter(uint32_t channel, int flag, bool postFader, uint32_t lastLow,
                   uint32_t firstHighMinusOne) {
  if (flag) return false;
  if (postFader) return true;
  return channel <= lastLow || channel > firstHighMinusOne;
}

}  // namespace fx_model
