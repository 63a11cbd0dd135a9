// The fixed-point steps of the 4:2:2 to 32-bit conversion, one lane at a
// time: what the vector routines do eight lanes at once.
#pragma once

#include "video/codec/PixelConversion.h"

namespace pixelarithmetic {

// The signed and unsigned high halves of a 16 × 16-bit product.
inline int MulHigh(int a, int b) { return (a * b) >> 16; }
inline int UMulHigh(int a, int b) {
  return static_cast<int>((static_cast<uint32_t>(a) * static_cast<uint32_t>(b)) >> 16);
}
inline int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// '2vuy': levels in units of 1/32, half a unit added for rounding.
inline int Yuv2Luma(int y, const YuvToRgbMatrix& m) { return MulHigh((y - 16) * 128, m.yScale) + 16; }
inline int Yuv2Chroma(int c) { return (c - 128) * 256; }
inline int Yuv2Level(int v) { return Clamp(v, 0, 8160) >> 5; }

// 'v210': samples below 64 count as black; the result is halved with
// rounding at the end.
inline int V210Luma(int y) {
  int v = y * 64 - 4096;
  return UMulHigh(v < 0 ? 0 : v, 9539);
}
inline int V210Chroma(int c) { return c * 64 - 32768; }
inline int V210Level(int v) { return ((Clamp(v, 0, 8160) >> 4) + 1) >> 1; }

inline int V210LineBytes(int width) { return (width + 47) / 48 * 128; }

}  // namespace pixelarithmetic

namespace pixelarithmetic {

inline int Saturate16(int v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : v); }

// The decoder's store: levels in units of 1/16, half a unit for rounding.
inline int DecodedLuma(int y, const YuvToRgbMatrix& m) {
  return MulHigh(Saturate16(Saturate16(y + 112) * 64), m.yScale) + 8;
}
inline int DecodedChroma(int c) { return Saturate16(c * 128); }
inline int DecodedLevel(int v) { return Clamp(Saturate16(v), 0, 4080) >> 4; }

}  // namespace pixelarithmetic
