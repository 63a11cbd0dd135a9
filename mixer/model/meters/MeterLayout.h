// Where the levels of an effects-mixer interface lie in its meter frames, for
// the current sample rate and set of enabled channels. The core device keeps
// it up to date from its channel map; the meter subsystem only reads it.
#pragma once

#include <cstdint>

struct MeterLayout {
  static constexpr int8_t kNotMetered = -1;

  // Model constants: the first input with a clip indicator and how many
  // inputs have one; the largest channel counts of the model.
  uint32_t fFirstClipInput = 0;
  uint32_t fClipCount = 0;
  uint32_t fMaxInputs = 0;
  uint32_t fMaxOutputs = 0;
  uint32_t fMaxMixChannels = 0;
  // Current state: metered input and output channels (two per enabled
  // pair), mix channels at this rate (two per mix), and the filler bytes
  // between two frames per rate step, which the driver drops.
  uint32_t fInputs = 0;
  uint32_t fOutputs = 0;
  uint32_t fMixChannels = 0;
  uint32_t fSkipCount = 0;
  // For each channel pair its pair position in the block, or kNotMetered.
  int8_t fInputPairMap[32] = {};
  int8_t fOutputPairMap[32] = {};

  // The channel map's own view: input channels and, per input pair, a
  // position or kNotMetered for a disabled pair.
  uint32_t fInputChannelCount = 0;
  int8_t fInputPairTable[16] = {};

  // Floats in one level block.
  uint32_t BlockFloats() const {
    return fClipCount + 7 * fInputs + 2 * fMixChannels + 4 * fOutputs;
  }
};
