// The vector twins of the Compressor's converters: eight pixels per step,
// unsigned high multiplies for luminance and signed ones for chrominance.
#include <emmintrin.h>
#include <tmmintrin.h>

#include <cstddef>

#include "video/codec/CompressorConversion.h"
#include "video/codec/PixelConversion.h"
#include "video/codec/src/CompressorRows.h"


namespace {

struct Lanes {
  __m128i y, cb, cr;  // sums (16-bit)
};

// Eight pixels: each component times 64 in 16-bit lanes, times the
// multipliers, high halves summed.
inline Lanes SumsOf8(const RgbToYuvMatrix& m, const uint8_t* p) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i mask = _mm_set1_epi32(0xFF);
  auto channel = [&](int shift) {
    const __m128i lo = _mm_and_si128(_mm_srli_epi32(a, shift), mask);
    const __m128i hi = _mm_and_si128(_mm_srli_epi32(b, shift), mask);
    return _mm_slli_epi16(_mm_packs_epi32(lo, hi), 6);
  };
  const __m128i blue = channel(0), green = channel(8), red = channel(16);
  auto u = [](__m128i v, int k) { return _mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<int16_t>(k))); };
  auto s = [](__m128i v, int k) { return _mm_mulhi_epi16(v, _mm_set1_epi16(static_cast<int16_t>(k))); };
  Lanes l;
  l.y = _mm_add_epi16(_mm_add_epi16(u(red, m.y[0]), u(green, m.y[1])), u(blue, m.y[2]));
  l.cb = _mm_add_epi16(_mm_add_epi16(s(red, m.cb[0]), s(green, m.cb[1])), s(blue, m.cb[2]));
  l.cr = _mm_add_epi16(_mm_add_epi16(s(red, m.cr[0]), s(green, m.cr[1])), s(blue, m.cr[2]));
  return l;
}

const RgbToYuvMatrix* MatrixOf(int hd) { return hd == 1 ? &kRgbToBt709 : (hd == 0 ? &kRgbToBt601 : nullptr); }

}  // namespace

void ConvertArgbTo2vuyVector(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width,
                             int height) {
  const RgbToYuvMatrix* m = MatrixOf(hd);
  if (!m || !source || !destination || width <= 0) return;
  const int steps = width / 8;
  const __m128i evenLanes = _mm_set1_epi32(0xFFFF);
  for (int row = 0; row < height; ++row) {
    const uint8_t* in = source + static_cast<ptrdiff_t>(row) * rowStep;
    uint8_t* out = destination + static_cast<ptrdiff_t>(row) * width * 2;
    for (int i = 0; i < steps; ++i) {
      const Lanes l = SumsOf8(*m, in + 32 * i);
      const __m128i y = _mm_srai_epi16(_mm_add_epi16(l.y, _mm_set1_epi16(1056)), 6);
      const __m128i cb = _mm_srai_epi16(_mm_add_epi16(l.cb, _mm_set1_epi16(8224)), 6);
      const __m128i cr = _mm_srai_epi16(_mm_add_epi16(l.cr, _mm_set1_epi16(8224)), 6);
      // Cb and Cr of the even pixels, side by side: Cb0 Cr0 Cb2 Cr2 ...
      const __m128i chroma = _mm_or_si128(_mm_and_si128(cb, evenLanes), _mm_slli_epi32(cr, 16));
      const __m128i c8 = _mm_packus_epi16(_mm_and_si128(chroma, _mm_set1_epi16(0xFF)), _mm_setzero_si128());
      const __m128i y8 = _mm_packus_epi16(y, _mm_setzero_si128());
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), _mm_unpacklo_epi8(c8, y8));
    }
    Convert2vuyRowScalar(*m, in, out, 8 * steps, width);
  }
}

namespace {

// Four 'v210' words from twelve 16-bit samples of the 4:2:2 stream (Cb Y
// Cr Y ...): the first eight in `low`, the rest in the low half of
// `high`. Word k is samples 3k, 3k + 1 and 3k + 2 at bits 0, 10 and 20.
inline __m128i PackWords(__m128i low, __m128i high) {
  // The first two samples of each word side by side (16-bit pairs), and
  // the third alone in a 32-bit lane.
  const __m128i pairsLow = _mm_setr_epi8(0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15, -128, -128, -128, -128);
  const __m128i pairsHigh = _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 2,
                                          3, 4, 5);
  const __m128i thirdLow = _mm_setr_epi8(4, 5, -128, -128, 10, 11, -128, -128, -128, -128, -128, -128, -128, -128,
                                         -128, -128);
  const __m128i thirdHigh = _mm_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, 0, 1, -128, -128, 6, 7,
                                          -128, -128);
  const __m128i pairs = _mm_or_si128(_mm_shuffle_epi8(low, pairsLow), _mm_shuffle_epi8(high, pairsHigh));
  const __m128i third = _mm_or_si128(_mm_shuffle_epi8(low, thirdLow), _mm_shuffle_epi8(high, thirdHigh));
  // first + second x 1024, then the third at bit 20.
  const __m128i firstTwo = _mm_madd_epi16(pairs, _mm_set1_epi32(1024 << 16 | 1));
  return _mm_or_si128(firstTwo, _mm_slli_epi32(third, 20));
}

