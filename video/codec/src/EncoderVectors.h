// The encoders' sample and coefficient work eight 16-bit lanes at a time
// (SSE2, which every x86-64 processor has): unpacking '2vuy' rows into
// block rows, weighting a block's scan-ordered coefficients, and the
// counts of weighted magnitudes below a limit. Each gives exactly what
// the one-lane arithmetic it replaces gives.
#pragma once

#include <cstdint>

#include <emmintrin.h>

namespace encodervectors {

// Eight '2vuy' pixels (16 bytes): their luma as one block row, less 128.
inline void LumaRow(const uint8_t* pixels, int16_t* row) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm_sub_epi16(_mm_srli_epi16(v, 8), _mm_set1_epi16(128)));
}

// Sixteen '2vuy' pixels (32 bytes): the Cr and the Cb of their eight
// pairs as one block row each, less 128.
inline void ChromaRows(const uint8_t* pixels, int16_t* cr, int16_t* cb) {
  const __m128i low = _mm_set1_epi16(0xFF);
  const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)), low);
  const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16)), low);
  // As 32-bit lanes each pair is Cb in the low and Cr in the high half.
  const __m128i half = _mm_set1_epi32(0xFFFF);
  const __m128i cbs = _mm_packs_epi32(_mm_and_si128(a, half), _mm_and_si128(b, half));
  const __m128i crs = _mm_packs_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
  const __m128i bias = _mm_set1_epi16(128);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cr), _mm_sub_epi16(crs, bias));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cb), _mm_sub_epi16(cbs, bias));
}

// The HD weighting of one block's 64 scan-ordered coefficients:
// weighted = ((2^kShift × |c|) × W) >> 16 in 32-bit unsigned arithmetic
// (which is what the one-lane form computes, wrap-around included), the
// sign mask (bit i for a negative coefficient i, position 0 left out) and
// the largest weighted magnitude.
inline void WeighHD(const int16_t* scan, const uint16_t* weights, int kShift, uint16_t* weighted, uint64_t* signs,
                    int* largest) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  __m128i top = flip;  // the largest, offset by 0x8000 for the signed compare
  uint64_t mask = 0;
  const __m128i up = _mm_cvtsi32_si128(kShift), down = _mm_cvtsi32_si128(16 - kShift);
  for (int s = 0; s < 64; s += 16) {
    __m128i c[2], negative[2];
    for (int h = 0; h < 2; ++h) {
      c[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan + s + 8 * h));
      negative[h] = _mm_cmplt_epi16(c[h], zero);
      // |c| as unsigned 16-bit (|-32768| is 32768).
      const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(c[h], negative[h]), negative[h]);
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + s + 8 * h));
      const __m128i lo = _mm_mullo_epi16(magnitude, w);
      const __m128i hi = _mm_mulhi_epu16(magnitude, w);
      // Bits 16-31 of (hi:lo) << kShift.
      const __m128i result = _mm_or_si128(_mm_sll_epi16(hi, up), _mm_srl_epi16(lo, down));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(weighted + s + 8 * h), result);
      top = _mm_max_epi16(top, _mm_xor_si128(result, flip));
    }
    mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(negative[0], negative[1]))))
            << s;
  }
  *signs = mask & ~uint64_t{1};
  top = _mm_max_epi16(top, _mm_srli_si128(top, 8));
  top = _mm_max_epi16(top, _mm_srli_si128(top, 4));
  top = _mm_max_epi16(top, _mm_srli_si128(top, 2));
  *largest = (_mm_cvtsi128_si32(top) & 0xFFFF) ^ 0x8000;
}

// The SD weighting of one block's 64 scan-ordered coefficients:
// weighted = ((|c| × W) >> 16 + 1) >> 1, the sign mask (position 0 left
// out) and a mask of the positions whose weighted magnitude is above 0.
inline void WeighSD(const int16_t* scan, const uint16_t* weights, uint16_t* weighted, uint64_t* signs,
                    uint64_t* coded) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t negatives = 0, nonzero = 0;
  for (int s = 0; s < 64; s += 16) {
    __m128i negative[2], result[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(scan + s + 8 * h));
      negative[h] = _mm_cmplt_epi16(c, zero);
      const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(c, negative[h]), negative[h]);
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + s + 8 * h));
      // (high half + 1) >> 1 is the rounding average with zero.
      result[h] = _mm_avg_epu16(_mm_mulhi_epu16(magnitude, w), zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(weighted + s + 8 * h), result[h]);
    }
    negatives |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(negative[0], negative[1]))))
                 << s;
    const __m128i empty = _mm_packs_epi16(_mm_cmpeq_epi16(result[0], zero), _mm_cmpeq_epi16(result[1], zero));
    nonzero |= static_cast<uint64_t>(static_cast<uint32_t>(~_mm_movemask_epi8(empty) & 0xFFFF)) << s;
  }
  *signs = negatives & ~uint64_t{1};
  *coded = nonzero & ~uint64_t{1};
}

// Bit s set for each of the first `n` magnitudes (n a multiple of 8, at
// most 64) that is at least t (t >= 1).
inline uint64_t AtLeast(const uint16_t* magnitudes, int n, int t) {
  const __m128i edge = _mm_set1_epi16(static_cast<int16_t>(t - 1));
  const __m128i zero = _mm_setzero_si128();
  uint64_t mask = 0;
  for (int s = 0; s < n; s += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(magnitudes + s));
    const __m128i below = _mm_cmpeq_epi16(_mm_subs_epu16(v, edge), zero);
    const uint32_t bits = ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(below, below))) & 0xFF;
    mask |= static_cast<uint64_t>(bits) << s;
  }
  return mask;
}

// Adds to counts[c] the number of the `n` magnitudes (n a multiple of 8)
// below limits[c], for the five limits (each 1 ... 128).
inline void CountBelow(const uint16_t* magnitudes, int n, const int* limits, unsigned* counts) {
  __m128i below[5];
  __m128i edge[5];
  for (int c = 0; c < 5; ++c) {
    below[c] = _mm_setzero_si128();
    edge[c] = _mm_set1_epi16(static_cast<int16_t>(limits[c] - 1));
  }
  const __m128i zero = _mm_setzero_si128();
  for (int s = 0; s < n; s += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(magnitudes + s));
    // v < limit exactly when v - (limit - 1), saturated at 0, is 0.
    for (int c = 0; c < 5; ++c) below[c] = _mm_sub_epi16(below[c], _mm_cmpeq_epi16(_mm_subs_epu16(v, edge[c]), zero));
  }
  for (int c = 0; c < 5; ++c) {
    const __m128i sums = _mm_madd_epi16(below[c], _mm_set1_epi16(1));
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    counts[c] += static_cast<unsigned>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
  }
}

}  // namespace encodervectors
