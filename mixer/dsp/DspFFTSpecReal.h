// The set-up record of a real FFT of order n (N = 2^n real points): the
// transform's parameters and every table its transforms read. Built by
// DspFFTInitAllocReal (or DspFFTInitReal in caller memory), released by
// DspFFTFree; the transforms only read it. A record is read only by the
// transforms of the processor level that built it, since the table layouts
// differ between levels.
#pragma once

#include <cstdint>

struct DspFFTSpecReal {
  int32_t kind;          // 6 while the record is live, 0 after DspFFTFree
  int32_t order;         // n, 0..30
  int32_t scaleForward;  // 1 when the forward transform multiplies by scale
  int32_t scaleInverse;  // 1 when the inverse transform multiplies by scale
  float scale;           // 1/N, 1/sqrt(N) or 0
  int32_t hint;          // the accuracy hint given at creation; stored only
  int32_t workSize;      // bytes of work buffer a transform uses; 0 = none
  int32_t ownsMemory;    // 1 when DspFFTFree releases the block
  int32_t* bitReverse;   // bit-reversal table, right after the header
  float* twiddles;       // complex-FFT twiddles (large orders: of the innermost rows)
  float* mergeTwiddles;  // merge passes of the blocked form (levels 0 and 1)
  float* splitForward;   // post-processing of the forward real transform
  float* splitInverse;   // pre-processing of the inverse real transform
  float* columnFftTwiddles[3];  // per decomposition level, levels 0 and 1: the column transforms' passes
  float* columnTwiddles[3];     // per decomposition level: column passes' twiddles or twiddle factors
};

constexpr int32_t kDspFFTKindLive = 6;
