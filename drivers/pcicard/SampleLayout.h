// The card's audio ring formats: 16 samples of one slot packed as 24-bit
// values in 12 words, and the converters between the DSP's two slots per
// channel of double-rate DMA mode and the clients' one slot at the full
// rate. Offsets and strides are in 32-bit words.
#pragma once

#include <cstdint>

namespace sl {

// Byte offsets (low, middle, high) of sample k (0..15) in its 48-byte run.
void PackedSampleBytes(int k, int out[3]);
int32_t ReadPackedSample(const uint8_t* run, int k);
void WritePackedSample(uint8_t* run, int k, int32_t sample);

// DSP to client: from slot A at `source` and slot B at source +
// secondSlotOffset, runs of 16 samples each, the first client run gets A0,
// B0 ... A7, B7 and the run at destination + secondRunOffset A8, B8 ...
// A15, B15; then the source moves by sourceStride and the destination by
// 2 x secondRunOffset.
void MergeSplitPair(uint32_t* destination, const uint32_t* source, uint32_t secondRunOffset, uint32_t sourceStride,
                    uint32_t secondSlotOffset, uint32_t runCount);
// Client to DSP: the exact inverse.
void SplitMergedPair(uint32_t* destination, const uint32_t* source, uint32_t destinationStride,
                     uint32_t secondSlotOffset, uint32_t secondRunOffset, uint32_t runCount);

}  // namespace sl