// Each 8-bit component of eight pixels (two registers of four) times 64
// in 16-bit lanes.
struct Channels {
  __m128i blue, green, red;
};
inline Channels ChannelsOf(__m128i a, __m128i b) {
  const __m128i mask = _mm_set1_epi32(0xFF);
  auto channel = [&](int shift) {
    const __m128i lo = _mm_and_si128(_mm_srli_epi32(a, shift), mask);
    const __m128i hi = _mm_and_si128(_mm_srli_epi32(b, shift), mask);
    return _mm_slli_epi16(_mm_packs_epi32(lo, hi), 6);
  };
  return {channel(0), channel(8), channel(16)};
}

// The 10-bit samples of the sums, as the plain routine rounds them.
inline __m128i Luma10Of(const RgbToYuvMatrix& m, const Channels& c) {
  auto u = [](__m128i v, int k) { return _mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<int16_t>(k))); };
  const __m128i y = _mm_add_epi16(_mm_add_epi16(u(c.red, m.y[0]), u(c.green, m.y[1])), u(c.blue, m.y[2]));
  return _mm_and_si128(_mm_srai_epi16(_mm_add_epi16(y, _mm_set1_epi16(1032)), 4), _mm_set1_epi16(0x3FF));
}
inline __m128i Chroma10Of(const Channels& c, const int32_t (&k)[3]) {
  auto s = [](__m128i v, int f) { return _mm_mulhi_epi16(v, _mm_set1_epi16(static_cast<int16_t>(f))); };
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(s(c.red, k[0]), s(c.green, k[1])), s(c.blue, k[2]));
  return _mm_and_si128(_mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(8200)), 4), _mm_set1_epi16(0x3FF));
}

}  // namespace

void ConvertArgbToV210Vector(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width,
                             int height) {
  const RgbToYuvMatrix* m = MatrixOf(hd);
  if (!m || !source || !destination || width <= 0) return;
  // Whole groups of 48 pixels (128 bytes of words) only: the rest of the
  // row (32 pixels of a 1280-wide one) goes to the plain routine, which
  // stops at the width.
  const int steps = width / 48;
  const int lineBytes = (width + 47) / 48 * 128;
  for (int row = 0; row < height; ++row) {
    const uint8_t* in = source + static_cast<ptrdiff_t>(row) * rowStep;
    uint8_t* out = destination + static_cast<ptrdiff_t>(row) * lineBytes;
    for (int i = 0; i < steps; ++i) {
      const uint8_t* p = in + 192 * i;
      __m128i pixels[12];
      for (int j = 0; j < 12; ++j) pixels[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
      // The 96 samples of 48 pixels in stream order (Cb Y Cr Y ...), eight
      // to a register: the chroma is the even pixels'.
      __m128i stream[12];
      for (int c = 0; c < 3; ++c) {
        const auto even = [&](int j) {
          return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(pixels[j]), _mm_castsi128_ps(pixels[j + 1]),
                                                 _MM_SHUFFLE(2, 0, 2, 0)));
        };
        const Channels evenPixels = ChannelsOf(even(4 * c), even(4 * c + 2));
        const __m128i cb = Chroma10Of(evenPixels, m->cb), cr = Chroma10Of(evenPixels, m->cr);
        const __m128i pairs[2] = {_mm_unpacklo_epi16(cb, cr), _mm_unpackhi_epi16(cb, cr)};
        for (int h = 0; h < 2; ++h) {
          const int k = 2 * c + h;
          const __m128i y = Luma10Of(*m, ChannelsOf(pixels[2 * k], pixels[2 * k + 1]));
          stream[2 * k] = _mm_unpacklo_epi16(pairs[h], y);
          stream[2 * k + 1] = _mm_unpackhi_epi16(pairs[h], y);
        }
      }
      // Words of three samples, four to a store: each three registers
      // (24 samples) make eight words.
      uint8_t* words = out + 128 * i;
      for (int b = 0; b < 4; ++b) {
        const __m128i* s = stream + 3 * b;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 32 * b), PackWords(s[0], s[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + 32 * b + 16),
                         PackWords(_mm_alignr_epi8(s[2], s[1], 8), _mm_srli_si128(s[2], 8)));
      }
    }
    ConvertV210RowPlain(*m, in, out, 48 * steps, width);
  }
}
