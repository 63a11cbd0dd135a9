// The constant record of one interface model: its code, its configuration
// register, the bits of the configuration word that mute and unmute it, and
// where the sample-rate code sits in that word.
#pragma once

#include <cstdint>

struct ModelDescriptor {
  uint32_t modelCode;
  uint64_t configRegister;
  uint32_t muteMask;
  uint32_t unmuteBits;
  uint32_t reconfigurationStopBits;
  uint32_t finalStopBits;
  uint32_t rateFieldMask;
  uint32_t rateFieldShift;
};

// The descriptor of a model code; null for a code that names no model
// (17, 19, 23 and above 24).
const ModelDescriptor* FindModelDescriptor(uint32_t modelCode);

// The sample-rate code the configuration word carries, and its multiplier
// (4 for codes 4 and 5, 2 for 2 and 3, else 1).
uint32_t RateCodeOf(const ModelDescriptor& descriptor, uint32_t configWord);
uint32_t RateMultiplierOfCode(uint32_t rateCode);
