// Pixel-format conversion: 8-bit 4:2:2 '2vuy' (Cb Y0 Cr Y1 per pixel pair)
// and 10-bit 4:2:2 'v210' (16 bytes per six pixels, ⌈width / 48⌉ × 128
// bytes per line) to 32-bit pixels (memory order blue, green, red, alpha
// 255), the decoder's 'v210' packing, and the encoder's macroblock
// unpacking and coefficient reordering.
//
// The HD flag (nonzero) selects the BT.709 matrix, else BT.601; the
// callers choose BT.709 for pictures of 720 lines or more. Pitches are
// signed (bottom-up pictures step backwards).
//
// Every routine has a plain twin (...Scalar) and a vector one (...Vector,
// SSE2 and SSSE3, whole steps of 8, 12 or 24 pixels with a plain tail); the
// unsuffixed entry picks the vector one when CodecCpu::VectorUnits(). Both
// give the same bytes. No routine writes a pixel past the width of a row.
#pragma once

#include <cstddef>
#include <cstdint>

// The HD flag of a picture: BT.709 for 720 lines or more.
inline int HDFlagForHeight(int height) { return height >= 720 ? 1 : 0; }

// '2vuy' to 32-bit pixels: `rows` rows of `width` pixels; the source
// advances width × 2 bytes per row (width × 4, every second line, when
// singleField is nonzero), the destination by `pitch`.
void ConvertYuv2ToArgb(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width, int rows,
                       int singleField);
// 'v210' to 32-bit pixels; source lines are ⌈width / 48⌉ × 128 bytes
// (doubled in single-field mode). Samples below 64 are black.
void ConvertV210ToArgb(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width, int rows,
                       int singleField);

// Planar lines to 'v210': each source line is `width` 16-bit luminance
// samples followed by `width` 16-bit chrominance samples (Cb, Cr
// alternating), lines `sourcePitch` bytes apart. Each output line, `pitch`
// bytes apart, is written up to the next multiple of 24 pixels; the
// pixels past the width repeat the last pixel. The rest of the line's
// padding is left alone. Sample values go into their 10-bit fields as
// they are (the low 10 bits).
void PackV210(const uint16_t* source, int32_t sourcePitch, uint8_t* destination, int32_t pitch, int width,
              int lines);

// One half (h = 0 upper, 1 lower) of a 16 × 16 HD macroblock: 8 rows of 16
// 32-bit pixels, `pitch` bytes apart, to BT.709 samples: luminance Y' - 128
// of pixels 0-7 in block 2h and 8-15 in block 2h + 1, one row per source
// row; Cr and Cb of the even pixels, centred on zero, in blocks 4 + h and
// 6 + h. `prefetch` (eight row addresses, or null) names what to fetch
// ahead while each row is converted.
void UnpackArgbMacroblock(const uint8_t* source, int32_t pitch, int16_t (*blocks)[64], int h,
                          const uint8_t* const* prefetch);

// The 64 coefficients of a block in 8-8 zig-zag order: out[i] = block[kScan88[i]].
void Gather88Scan(const int16_t* block, int16_t* out);
// 32 words in 2-4-8 order: word i = block[kScan248[2i + 1]] << 16 | block[kScan248[2i]].
void Gather248Scan(const int16_t* block, uint32_t* out);

// The twins.
void ConvertYuv2ToArgbScalar(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width,
                             int rows, int singleField);
void ConvertYuv2ToArgbVector(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width,
                             int rows, int singleField);
void ConvertV210ToArgbScalar(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width,
                             int rows, int singleField);
void ConvertV210ToArgbVector(int hd, const uint8_t* source, uint8_t* destination, int32_t pitch, int width,
                             int rows, int singleField);
void PackV210Scalar(const uint16_t* source, int32_t sourcePitch, uint8_t* destination, int32_t pitch, int width,
                    int lines);
void PackV210Vector(const uint16_t* source, int32_t sourcePitch, uint8_t* destination, int32_t pitch, int width,
                    int lines);
void UnpackArgbMacroblockScalar(const uint8_t* source, int32_t pitch, int16_t (*blocks)[64], int h,
                                const uint8_t* const* prefetch);
void UnpackArgbMacroblockVector(const uint8_t* source, int32_t pitch, int16_t (*blocks)[64], int h,
                                const uint8_t* const* prefetch);
void Gather88ScanScalar(const int16_t* block, int16_t* out);
void Gather88ScanVector(const int16_t* block, int16_t* out);
void Gather248ScanScalar(const int16_t* block, uint32_t* out);
void Gather248ScanVector(const int16_t* block, uint32_t* out);

// The colour matrices, signed 16-bit: 4:2:2 to RGB with 13 fractional
// bits (Y scale 1.164 with 14), and RGB to 4:2:2 with 16 (for 8-bit video
// range, offsets 16 and 128).
struct YuvToRgbMatrix {
  int16_t yScale;  // 19077
  int16_t crToR;
  int16_t cbToG;
  int16_t crToG;
  int16_t cbToB;
};
extern const YuvToRgbMatrix kBt601ToRgb;
extern const YuvToRgbMatrix kBt709ToRgb;

