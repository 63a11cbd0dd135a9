// The frame scalers: the selection by size, the plain instances without
// SSSE3, every ratio's rows on a ramp and on noise against the filter
// weights written out here, the edge groups, the vector rows against the
// plain ones, and the 2x2 and 4x4 frames' interpolated rows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/win32/intrin.h"
#include "platform/win32/testing/TestSupport.h"
#include "video/codec/CodecCpu.h"
#include "video/codec/ImageScaler.h"

namespace {

// The row filters as the weights read: s the group's bytes, n the next
// group's first three (or the edge values).
using Filter = std::function<void(const int* s, const int* n, int* d)>;
struct Reference {
  int sourceGroup;
  int destinationGroup;
  bool upscale;
  Filter filter;
};

const Reference kReferences[6] = {
    {8, 12, true,
     [](const int* s, const int* n, int* d) {
       d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = (3 * s[3] + s[1]) >> 2, d[4] = (3 * s[4] + s[0]) >> 2;
       d[5] = (3 * s[3] + s[5]) >> 2, d[6] = (3 * s[6] + s[2]) >> 2, d[7] = s[5], d[8] = (3 * s[4] + n[0]) >> 2;
       d[9] = (3 * s[7] + s[5]) >> 2, d[10] = (3 * s[6] + n[2]) >> 2, d[11] = (3 * s[7] + n[1]) >> 2;
     }},
    {12, 8, false,
     [](const int* s, const int*, int* d) {
       d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = (s[3] + s[5]) >> 1, d[4] = (s[4] + s[8]) >> 1, d[5] = s[7];
       d[6] = (s[6] + s[10]) >> 1, d[7] = (s[9] + s[11]) >> 1;
     }},
    {12, 16, true,
     [](const int* s, const int* n, int* d) {
       d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = (3 * s[3] + s[1]) >> 2, d[4] = (3 * s[4] + s[0]) >> 2;
       d[5] = (s[3] + s[5]) >> 1, d[6] = (3 * s[6] + s[2]) >> 2, d[7] = (3 * s[5] + s[7]) >> 2;
       d[8] = (s[4] + s[8]) >> 1, d[9] = s[7], d[10] = (s[6] + s[10]) >> 1, d[11] = (3 * s[9] + s[7]) >> 2;
       d[12] = (3 * s[8] + n[0]) >> 2, d[13] = (s[9] + s[11]) >> 1, d[14] = (3 * s[10] + n[2]) >> 2;
       d[15] = (3 * s[11] + n[1]) >> 2;
     }},
    {16, 12, false,
     [](const int* s, const int*, int* d) {
       d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = (3 * s[3] + s[5]) >> 2, d[4] = (3 * s[4] + s[8]) >> 2;
       d[5] = (3 * s[7] + s[5]) >> 2, d[6] = (3 * s[6] + s[10]) >> 2, d[7] = s[9], d[8] = (3 * s[12] + s[8]) >> 2;
       d[9] = (3 * s[11] + s[13]) >> 2, d[10] = (3 * s[14] + s[10]) >> 2, d[11] = (3 * s[15] + s[13]) >> 2;
     }},
    {8, 16, true,
     [](const int* s, const int* n, int* d) {
       d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = (s[1] + s[3]) >> 1, d[4] = (s[0] + s[4]) >> 1, d[5] = s[3];
       d[6] = (s[2] + s[6]) >> 1, d[7] = (s[3] + s[5]) >> 1, d[8] = s[4], d[9] = s[5], d[10] = s[6];
       d[11] = (s[5] + s[7]) >> 1, d[12] = (s[4] + n[0]) >> 1, d[13] = s[7], d[14] = (s[6] + n[2]) >> 1;
       d[15] = (s[7] + n[1]) >> 1;
     }},
    {8, 32, true,
     [](const int* s, const int* n, int* d) {
       // Quarters of each interval: P, (3P + Q) >> 2, (2P + 2Q) >> 2, (3Q + P) >> 2.
       auto q = [](int p, int r, int k) {
         return k == 0 ? p : k == 1 ? (3 * p + r) >> 2 : k == 2 ? (2 * p + 2 * r) >> 2 : (3 * r + p) >> 2;
       };
       const int luma[5] = {s[1], s[3], s[5], s[7], n[1]};
       const int cb[3] = {s[0], s[4], n[0]}, cr[3] = {s[2], s[6], n[2]};
       for (int k = 0; k < 8; ++k) {
         d[4 * k] = q(cb[k / 4], cb[k / 4 + 1], k % 4);
         d[4 * k + 2] = q(cr[k / 4], cr[k / 4 + 1], k % 4);
         d[4 * k + 1] = q(luma[2 * k / 4], luma[2 * k / 4 + 1], 2 * k % 4);
         d[4 * k + 3] = q(luma[(2 * k + 1) / 4], luma[(2 * k + 1) / 4 + 1], (2 * k + 1) % 4);
       }
     }},
};

// The whole row by the weights: full groups, then the edge group of an
// upscaled row whose length is a whole number of groups.
std::vector<uint8_t> ReferenceRow(int ratio, const std::vector<uint8_t>& source, int rowBytes) {
  const Reference& r = kReferences[ratio];
  std::vector<uint8_t> out(static_cast<size_t>(rowBytes), 0xEE);
  const int groups = rowBytes / r.destinationGroup;
  for (int g = 0; g < groups; ++g) {
    int s[16], n[3], d[32];
    for (int i = 0; i < r.sourceGroup; ++i) s[i] = source[static_cast<size_t>(g * r.sourceGroup + i)];
    const bool last = g == groups - 1 && rowBytes % r.destinationGroup == 0;
    if (r.upscale && last) {
      if (ratio == 4 || ratio == 5)
        n[0] = s[4], n[1] = s[7], n[2] = s[6];
      else
        n[0] = 128, n[1] = 16, n[2] = 128;
    } else {
      for (int i = 0; i < 3; ++i) n[i] = source[static_cast<size_t>((g + 1) * r.sourceGroup + i)];
    }
    r.filter(s, n, d);
    for (int i = 0; i < r.destinationGroup; ++i) out[static_cast<size_t>(g * r.destinationGroup + i)] = static_cast<uint8_t>(d[i]);
  }
  return out;
}

std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> v(bytes);
  for (auto& b : v) {
    seed = seed * 1664525 + 1013904223;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return v;
}

std::vector<uint8_t> Ramp(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(i / 3 % 220 + 16);
  return v;
}

TEST(ImageScaler, SelectsByTheSizes) {
  EXPECT_NE(dynamic_cast<Scaler2to3*>(SelectScaler(720, 480, 1080, 480)), nullptr);
  EXPECT_NE(dynamic_cast<Scaler1x1to2x2*>(SelectScaler(720, 480, 1440, 960)), nullptr);
  EXPECT_EQ(SelectScaler(720, 480, 1000, 480), nullptr);
  EXPECT_NE(dynamic_cast<Scaler1to1*>(SelectScaler(720, 480, 720, 480)), nullptr);
  EXPECT_NE(dynamic_cast<Scaler3to4*>(SelectScaler(720, 480, 960, 480)), nullptr);
  EXPECT_NE(dynamic_cast<Scaler3to2*>(SelectScaler(1080, 480, 720, 480)), nullptr);
  EXPECT_NE(dynamic_cast<Scaler4to3*>(SelectScaler(960, 720, 720, 720)), nullptr);
  EXPECT_NE(dynamic_cast<Scaler1x1to4x4*>(SelectScaler(720, 480, 2880, 1920)), nullptr);
  EXPECT_EQ(SelectScaler(720, 480, 1080, 720), nullptr);  // wider and taller by other ratios
  EXPECT_EQ(SelectScaler(720, 480, 1440, 480 * 3), nullptr);
  // One instance per ratio for the process.
  EXPECT_EQ(SelectScaler(720, 480, 1080, 480), SelectScaler(1280, 720, 1920, 720));
}

TEST(ImageScaler, WithoutSSSE3TheScalarInstancesAnswer) {
  ASSERT_TRUE(CodecCpu::VectorUnits()) << "this machine has SSSE3";
  EXPECT_NE(dynamic_cast<SSSE3Scaler2to3*>(SelectScaler(720, 480, 1080, 480)), nullptr);
  platform::ClearProcessorFeatures(CPUID1_ECX_SSSE3, 0);
  CodecCpu::DetectFeatures();
  EXPECT_NE(dynamic_cast<ScalarScaler2to3*>(SelectScaler(720, 480, 1080, 480)), nullptr);
  EXPECT_NE(dynamic_cast<ScalarScaler1x1to4x4*>(SelectScaler(720, 480, 2880, 1920)), nullptr);
  EXPECT_NE(dynamic_cast<ScalarScaler4to3*>(SelectScaler(960, 720, 720, 720)), nullptr);
  platform::ClearProcessorFeatures(0, 0);
  CodecCpu::DetectFeatures();
  EXPECT_NE(dynamic_cast<SSSE3Scaler2to3*>(SelectScaler(720, 480, 1080, 480)), nullptr);
}

TEST(ImageScaler, TwoToThreeRowOf24BytesEndsInAnEdgeGroup) {
  const std::vector<uint8_t> source = {128, 60, 128, 70, 130, 80, 126, 90, 140, 100, 120, 110, 132, 120, 124, 200};
  std::vector<uint8_t> out(24, 0xEE);
  ScalarScaler2to3 scaler;
  scaler.ScaleRow(out.data(), source.data(), 24);
  EXPECT_EQ(out, ReferenceRow(0, source, 24));
  EXPECT_EQ(out[23], (3 * 200 + 16) >> 2);
  EXPECT_EQ(out[22], (3 * 124 + 128) >> 2);
  // The first group read the second's first bytes.
  EXPECT_EQ(out[8], (3 * 130 + 140) >> 2);
  // 11 bytes: nothing; 12: one edge group; 13: one full group, which
  // reads the next group, and the 13th byte left.
  std::vector<uint8_t> one(13, 0xEE);
  scaler.ScaleRow(one.data(), source.data(), 11);
  for (uint8_t v : one) EXPECT_EQ(v, 0xEE);
  scaler.ScaleRow(one.data(), source.data(), 12);
  EXPECT_EQ(one[11], (3 * 90 + 16) >> 2);
  scaler.ScaleRow(one.data(), source.data(), 13);
  EXPECT_EQ(one[11], (3 * 90 + 100) >> 2);
  EXPECT_EQ(one[12], 0xEE);
}

// Every ratio on a ramp and on noise, at lengths with and without an edge
// group, against the weights.
TEST(ImageScaler, EveryRatioFollowsItsWeights) {
  for (int ratio = 0; ratio < 6; ++ratio) {
    const Reference& r = kReferences[ratio];
    for (int groups : {1, 2, 5, 60, 90}) {
      for (int extra : {0, r.destinationGroup / 2}) {
        const int rowBytes = groups * r.destinationGroup + extra;
        for (int pattern = 0; pattern < 2; ++pattern) {
          const size_t sourceBytes = static_cast<size_t>(groups + 1) * r.sourceGroup;
          const std::vector<uint8_t> source = pattern ? Noise(sourceBytes, static_cast<uint32_t>(ratio * 100 + groups)) : Ramp(sourceBytes);
          std::vector<uint8_t> out(static_cast<size_t>(rowBytes), 0xEE);
          ScaleRowScalar(ratio, out.data(), source.data(), 0, rowBytes);
          // Upscaled rows of a partial last group leave that group out.
          std::vector<uint8_t> expected = ReferenceRow(ratio, source, rowBytes);
          ASSERT_EQ(out, expected) << "ratio " << ratio << " bytes " << rowBytes << " pattern " << pattern;
        }
      }
    }
  }
}

// The vector rows: equal to the plain ones but in blended bytes, which may
// be 1 higher.
TEST(ImageScaler, VectorRowsDifferOnlyInBlendedBytesByOne) {
  ASSERT_TRUE(CodecCpu::VectorUnits()) << "this machine has SSSE3";
  for (int ratio = 0; ratio < 6; ++ratio) {
    const ScalerRatio& r = ScalerRatioOf(ratio);
    for (int groups : {1, 3, 4, 5, 8, 60, 120}) {
      const int rowBytes = groups * r.destinationGroup;
      const std::vector<uint8_t> source = Noise(static_cast<size_t>(groups + 1) * r.sourceGroup, 42u + static_cast<uint32_t>(groups));
      std::vector<uint8_t> plain(static_cast<size_t>(rowBytes), 0xEE), vector(plain.size(), 0xEE);
      ScaleRowScalar(ratio, plain.data(), source.data(), 0, rowBytes);
      ScaleRowSSSE3(ratio, vector.data(), source.data(), rowBytes);
      int raised = 0;
      for (int i = 0; i < rowBytes; ++i) {
        const int d = vector[i] - plain[i];
        if (r.taps[i % r.destinationGroup].kind == 0)
          ASSERT_EQ(d, 0) << "ratio " << ratio << " copied byte " << i;
        else
          ASSERT_TRUE(d == 0 || d == 1) << "ratio " << ratio << " byte " << i << " differs by " << d;
        raised += d;
      }
      if (ratio == 2 && groups >= 60) {
        EXPECT_GT(raised, 0) << "the vector blocks ran";
      }
    }
  }
}

TEST(ImageScaler, FourToThreeRowOf60BytesIsOneVectorBlockAndAPlainGroup) {
  const std::vector<uint8_t> source = Noise(80, 5);
  std::vector<uint8_t> plain(60), vector(60);
  ScaleRowScalar(3, plain.data(), source.data(), 0, 60);
  SSSE3Scaler4to3 scaler;
  scaler.ScaleRow(vector.data(), source.data(), 60);
  int raised = 0;
  for (int i = 0; i < 48; ++i) raised += vector[i] - plain[i];
  EXPECT_GT(raised, 0) << "the first 48 bytes come from the rounding vector block";
  EXPECT_EQ(std::memcmp(vector.data() + 48, plain.data() + 48, 12), 0) << "the last group is the plain one";
  // 47 bytes: no vector block at all; three plain groups.
  std::vector<uint8_t> short47(47, 0xEE), plain47(47, 0xEE);
  scaler.ScaleRow(short47.data(), source.data(), 47);
  ScaleRowScalar(3, plain47.data(), source.data(), 0, 47);
  EXPECT_EQ(short47, plain47);
  EXPECT_EQ(short47[36], 0xEE);
}

TEST(ImageScaler, DoublersInterpolateTheirRows) {
  const int rowBytes = 64, sourceStride = 40, rows = 3;
  const std::vector<uint8_t> source = Noise(static_cast<size_t>(sourceStride) * rows, 9);
  for (int factor : {2, 4}) {
    ImageScaler* scaler = SelectScaler(16, 4, 16 * factor, 4 * factor);
    ASSERT_NE(scaler, nullptr);
    const int out = rowBytes * factor / 2;
    std::vector<uint8_t> frame(static_cast<size_t>(out) * rows * factor, 0xEE);
    scaler->ScaleFrame(frame.data(), source.data(), out, sourceStride, rows);
    auto row = [&](int r) { return frame.data() + static_cast<size_t>(r) * out; };
    std::vector<uint8_t> scaled(static_cast<size_t>(out));
    auto avg = [](uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); };
    for (int r = 0; r < rows; ++r) {
      scaler->ScaleRow(scaled.data(), source.data() + r * sourceStride, out);
      ASSERT_EQ(std::memcmp(row(factor * r), scaled.data(), static_cast<size_t>(out)), 0) << factor << " row " << r;
    }
    for (int r = 1; r < rows; ++r)
      for (int i = 0; i < out; ++i) {
        const uint8_t a = row(factor * (r - 1))[i], b = row(factor * r)[i];
        if (factor == 2) {
          ASSERT_EQ(row(2 * r - 1)[i], avg(a, b));
        } else {
          const uint8_t mid = avg(a, b);
          ASSERT_EQ(row(4 * r - 2)[i], mid);
          ASSERT_EQ(row(4 * r - 3)[i], avg(a, mid));
          ASSERT_EQ(row(4 * r - 1)[i], avg(mid, b));
        }
      }
    for (int k = 1; k < factor; ++k)
      ASSERT_EQ(std::memcmp(row(factor * rows - k), row(factor * (rows - 1)), static_cast<size_t>(out)), 0);
  }
  // The copy scaler moves rows of other strides one by one.
  std::vector<uint8_t> copy(static_cast<size_t>(32) * rows);
  SelectScaler(16, 3, 16, 3)->ScaleFrame(copy.data(), source.data(), 32, sourceStride, rows);
  for (int r = 0; r < rows; ++r) EXPECT_EQ(std::memcmp(copy.data() + r * 32, source.data() + r * sourceStride, 32), 0);
}

}  // namespace
