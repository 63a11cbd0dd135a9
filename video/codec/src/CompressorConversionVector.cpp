// The vector twins of the Compressor's converters: eight pixels per step,
// unsigned high multiplies for luminance and signed ones for chrominance.
#include <emmintrin.h>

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

void ConvertArgbToV210Vector(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width,
                             int height) {
  const RgbToYuvMatrix* m = MatrixOf(hd);
  if (!m || !source || !destination || width <= 0) return;
  // Whole steps of 24 pixels only: the rest of the row (16 pixels of a
  // 1280-wide one) goes to the plain routine, which stops at the width.
  const int steps = width / 24;
  const int lineBytes = (width + 47) / 48 * 128;
  for (int row = 0; row < height; ++row) {
    const uint8_t* in = source + static_cast<ptrdiff_t>(row) * rowStep;
    uint8_t* out = destination + static_cast<ptrdiff_t>(row) * lineBytes;
    for (int i = 0; i < steps; ++i) {
      alignas(16) uint16_t y[24], cb[24], cr[24];
      for (int k = 0; k < 3; ++k) {
        const Lanes l = SumsOf8(*m, in + 96 * i + 32 * k);
        const __m128i ten = _mm_set1_epi16(0x3FF);
        _mm_store_si128(reinterpret_cast<__m128i*>(y + 8 * k),
                        _mm_and_si128(_mm_srai_epi16(_mm_add_epi16(l.y, _mm_set1_epi16(1032)), 4), ten));
        _mm_store_si128(reinterpret_cast<__m128i*>(cb + 8 * k),
                        _mm_and_si128(_mm_srai_epi16(_mm_add_epi16(l.cb, _mm_set1_epi16(8200)), 4), ten));
        _mm_store_si128(reinterpret_cast<__m128i*>(cr + 8 * k),
                        _mm_and_si128(_mm_srai_epi16(_mm_add_epi16(l.cr, _mm_set1_epi16(8200)), 4), ten));
      }
      uint32_t words[16];
      for (int g = 0; g < 4; ++g) {
        const int p = 6 * g;
        words[4 * g] = cb[p] | static_cast<uint32_t>(y[p]) << 10 | static_cast<uint32_t>(cr[p]) << 20;
        words[4 * g + 1] = y[p + 1] | static_cast<uint32_t>(cb[p + 2]) << 10 | static_cast<uint32_t>(y[p + 2]) << 20;
        words[4 * g + 2] = cr[p + 2] | static_cast<uint32_t>(y[p + 3]) << 10 | static_cast<uint32_t>(cb[p + 4]) << 20;
        words[4 * g + 3] = y[p + 4] | static_cast<uint32_t>(cr[p + 4]) << 10 | static_cast<uint32_t>(y[p + 5]) << 20;
      }
      for (int k = 0; k < 4; ++k)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 * i + 16 * k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * k)));
    }
    ConvertV210RowPlain(*m, in, out, 24 * steps, width);
  }
}
