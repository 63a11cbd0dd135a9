// The record through which the interface driver's ReadMixerMessage (194)
// and SendMixerMessage (195) move one mixer-message packet: its length, then
// its bytes. A read answers length 0 when nothing is waiting.
#pragma once

#include <cstdint>

struct MixerMessageRecord {
  static constexpr uint32_t kCapacity = 256;

  uint32_t fLength;
  uint8_t fBytes[kCapacity];
};
static_assert(sizeof(MixerMessageRecord) == 260);
