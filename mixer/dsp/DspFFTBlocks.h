// The block kernels of the large FFTs and their reordering tables, each
// forwarded to the current processor level like every other operation.
// Only DspCopyBytesChecked checks its arguments; the others trust the
// caller. Complex values are two floats; the split layout stores groups of
// four complex values as four real parts followed by four imaginary parts
// (32 bytes); strides and lengths count complex values.
#pragma once

#include <cstdint>

#include "mixer/dsp/DspTypes.h"

// -8 null pointer, -6 count <= 0; else copies the bytes and answers 0.
DspStatus DspCopyBytesChecked(const void* src, void* dst, int32_t bytes);
// rows rows of rowLength (a multiple of 8) values, row r from src + r stride,
// one after another into work (16-byte aligned).
void DspFftGatherRows(const float* src, float* work, int32_t stride, int32_t rows, int32_t rowLength);
// The way back; toInterleaved 1 converts every split group on the way.
void DspFftScatterRows(float* dst, const float* work, int32_t stride, int32_t rows, int32_t rowLength,
                       int32_t toInterleaved);
// n complex values into bit-reversed order by the swap table of log2 n bits;
// nothing for n < 4.
void DspFftBitReverseBlock(float* data, int32_t n, const int32_t* table);
// One radix-4 (radix-2) pass over groups of 4q (2h) split-layout values;
// 96 (32) bytes of twiddles per four butterflies, restarting every group.
// The inverse passes multiply by the conjugated twiddles.
void DspFftRadix4Pass(const float* src, float* dst, int32_t q, int32_t groups, const float* twiddles);
void DspFftRadix4PassInv(const float* src, float* dst, int32_t q, int32_t groups, const float* twiddles);
void DspFftRadix2Pass(const float* src, float* dst, int32_t h, int32_t groups, const float* twiddles);
void DspFftRadix2PassInv(const float* src, float* dst, int32_t h, int32_t groups, const float* twiddles);
// Radix-2 merge of the two halves of n split-layout values in place, n/4
// twiddles; toInterleaved 1 leaves interleaved pairs.
void DspFftCombineHalves(float* data, int32_t n, const float* twiddles, int32_t toInterleaved);
void DspFftCombineHalvesInv(float* data, int32_t n, const float* twiddles, int32_t toInterleaved);
// Four split rows per step times their twiddles, transposed into four
// interleaved rows of count values (direction 1 forward, else conjugates).
void DspFftTwiddleTransposePass(const float* src, float* dst, const float* twiddles, int32_t direction,
                                int32_t stride, int32_t count);
// Four rows of count values (split when fromSplit is 1) transposed into
// count rows of four interleaved values at the destination stride.
void DspFftTransposeBlock(float* dst, const float* src, int32_t stride, int32_t count, int32_t fromSplit);
// The swap table of m bits (2^(m-2) + 1 entries); answers the first address
// after it rounded up to 32 bytes. Nothing for m < 2.
int32_t* DspFftSwapTable(int32_t m, int32_t* table);
// 2^(m-2s) bit-reversed block offsets rev(k) 2^s, then the swap table of 2s
// bits.
int32_t* DspFftBlockOffsetTable(int32_t m, int32_t s, int32_t* table);
