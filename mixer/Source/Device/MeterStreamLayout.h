// Where each present channel pair of an effects-mixer interface sits in its
// meter stream, and how many bytes of each tick's stream follow the meter
// frame. Model constants first, then the values of the current state.
#pragma once

#include <cstdint>

struct MeterStreamLayout {
  uint32_t fMaxInputs;
  uint32_t fMaxOutputs;
  uint32_t fExtraWords;
  uint32_t fExtraX1;
  uint32_t fExtraX2;
  uint32_t fExtraX4;
  uint32_t fMaxExtra;
  uint32_t fPresentInputs;   // 2 x input pairs present
  uint32_t fPresentOutputs;  // 2 x output pairs present
  uint32_t fExtraCount;      // the extra count of the current rate multiplier
  int32_t fTrailingBytes;    // of the current configuration, a multiple of 4
  // Position of each pair among the present pairs, 0xFF where absent.
  uint8_t fInputPairOrder[32];
  uint8_t fOutputPairOrder[32];
};
