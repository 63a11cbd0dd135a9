#include "video/codec/ImageScaler.h"

#include <cstddef>
#include <cstring>

#include "video/codec/CodecCpu.h"

namespace {

constexpr uint8_t C = 0, H = 1, T = 2;
// The next group's bytes 0, 1, 2 are named by the group's size + 0, 1, 2.
#define N0(g) static_cast<uint8_t>(g)
#define N1(g) static_cast<uint8_t>(g + 1)
#define N2(g) static_cast<uint8_t>(g + 2)

const ScalerTap k2to3[12] = {{0, 0, C}, {1, 1, C}, {2, 2, C}, {3, 1, T},     {4, 0, T},     {3, 5, T},
                             {6, 2, T}, {5, 5, C}, {4, N0(8), T}, {7, 5, T}, {6, N2(8), T}, {7, N1(8), T}};
const ScalerTap k3to2[8] = {{0, 0, C}, {1, 1, C}, {2, 2, C}, {3, 5, H}, {4, 8, H}, {7, 7, C}, {6, 10, H}, {9, 11, H}};
const ScalerTap k3to4[16] = {{0, 0, C},  {1, 1, C},      {2, 2, C},  {3, 1, T},       {4, 0, T},       {3, 5, H},
                             {6, 2, T},  {5, 7, T},      {4, 8, H},  {7, 7, C},       {6, 10, H},      {9, 7, T},
                             {8, N0(12), T}, {9, 11, H}, {10, N2(12), T}, {11, N1(12), T}};
const ScalerTap k4to3[12] = {{0, 0, C},   {1, 1, C},   {2, 2, C},   {3, 5, T},    {4, 8, T},    {7, 5, T},
                             {6, 10, T},  {9, 9, C},   {12, 8, T},  {11, 13, T},  {14, 10, T},  {15, 13, T}};
const ScalerTap k2x2[16] = {{0, 0, C}, {1, 1, C}, {2, 2, C}, {1, 3, H}, {0, 4, H}, {3, 3, C},     {2, 6, H},     {3, 5, H},
                            {4, 4, C}, {5, 5, C}, {6, 6, C}, {5, 7, H}, {4, N0(8), H}, {7, 7, C}, {6, N2(8), H}, {7, N1(8), H}};

// 1x1to4x4: every interval of luma (Y0 Y1 Y2 Y3, the next Y0) and chroma
// (Cb0 Cb1, the next Cb0; Cr likewise) split in quarters.
struct Taps4x4 {
  ScalerTap taps[32];
  Taps4x4() {
    const uint8_t luma[5] = {1, 3, 5, 7, N1(8)};
    const uint8_t cb[3] = {0, 4, N0(8)};
    const uint8_t cr[3] = {2, 6, N2(8)};
    auto quarter = [](uint8_t p, uint8_t q, int k) {
      switch (k) {
        case 0: return ScalerTap{p, p, C};
        case 1: return ScalerTap{p, q, T};
        case 2: return ScalerTap{p, q, H};
        default: return ScalerTap{q, p, T};
      }
    };
    for (int k = 0; k < 8; ++k) {
      taps[4 * k] = quarter(cb[k / 4], cb[k / 4 + 1], k % 4);
      taps[4 * k + 2] = quarter(cr[k / 4], cr[k / 4 + 1], k % 4);
      taps[4 * k + 1] = quarter(luma[(2 * k) / 4], luma[(2 * k) / 4 + 1], (2 * k) % 4);
      taps[4 * k + 3] = quarter(luma[(2 * k + 1) / 4], luma[(2 * k + 1) / 4 + 1], (2 * k + 1) % 4);
    }
  }
};
const Taps4x4 k4x4;

const ScalerRatio kRatios[6] = {
    {8, 12, true, k2to3}, {12, 8, false, k3to2}, {12, 16, true, k3to4},
    {16, 12, false, k4to3}, {8, 16, true, k2x2}, {8, 32, true, k4x4.taps},
};

inline uint8_t Tap(const ScalerTap& t, const uint8_t* s) {
  switch (t.kind) {
    case C: return s[t.major];
    case H: return static_cast<uint8_t>((s[t.major] + s[t.minor]) >> 1);
    default: return static_cast<uint8_t>((3 * s[t.major] + s[t.minor]) >> 2);
  }
}

inline void Group(const ScalerRatio& r, uint8_t* destination, const uint8_t* bytes) {
  for (int i = 0; i < r.destinationGroup; ++i) destination[i] = Tap(r.taps[i], bytes);
}

inline uint8_t Average(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

}  // namespace

const ScalerRatio& ScalerRatioOf(int ratio) { return kRatios[ratio < 0 || ratio > 5 ? 0 : ratio]; }

void ScaleRowScalar(int ratio, uint8_t* destination, const uint8_t* source, int from, int rowBytes) {
  if (!destination || !source || ratio < 0 || ratio > 5 || from < 0) return;
  const ScalerRatio& r = kRatios[ratio];
  const int d = r.destinationGroup;
  const int bytes = rowBytes - from;
  if (bytes <= 0) return;
  const uint8_t* s = source + from / d * r.sourceGroup;
  uint8_t* o = destination + from;
  if (!r.upscale) {
    for (int g = 0; g < bytes / d; ++g) Group(r, o + g * d, s + g * r.sourceGroup);
    return;
  }
  // Full groups read the next group's first three bytes; the row's last
  // group, when the length is a whole number of groups, is an edge group.
  const int full = bytes <= d ? 0 : (bytes - d - 1) / d + 1;
  for (int g = 0; g < full; ++g) Group(r, o + g * d, s + g * r.sourceGroup);
  if (bytes % d != 0) return;
  uint8_t edge[40];
  const uint8_t* last = s + full * r.sourceGroup;
  std::memcpy(edge, last, static_cast<size_t>(r.sourceGroup));
  if (ratio == 4 || ratio == 5) {
    // The doublers repeat the last samples: Cb1, Y3, Cr1.
    edge[r.sourceGroup] = last[4];
    edge[r.sourceGroup + 1] = last[7];
    edge[r.sourceGroup + 2] = last[6];
  } else {
    // The widening scalers run into video black.
    edge[r.sourceGroup] = 128;
    edge[r.sourceGroup + 1] = 16;
    edge[r.sourceGroup + 2] = 128;
  }
  Group(r, o + full * d, edge);
}

ImageScaler::~ImageScaler() = default;

void ImageScaler::ScaleFrame(uint8_t* destination, const uint8_t* source, int destinationRowBytes, int sourceStride,
                             int rows) {
  if (!destination || !source) return;
  for (int row = 0; row < rows; ++row)
    ScaleRow(destination + static_cast<ptrdiff_t>(row) * destinationRowBytes,
             source + static_cast<ptrdiff_t>(row) * sourceStride, destinationRowBytes);
}

void Scaler1to1::ScaleRow(uint8_t* destination, const uint8_t* source, int destinationRowBytes) {
  if (destination && source && destinationRowBytes > 0)
    std::memcpy(destination, source, static_cast<size_t>(destinationRowBytes));
}

void Scaler1to1::ScaleFrame(uint8_t* destination, const uint8_t* source, int destinationRowBytes, int sourceStride,
                            int rows) {
  if (!destination || !source || rows <= 0 || destinationRowBytes <= 0) return;
  if (sourceStride == destinationRowBytes) {
    std::memcpy(destination, source, static_cast<size_t>(rows) * static_cast<size_t>(destinationRowBytes));
    return;
  }
  ImageScaler::ScaleFrame(destination, source, destinationRowBytes, sourceStride, rows);
}

namespace {

void AverageRows(uint8_t* out, const uint8_t* a, const uint8_t* b, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = Average(a[i], b[i]);
}

}  // namespace

void Scaler1x1to2x2::ScaleFrame(uint8_t* destination, const uint8_t* source, int destinationRowBytes,
                                int sourceStride, int rows) {
  if (!destination || !source || rows <= 0) return;
  auto row = [&](int r) { return destination + static_cast<ptrdiff_t>(r) * destinationRowBytes; };
  ScaleRow(row(0), source, destinationRowBytes);
  for (int r = 1; r < rows; ++r) {
    ScaleRow(row(2 * r), source + static_cast<ptrdiff_t>(r) * sourceStride, destinationRowBytes);
    AverageRows(row(2 * r - 1), row(2 * r - 2), row(2 * r), destinationRowBytes);
  }
  std::memcpy(row(2 * rows - 1), row(2 * rows - 2), static_cast<size_t>(destinationRowBytes));
}

void Scaler1x1to4x4::ScaleFrame(uint8_t* destination, const uint8_t* source, int destinationRowBytes,
                                int sourceStride, int rows) {
  if (!destination || !source || rows <= 0) return;
  auto row = [&](int r) { return destination + static_cast<ptrdiff_t>(r) * destinationRowBytes; };
  ScaleRow(row(0), source, destinationRowBytes);
  for (int r = 1; r < rows; ++r) {
    ScaleRow(row(4 * r), source + static_cast<ptrdiff_t>(r) * sourceStride, destinationRowBytes);
    AverageRows(row(4 * r - 2), row(4 * r - 4), row(4 * r), destinationRowBytes);
    AverageRows(row(4 * r - 3), row(4 * r - 4), row(4 * r - 2), destinationRowBytes);
    AverageRows(row(4 * r - 1), row(4 * r - 2), row(4 * r), destinationRowBytes);
  }
  for (int k = 3; k >= 1; --k)
    std::memcpy(row(4 * rows - k), row(4 * rows - k - 1), static_cast<size_t>(destinationRowBytes));
}

namespace {

template <class Scalar, class Vector>
ImageScaler* Pick() {
  static Scalar scalar;
  static Vector vector;
  if (CodecCpu::VectorUnits()) return &vector;
  return &scalar;
}

}  // namespace

ImageScaler* SelectScaler(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight) {
  if (sourceWidth <= 0 || sourceHeight <= 0) return nullptr;
  const long sw = sourceWidth, dw = destinationWidth;
  if (sourceHeight == destinationHeight) {
    if (sw == dw) {
      static Scaler1to1 copy;
      return &copy;
    }
    if (3 * sw == 2 * dw) return Pick<ScalarScaler2to3, SSSE3Scaler2to3>();
    if (4 * sw == 3 * dw) return Pick<ScalarScaler3to4, SSSE3Scaler3to4>();
    if (2 * sw == 3 * dw) return Pick<ScalarScaler3to2, SSSE3Scaler3to2>();
    if (3 * sw == 4 * dw) return Pick<ScalarScaler4to3, SSSE3Scaler4to3>();
  }
  const long sh = sourceHeight, dh = destinationHeight;
  if (dw == 2 * sw && dh == 2 * sh) return Pick<ScalarScaler1x1to2x2, SSSE3Scaler1x1to2x2>();
  if (dw == 4 * sw && dh == 4 * sh) return Pick<ScalarScaler1x1to4x4, SSSE3Scaler1x1to4x4>();
  return nullptr;
}
