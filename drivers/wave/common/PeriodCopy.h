// The layout arithmetic and converters that move one period between a
// stream's interleaved host buffer and the parent driver's block of channel
// samples. The interface driver's block holds 32-bit samples per channel
// (playback saturates); the PCI card's holds 32-bit slots or packed 24-bit
// slots, with a free slot before the outputs and after the inputs
// (playback wraps). Figures are fixed when the layout is built, so the
// period path neither allocates nor calls the parent.
#pragma once

#include <cstdint>

#include "drivers/wave/common/WaveSession.h"

namespace wave {

enum class BlockLayout : uint8_t { Interface, CardSlots, CardPacked };

struct PeriodLayout;
typedef void (*PeriodConverter)(const PeriodLayout& layout, uint8_t* host, uint8_t* block);

struct PeriodLayout {
  BlockLayout block = BlockLayout::Interface;
  bool capture = false;
  uint32_t firstChannel = 0;
  uint32_t channels = 0;
  uint32_t bytesPerSample = 4;  // host sample: 2 or 4
  uint32_t subBlocks = 0;       // per period
  uint32_t samplesPerPeriod = 0;
  uint32_t bytesPerPeriod = 0;
  uint32_t hostBytesPerSubBlock = 0;
  uint32_t parentStride = 0;     // bytes per parent sub-block
  uint32_t channelOffset = 0;    // bytes to the stream's first channel
  uint32_t slotBytes = 0;        // one channel in one sub-block: 64 or 48
  PeriodConverter convert = nullptr;
};

// The layout from the parent's channel counts and period length (the
// parent kind says which operations to read); a period length of 0 keeps
// every figure 0.
void BuildPeriodLayout(PeriodLayout& layout, WaveParent parent, uint32_t firstChannel, uint32_t channels,
                       uint32_t bytesPerSample, bool capture);
// The same from figures given directly (tests, benchmarks, the build
// above once it has read them).
void FillPeriodLayout(PeriodLayout& layout, BlockLayout block, uint32_t inputs, uint32_t outputs,
                      uint32_t subBlocks, uint32_t firstChannel, uint32_t channels, uint32_t bytesPerSample,
                      bool capture);

// Packed 24-bit slot access: sample j (0..15) of the slot, sign-extended,
// and its store.
int32_t PackedSample(const uint8_t* slot, uint32_t j);
void StorePackedSample(uint8_t* slot, uint32_t j, int32_t sample);

}  // namespace wave
