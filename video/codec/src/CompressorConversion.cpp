#include "video/codec/CompressorConversion.h"

#include <cstddef>

#include "video/codec/CodecCpu.h"
#include "video/codec/PixelConversion.h"
#include "video/codec/src/CompressorRows.h"

namespace {

// floor(64 x component x multiplier / 65536), signed.
inline int Product(int component, int multiplier) { return (component * 64 * multiplier) >> 16; }

struct Sums {
  int y, cb, cr;
};
inline Sums SumsOf(const RgbToYuvMatrix& m, const uint8_t* p) {
  const int r = p[2], g = p[1], b = p[0];
  return Sums{Product(r, m.y[0]) + Product(g, m.y[1]) + Product(b, m.y[2]),
              Product(r, m.cb[0]) + Product(g, m.cb[1]) + Product(b, m.cb[2]),
              Product(r, m.cr[0]) + Product(g, m.cr[1]) + Product(b, m.cr[2])};
}

inline uint8_t Luma8(int sum) {
  const int v = (sum + 1056) >> 6;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}
inline uint8_t Chroma8(int sum) { return static_cast<uint8_t>(((sum + 8224) >> 6) & 0xFF); }
inline uint32_t Luma10(int sum) { return static_cast<uint32_t>((sum + 1032) >> 4) & 0x3FF; }
inline uint32_t Chroma10(int sum) { return static_cast<uint32_t>((sum + 8200) >> 4) & 0x3FF; }

inline void PutWord(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
}

const RgbToYuvMatrix* MatrixOf(int hd) { return hd == 1 ? &kRgbToBt709 : (hd == 0 ? &kRgbToBt601 : nullptr); }

}  // namespace

void Convert2vuyRowScalar(const RgbToYuvMatrix& m, const uint8_t* source, uint8_t* destination, int first,
                          int width) {
  for (int x = first; x < width; x += 2) {
    const Sums even = SumsOf(m, source + 4 * x);
    uint8_t* o = destination + 2 * x;
    o[0] = Chroma8(even.cb);
    o[1] = Luma8(even.y);
    if (x + 1 >= width) break;  // an odd width's last pixel has no Cr or Y1
    o[2] = Chroma8(even.cr);
    o[3] = Luma8(SumsOf(m, source + 4 * (x + 1)).y);
  }
}

void ConvertV210RowPlain(const RgbToYuvMatrix& m, const uint8_t* source, uint8_t* destination, int first,
                         int width) {
  // Six pixels to four words: Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5.
  for (int x = first; x < width; x += 6) {
    uint32_t s[12] = {};
    for (int k = 0; k < 6 && x + k < width; ++k) {
      const Sums p = SumsOf(m, source + 4 * (x + k));
      s[2 * k + 1] = Luma10(p.y);
      if (k % 2 == 0) {
        s[2 * k] = Chroma10(p.cb);
        if (x + k + 1 < width) s[2 * k + 2] = Chroma10(p.cr);
      }
    }
    const int samples = 2 * (width - x < 6 ? width - x : 6);
    uint8_t* o = destination + 16 * (x / 6);
    for (int w = 0; w < 4 && 3 * w < samples; ++w) PutWord(o + 4 * w, s[3 * w] | s[3 * w + 1] << 10 | s[3 * w + 2] << 20);
  }
}

void ConvertArgbTo2vuyScalar(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width,
                             int height) {
  const RgbToYuvMatrix* m = MatrixOf(hd);
  if (!m || !source || !destination || width <= 0) return;
  for (int row = 0; row < height; ++row)
    Convert2vuyRowScalar(*m, source + static_cast<ptrdiff_t>(row) * rowStep,
                         destination + static_cast<ptrdiff_t>(row) * width * 2, 0, width);
}

void ConvertArgbToV210Scalar(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width,
                             int height) {
  const RgbToYuvMatrix* m = MatrixOf(hd);
  if (!m || !source || !destination || width <= 0) return;
  const int lineBytes = (width + 47) / 48 * 128;
  for (int row = 0; row < height; ++row)
    ConvertV210RowPlain(*m, source + static_cast<ptrdiff_t>(row) * rowStep,
                        destination + static_cast<ptrdiff_t>(row) * lineBytes, 0, width);
}

void ConvertArgbToV210RowHD(const uint8_t* source, uint8_t* destination, int width) {
  if (!source || !destination || width <= 0) return;
  if (CodecCpu::VectorUnits())
    ConvertArgbToV210Vector(1, source, 0, destination, width, 1);
  else
    ConvertV210RowPlain(kRgbToBt709, source, destination, 0, width);
}

void ConvertArgbTo2vuy(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width,
                       int height) {
  (CodecCpu::VectorUnits() ? ConvertArgbTo2vuyVector : ConvertArgbTo2vuyScalar)(hd, source, rowStep, destination,
                                                                                width, height);
}

void ConvertArgbToV210(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width,
                       int height) {
  (CodecCpu::VectorUnits() ? ConvertArgbToV210Vector : ConvertArgbToV210Scalar)(hd, source, rowStep, destination,
                                                                                width, height);
}

V210Samples ArgbToV210Samples(int hd, const uint8_t* pixel) {
  const Sums s = SumsOf(hd ? kRgbToBt709 : kRgbToBt601, pixel);
  return V210Samples{static_cast<int>(Luma10(s.y)), static_cast<int>(Chroma10(s.cb)),
                     static_cast<int>(Chroma10(s.cr))};
}
