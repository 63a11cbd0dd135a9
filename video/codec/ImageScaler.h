// Fixed-ratio frame scalers on '2vuy' rows (Cb Y0 Cr Y1 per pixel pair),
// for the video library's frame conversion: a narrower or wider picture of
// the same height (2:3, 3:2, 3:4, 4:3), or a picture doubled or quadrupled
// in both directions. SelectScaler answers a process-wide instance: the
// SSSE3 one when the processor has SSSE3, else the plain one.
//
// Each ratio's row filter is a table of taps, one per destination byte of
// a group: a copy, a 1:1 blend or a 3:1 blend of two source bytes of the
// group or of the next group's first three bytes. The plain rows evaluate
// it in integers (truncating); the vector rows take 16 destination bytes at
// a time with rounded byte averages (a 3:1 blend is avg(m, avg(m, n))), so a
// blended byte may exceed the plain one by 1.
#pragma once

#include <cstdint>

class ImageScaler {
 public:
  virtual ~ImageScaler();
  // `rows` source rows, `sourceStride` bytes apart, into packed rows of
  // `destinationRowBytes` (the 2x2 and 4x4 scalers write two and four
  // destination rows per source row).
  virtual void ScaleFrame(uint8_t* destination, const uint8_t* source, int destinationRowBytes, int sourceStride,
                          int rows);
  virtual void ScaleRow(uint8_t* destination, const uint8_t* source, int destinationRowBytes) = 0;
};

class Scaler1to1 : public ImageScaler {
 public:
  void ScaleFrame(uint8_t* destination, const uint8_t* source, int destinationRowBytes, int sourceStride,
                  int rows) override;
  void ScaleRow(uint8_t* destination, const uint8_t* source, int destinationRowBytes) override;
};

// The plain row routine of every ratio, for bytes [from, rowBytes) of a
// destination row (from on a group boundary): ratio 0 2to3, 1 3to2, 2
// 3to4, 3 4to3, 4 1x1to2x2, 5 1x1to4x4.
void ScaleRowScalar(int ratio, uint8_t* destination, const uint8_t* source, int from, int rowBytes);
// The SSSE3 rows: whole vector blocks, then the plain routine.
void ScaleRowSSSE3(int ratio, uint8_t* destination, const uint8_t* source, int rowBytes);

class Scaler2to3 : public ImageScaler {};
class Scaler3to2 : public ImageScaler {};
class Scaler3to4 : public ImageScaler {};
class Scaler4to3 : public ImageScaler {};
class Scaler1x1to2x2 : public ImageScaler {
 public:
  void ScaleFrame(uint8_t* destination, const uint8_t* source, int destinationRowBytes, int sourceStride,
                  int rows) override;
};
class Scaler1x1to4x4 : public ImageScaler {
 public:
  void ScaleFrame(uint8_t* destination, const uint8_t* source, int destinationRowBytes, int sourceStride,
                  int rows) override;
};

#define ZARN_SCALER_PAIR(Ratio, index)                                                       \
  class Scalar##Ratio : public Ratio {                                                       \
   public:                                                                                   \
    void ScaleRow(uint8_t* destination, const uint8_t* source, int rowBytes) override {      \
      ScaleRowScalar(index, destination, source, 0, rowBytes);                               \
    }                                                                                        \
  };                                                                                         \
  class SSSE3##Ratio : public Ratio {                                                        \
   public:                                                                                   \
    void ScaleRow(uint8_t* destination, const uint8_t* source, int rowBytes) override {      \
      ScaleRowSSSE3(index, destination, source, rowBytes);                                   \
    }                                                                                        \
  };
ZARN_SCALER_PAIR(Scaler2to3, 0)
ZARN_SCALER_PAIR(Scaler3to2, 1)
ZARN_SCALER_PAIR(Scaler3to4, 2)
ZARN_SCALER_PAIR(Scaler4to3, 3)
ZARN_SCALER_PAIR(Scaler1x1to2x2, 4)
ZARN_SCALER_PAIR(Scaler1x1to4x4, 5)
#undef ZARN_SCALER_PAIR

// The scaler for a source and destination size in pixels, or null.
ImageScaler* SelectScaler(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight);

// The tap of one destination byte, for the tests and the vector masks:
// source byte indices within the group (the group's size and up to it + 2
// for the next group's first bytes) and the kind: 0 copy, 1 1:1, 2 3:1
// with `major` the three-quarter sample.
struct ScalerTap {
  uint8_t major;
  uint8_t minor;
  uint8_t kind;
};
struct ScalerRatio {
  int sourceGroup;       // source bytes per group
  int destinationGroup;  // destination bytes per group
  bool upscale;          // reads the next group (an edge group at the end)
  const ScalerTap* taps;
};
const ScalerRatio& ScalerRatioOf(int ratio);