struct RgbToYuvMatrix {
  int32_t y[3];   // R, G, B
  int32_t cb[3];
  int32_t cr[3];
};
extern const RgbToYuvMatrix kRgbToBt601;
extern const RgbToYuvMatrix kRgbToBt709;

// The row tails: the plain conversion of pixels [first, width) of one row,
// which the vector routines use for what their whole steps leave.
void ConvertYuv2RowScalar(const YuvToRgbMatrix& m, const uint8_t* source, uint8_t* destination, int first,
                          int width);
void ConvertV210RowScalar(const YuvToRgbMatrix& m, const uint8_t* source, uint8_t* destination, int first,
                          int width);
void PackV210RowScalar(const uint16_t* luma, const uint16_t* chroma, uint8_t* destination, int first, int width);

// The colour stage of the DV decoder's stores. Inputs are inverse-transform
// results in 8-bit units: luminance minus 128 (y) and chrominance minus 128
// (cb, cr), one chrominance value per pixel (the store repeats a sample
// over the pixels it covers). `count` pixels of 32-bit output; BT.709 when
// hd is nonzero (the HD types), else BT.601.
void StoreDecodedArgb(int hd, const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* destination,
                      int count);
void StoreDecodedArgbScalar(int hd, const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* destination,
                            int count);
void StoreDecodedArgbVector(int hd, const int16_t* y, const int16_t* cb, const int16_t* cr, uint8_t* destination,
                            int count);
// The decoder's stores of whole macroblock lines in the vector units (the
// callers check CodecCpu::VectorUnits()), the same bytes as the tile path
// of StoreDecodedArgb and Decoded2vuySample. Each line names rows of eight
// luminance samples (two for 16 pixels, four for 32) and its chrominance
// samples, in 8-bit units minus 128 and of any value; `out` is where the
// line's first pixel goes.
struct DecodedLine {
  uint8_t* out;
  const int16_t* luma[4];
  const int16_t* cb;
  const int16_t* cr;
};
// The line shapes: 16 pixels with eight chroma samples each serving a pixel
// pair (4:2:2), 32 pixels with eight serving four pixels each (4:1:1), and
// 16 pixels with four serving four each (the 4:1:1 right-edge column).
enum DecodedLineShape : int {
  kLinePairs = 0,
  kLineQuads = 1,
  kLineEdgeQuads = 2,
};
// 32-bit pixels (BT.709 when hd is nonzero); a line whose output is
// 16-byte aligned goes out with streaming stores when `stream` is set.
void StoreDecodedLinesArgb(int hd, int shape, const DecodedLine* lines, int count, bool stream);
// '2vuy' samples, value + 128 within 1 ... 254. With `smooth` (4:1:1
// shapes only) the second pair of each group of four pixels takes the
// floor of the mean of its group's chroma and the next group's, the last
// group of the line its own: the decoder's 4:1:1 smoothing, done here for
// every group whose next group lies in the same line of samples.
void StoreDecodedLines2vuy(int shape, const DecodedLine* lines, int count, bool smooth = false);

// A whole 16 x 16 macroblock of 4:2:2 lines (kLinePairs), its blocks in
// frame order (luminance 0 and 1 the upper eight lines, 2 and 3 the lower;
// Cr 4 and 5, Cb 6 and 7, upper and lower), `out` its first pixel and its
// lines `pitch` apart: the same bytes as StoreDecodedLinesArgb and
// StoreDecodedLines2vuy of its sixteen lines.
void StoreDecodedMacroblockArgb(int hd, const int16_t (*blocks)[64], uint8_t* out, ptrdiff_t pitch, bool stream);
void StoreDecodedMacroblock2vuy(const int16_t (*blocks)[64], uint8_t* out, ptrdiff_t pitch);

// Eight lines of an SD macroblock (kLinePairs, kLineQuads), `out` its first
// pixel and its lines `pitch` apart; line l takes the rows l of the `luma`
// blocks (two, or four for kLineQuads) and of `cb` and `cr`: the same bytes
// as StoreDecodedLinesArgb and StoreDecodedLines2vuy of the eight lines.
void StoreDecodedRowsArgb(int hd, int shape, const int16_t* const* luma, const int16_t* cb, const int16_t* cr,
                          uint8_t* out, ptrdiff_t pitch, bool stream);
void StoreDecodedRows2vuy(int shape, const int16_t* const* luma, const int16_t* cb, const int16_t* cr, uint8_t* out,
                          ptrdiff_t pitch, bool smooth);

// The decoder's sample ranges of the other output modes: '2vuy' bytes
// never 0 or 255, planar 10-bit samples 4 ... 1019.
inline uint8_t Decoded2vuySample(int value) {
  const int v = value + 128;
  return static_cast<uint8_t>(v < 1 ? 1 : (v > 254 ? 254 : v));
}
inline uint16_t Decoded10BitSample(int value) {
  const int v = value + 512;
  return static_cast<uint16_t>(v < 4 ? 4 : (v > 1019 ? 1019 : v));
}
