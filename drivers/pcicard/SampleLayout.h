// The card's audio ring formats: 16 samples of one slot packed as 24-bit
// values in 12 words, the converters between the DSP's two slots per
// channel of double-rate DMA mode and the clients' one slot at the full
// rate, and the host-side gain stage that dims output slots. Offsets and
// strides are in 32-bit words.
#pragma once

#include <cstdint>

namespace sl {

// Byte offsets (low, middle, high) of sample k (0..15) in its 48-byte run.
void PackedSampleBytes(int k, int out[3]);
int32_t ReadPackedSample(const uint8_t* run, int k);
void WritePackedSample(uint8_t* run, int k, int32_t sample);

// A run of 16 packed samples (12 words) to 16 samples in the low 24 bits
// (sign-extended) and back; the pack keeps the low 24 bits of each.
void UnpackRun(const uint32_t* run, int32_t samples[16]);
void PackRun(const int32_t samples[16], uint32_t* run);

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

// One packed run scaled by gain / 256: each sample times the gain, shifted
// right by 8, its low 24 bits stored back.
void ScalePackedRun(uint32_t* run, uint32_t gain);
// The gain stage over a region of `groups` frame groups of `groupWords`
// words: in each group, after slot 0, output slot j (of `outputSlots`
// slots of 12 words) is scaled by gains[j] unless that is 256 (unity).
void ScaleOutputSlots(uint32_t* region, uint32_t groups, uint32_t groupWords, uint32_t outputSlots,
                      const uint32_t* gains);

}  // namespace sl
