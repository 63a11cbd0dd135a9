// The Compressor's pixel converters: 32-bit pixels (blue, green, red,
// alpha; alpha ignored) into '2vuy' (rows of width x 2 bytes, Cb Y0 Cr Y1
// per pair) or 'v210' (rows of ⌈width / 48⌉ x 128 bytes). HD flag 1 is
// BT.709, 0 BT.601, any other value converts nothing. Chroma comes from
// the even pixel of each pair. The source row step is signed: a negative
// step with the last row's address puts the last client row first.
//
// Reading and writing stop at the row's width: a 'v210' row whose width
// is not a multiple of six ends with the words that carry its last pixels,
// their samples past the width 0; the rest of the row's padding is left
// alone. The vector twins convert whole steps (8 and 24 pixels) and leave
// the rest of each row to the plain row routine.
#pragma once

#include <cstdint>

void ConvertArgbTo2vuy(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width, int height);
void ConvertArgbToV210(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width, int height);
// One HD row.
void ConvertArgbToV210RowHD(const uint8_t* source, uint8_t* destination, int width);

// The twins (the entries pick the vector ones when CodecCpu::VectorUnits()).
void ConvertArgbTo2vuyScalar(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width,
                             int height);
void ConvertArgbTo2vuyVector(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width,
                             int height);
void ConvertArgbToV210Scalar(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width,
                             int height);
void ConvertArgbToV210Vector(int hd, const uint8_t* source, int32_t rowStep, uint8_t* destination, int width,
                             int height);

// The 10-bit samples of one pixel, for the tests and the row tails: Y from
// the pixel, Cb and Cr as an even pixel gives them.
struct V210Samples {
  int y;
  int cb;
  int cr;
};
V210Samples ArgbToV210Samples(int hd, const uint8_t* pixel);
