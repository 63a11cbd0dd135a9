// Static tables of the FFT set-up, shared by every processor level.
#pragma once

#include <cstdint>

// sin(2 pi k / 1024) as floats, k = 0 .. 256: the quarter-wave sine source of
// every table of orders up to 10.
extern const float DspSineTable1024[257];

// The exponent of the first factor of the large-order decomposition, indexed
// by log2 of the complex size (0: no decomposition), and at the four-wide
// levels the exponent of the points in one gathered column block.
extern const int8_t DspFFTLargeSplitLow[31];   // levels 0 and 1
extern const int8_t DspFFTLargeSplitSse2[31];  // level 2
extern const int8_t DspFFTLargeBlockSse2[31];
extern const int8_t DspFFTLargeSplitSse3[31];  // levels 3, 4 and 5
extern const int8_t DspFFTLargeBlockSse3[31];
