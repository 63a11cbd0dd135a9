// The plain pixel-format routines, the matrices and the entries that pick
// the vector routines when the processor has them. The plain routines do
// exactly the vector routines' fixed-point steps, lane by lane, so the two
// give the same bytes.
#include <cstring>

#include "video/codec/CodecCpu.h"
#include "video/codec/DVFormats.h"
#include "video/codec/PixelConversion.h"
#include "video/codec/src/PixelArithmetic.h"

const YuvToRgbMatrix kBt601ToRgb = {19077, 13075, -3208, -6659, 16525};
const YuvToRgbMatrix kBt709ToRgb = {19077, 14686, -1746, -4365, 17305};

const RgbToYuvMatrix kRgbToBt601 = {{16829, 33039, 6416}, {-9713, -19069, 28784}, {28784, -24102, -4680}};
const RgbToYuvMatrix kRgbToBt709 = {{11966, 40254, 4064}, {-6595, -22188, 28784}, {28784, -26144, -2638}};

using namespace pixelarithmetic;

namespace {

void StoreArgb(uint8_t* out, int r, int g, int b) {
  out[0] = static_cast<uint8_t>(b);
  out[1] = static_cast<uint8_t>(g);
  out[2] = static_cast<uint8_t>(r);
  out[3] = 255;
}

uint32_t Word(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace

void ConvertYuv2RowScalar(const YuvToRgbMatrix& m, const uint8_t* source, uint8_t* destination, int first,
                          int width) {
  for (int x = first; x < width; ++x) {
    const uint8_t* pair = source + 4 * (x / 2);
    const int y = Yuv2Luma(pair[1 + 2 * (x & 1)], m);
    const int cb = Yuv2Chroma(pair[0]);
    // An odd width's row ends after the last pair's Cb and Y: its Cr is the
    // pair's before.
    int crAt = 4 * (x / 2) + 2;
    if (crAt >= 2 * width) crAt -= 4;
    const int cr = Yuv2Chroma(crAt >= 0 ? source[crAt] : 128);
    StoreArgb(destination + 4 * x, Yuv2Level(y + MulHigh(cr, m.crToR)),
              Yuv2Level(y + MulHigh(cb, m.cbToG) + MulHigh(cr, m.crToG)), Yuv2Level(y + MulHigh(cb, m.cbToB)));
  }
}

void ConvertV210RowScalar(const YuvToRgbMatrix& m, const uint8_t* source, uint8_t* destination, int first,
                          int width) {
  for (int x = first; x < width; ++x) {
    // Six pixels per 16 bytes: Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5.
    const uint8_t* group = source + 16 * (x / 6);
    int samples[12];
    for (int w = 0; w < 4; ++w) {
      uint32_t word = Word(group + 4 * w);
      samples[3 * w] = static_cast<int>(word & 0x3FF);
      samples[3 * w + 1] = static_cast<int>((word >> 10) & 0x3FF);
      samples[3 * w + 2] = static_cast<int>((word >> 20) & 0x3FF);
    }
    static constexpr int kLuma[6] = {1, 3, 5, 7, 9, 11};
    const int p = x % 6;
    const int pair = p / 2;
    const int y = V210Luma(samples[kLuma[p]]);
    const int cb = V210Chroma(samples[4 * pair]);
    const int cr = V210Chroma(samples[4 * pair + 2]);
    StoreArgb(destination + 4 * x, V210Level(y + MulHigh(cr, m.crToR)),
              V210Level(y + MulHigh(cb, m.cbToG) + MulHigh(cr, m.crToG)), V210Level(y + MulHigh(cb, m.cbToB)));
  }
}

void PackV210RowScalar(const uint16_t* luma, const uint16_t* chroma, uint8_t* destination, int first, int width) {
  if (width <= 0) return;
  const int end = (width + 23) / 24 * 24;
  const int lastPair = (width - 1) / 2;
  // Sample order of a group of six pixels, by pixel: chroma, luma pairs.
  for (int group = first / 6; group < end / 6; ++group) {
    uint32_t samples[12];
    for (int i = 0; i < 6; ++i) {
      int x = 6 * group + i;
      int pair = x / 2 < lastPair ? x / 2 : lastPair;
      // An odd width's last pair has its Cb only: its Cr is the pair's before.
      int c = 2 * pair + (x & 1);
      if (c >= width) c -= 2;
      samples[2 * i] = chroma[c < 0 ? 0 : c];
      samples[2 * i + 1] = luma[x < width ? x : width - 1];
    }
    for (int w = 0; w < 4; ++w) {
      uint32_t word = (samples[3 * w] & 0x3FF) | (samples[3 * w + 1] & 0x3FF) << 10 |
                      (samples[3 * w + 2] & 0x3FF) << 20;
      std::memcpy(destination + 16 * group + 4 * w, &word, 4);
    }
  }
}

void ConvertYuv2ToArgbScalar(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width,
                             int rows, int singleField) {
  if (!source || !destination || width <= 0) return;
  const YuvToRgbMatrix& m = hd ? kBt709ToRgb : kBt601ToRgb;
  const ptrdiff_t step = static_cast<ptrdiff_t>(width) * 2 * (singleField ? 2 : 1);
  for (int row = 0; row < rows; ++row)
    ConvertYuv2RowScalar(m, source + row * step, destination + static_cast<ptrdiff_t>(row) * pitch, 0, width);
}

void ConvertV210ToArgbScalar(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width,
                             int rows, int singleField) {
  if (!source || !destination || width <= 0) return;
  const YuvToRgbMatrix& m = hd ? kBt709ToRgb : kBt601ToRgb;
  const ptrdiff_t step = static_cast<ptrdiff_t>(V210LineBytes(width)) * (singleField ? 2 : 1);
  for (int row = 0; row < rows; ++row)
    ConvertV210RowScalar(m, source + row * step, destination + static_cast<ptrdiff_t>(row) * pitch, 0, width);
}

void PackV210Scalar(const uint16_t* source, int32_t sourcePitch, uint8_t* destination, int32_t pitch, int width,
                    int lines) {
  if (!source || !destination || width <= 0) return;
  for (int line = 0; line < lines; ++line) {
    const uint16_t* luma = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(source) +
                                                             static_cast<ptrdiff_t>(line) * sourcePitch);
    PackV210RowScalar(luma, luma + width, destination + static_cast<ptrdiff_t>(line) * pitch, 0, width);
  }
}

void UnpackArgbMacroblockScalar(const uint8_t* source, int32_t pitch, int16_t (*blocks)[64], int h,
                                const uint8_t* const* prefetch) {
  for (int row = 0; row < 8; ++row) {
    if (prefetch) {
      __builtin_prefetch(prefetch[row], 0, 0);
      __builtin_prefetch(prefetch[row] + 48, 0, 0);
    }
    const uint8_t* line = source + static_cast<ptrdiff_t>(row) * pitch;
    for (int x = 0; x < 16; ++x) {
      const int b = line[4 * x] << 6;
      const int g = line[4 * x + 1] << 6;
      const int r = line[4 * x + 2] << 6;
      const int y = (UMulHigh(r, 11966) + UMulHigh(g, 40254) + UMulHigh(b, 4064) - 7136) >> 6;
      blocks[2 * h + x / 8][8 * row + x % 8] = static_cast<int16_t>(y);
      if (x & 1) continue;
      const int cr = (UMulHigh(r, 28784) - UMulHigh(g, 26145) - UMulHigh(b, 2639) + 32) >> 6;
      const int cb = (UMulHigh(b, 28784) - UMulHigh(g, 22189) - UMulHigh(r, 6596) + 32) >> 6;
      blocks[4 + h][8 * row + x / 2] = static_cast<int16_t>(cr);
      blocks[6 + h][8 * row + x / 2] = static_cast<int16_t>(cb);
    }
  }
}

void Gather88ScanScalar(const int16_t* block, int16_t* out) {
  for (int i = 0; i < 64; ++i) out[i] = block[kScan88[i]];
}

void Gather248ScanScalar(const int16_t* block, uint32_t* out) {
  for (int i = 0; i < 32; ++i)
    out[i] = static_cast<uint32_t>(static_cast<uint16_t>(block[kScan248[2 * i + 1]])) << 16 |
             static_cast<uint16_t>(block[kScan248[2 * i]]);
}

void ConvertYuv2ToArgb(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width, int rows,
                       int singleField) {
  (CodecCpu::VectorUnits() ? ConvertYuv2ToArgbVector : ConvertYuv2ToArgbScalar)(hd, source, destination, pitch,
                                                                               width, rows, singleField);
}

void ConvertV210ToArgb(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width, int rows,
                       int singleField) {
  (CodecCpu::VectorUnits() ? ConvertV210ToArgbVector : ConvertV210ToArgbScalar)(hd, source, destination, pitch,
                                                                               width, rows, singleField);
}

void PackV210(const uint16_t* source, int32_t sourcePitch, uint8_t* destination, int32_t pitch, int width,
              int lines) {
  (CodecCpu::VectorUnits() ? PackV210Vector : PackV210Scalar)(source, sourcePitch, destination, pitch, width, lines);
}

void UnpackArgbMacroblock(const uint8_t* source, int32_t pitch, int16_t (*blocks)[64], int h,
                          const uint8_t* const* prefetch) {
  (CodecCpu::VectorUnits() ? UnpackArgbMacroblockVector : UnpackArgbMacroblockScalar)(source, pitch, blocks, h,
                                                                                     prefetch);
}

void Gather88Scan(const int16_t* block, int16_t* out) {
  (CodecCpu::VectorUnits() ? Gather88ScanVector : Gather88ScanScalar)(block, out);
}

void Gather248Scan(const int16_t* block, uint32_t* out) {
  (CodecCpu::VectorUnits() ? Gather248ScanVector : Gather248ScanScalar)(block, out);
}

void StoreDecodedArgbScalar(int hd, const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* destination,
                            int count) {
  const YuvToRgbMatrix& m = hd ? kBt709ToRgb : kBt601ToRgb;
  for (int i = 0; i < count; ++i) {
    const int l = DecodedLuma(y[i], m);
    const int b = DecodedChroma(cb[i]);
    const int r = DecodedChroma(cr[i]);
    StoreArgb(destination + 4 * i, DecodedLevel(l + MulHigh(r, m.crToR)),
              DecodedLevel(Saturate16(l + MulHigh(b, m.cbToG)) + MulHigh(r, m.crToG)),
              DecodedLevel(l + MulHigh(b, m.cbToB)));
  }
}

void StoreDecodedArgb(int hd, const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* destination,
                      int count) {
  (CodecCpu::VectorUnits() ? StoreDecodedArgbVector : StoreDecodedArgbScalar)(hd, y, cb, cr, destination, count);
}
