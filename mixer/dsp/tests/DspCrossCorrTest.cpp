// Cross-correlation at every level: the direct method, the single-transform
// and the sectioned FFT methods against a double-precision reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/src/DspLevels.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

std::vector<double> Reference(const std::vector<float>& a, const std::vector<float>& b, int32_t count,
                              int32_t lowLag) {
  std::vector<double> out(count, 0.0);
  for (int32_t k = 0; k < count; ++k) {
    const int64_t t = static_cast<int64_t>(lowLag) + k;
    for (int64_t i = 0; i < static_cast<int64_t>(a.size()); ++i) {
      const int64_t j = i + t;
      if (j >= 0 && j < static_cast<int64_t>(b.size())) out[k] += static_cast<double>(a[i]) * b[j];
    }
  }
  return out;
}

class CrossCorrTest : public dsptest::LevelTest {};

TEST_P(CrossCorrTest, ArgumentChecksWriteNothing) {
  std::vector<float> a(4, 1.0f), dst(4, 9.0f);
  EXPECT_EQ(DspCrossCorr(nullptr, 4, a.data(), 4, dst.data(), 4, 0), DspErrNullPtr);
  EXPECT_EQ(DspCrossCorr(a.data(), 4, nullptr, 4, dst.data(), 4, 0), DspErrNullPtr);
  EXPECT_EQ(DspCrossCorr(a.data(), 4, a.data(), 4, nullptr, 0, 0), DspErrNullPtr);
  EXPECT_EQ(DspCrossCorr(a.data(), 0, a.data(), 4, dst.data(), 4, 0), DspErrSize);
  EXPECT_EQ(DspCrossCorr(a.data(), 4, a.data(), -1, dst.data(), 4, 0), DspErrSize);
  EXPECT_EQ(DspCrossCorr(a.data(), 4, a.data(), 4, dst.data(), 0, 0), DspErrSize);
  for (float v : dst) EXPECT_EQ(v, 9.0f);
}

TEST_P(CrossCorrTest, LagsWithoutOverlapAreZero) {
  const std::vector<float> a = {1, 2, 3}, b = {4, 5};
  std::vector<float> dst(5, 9.0f);
  EXPECT_EQ(DspCrossCorr(a.data(), 3, b.data(), 2, dst.data(), 5, -20), DspOk);  // all below 1 - len1
  for (float v : dst) EXPECT_EQ(v, 0.0f);
  std::fill(dst.begin(), dst.end(), 9.0f);
  EXPECT_EQ(DspCrossCorr(a.data(), 3, b.data(), 2, dst.data(), 5, 2), DspOk);  // all above len2 - 1
  for (float v : dst) EXPECT_EQ(v, 0.0f);
  // One element each: only lag 0 is non-zero.
  const float x = 3, y = -2;
  std::vector<float> one(5, 9.0f);
  EXPECT_EQ(DspCrossCorr(&x, 1, &y, 1, one.data(), 5, -2), DspOk);
  EXPECT_EQ(one, (std::vector<float>{0, 0, -6, 0, 0}));
  // The full range: ends are src1[last] * src2[0] and src1[0] * src2[last].
  std::vector<float> full(4 + 2, 9.0f);
  EXPECT_EQ(DspCrossCorr(a.data(), 3, b.data(), 2, full.data(), 6, -2), DspOk);
  EXPECT_EQ(full, (std::vector<float>{12, 23, 14, 5, 0, 0}));
}

struct Shape {
  int32_t len1, len2, lowLag, count;
};

// The three methods around their thresholds: direct at q = 383, one
// transform at q = 384, overlap-save at hi = 3 lo in both orders of the
// vectors, and several blocks of a long vector.
TEST_P(CrossCorrTest, MethodsAgreeWithTheReference) {
  const Shape shapes[] = {
      {383, 383, 0, 383},     {384, 384, 0, 384},    {400, 1200, -399, 1599}, {1200, 400, -1199, 1599},
      {100, 5000, -50, 5100}, {5000, 100, -5050, 5200}, {37, 9000, 0, 8192}, {9000, 37, -8000, 8192},
      {1000, 1500, -2000, 4000}, {2, 3000, -1, 2500},  {1, 1000, 0, 1000},   {17, 23, -30, 60},
  };
  for (const Shape& s : shapes) {
    const std::vector<float> a = dsptest::RandomFloats(s.len1, -1, 1, 11u + s.len1);
    const std::vector<float> b = dsptest::RandomFloats(s.len2, -1, 1, 13u + s.len2);
    std::vector<float> dst(s.count, 9.0f);
    ASSERT_EQ(DspCrossCorr(a.data(), s.len1, b.data(), s.len2, dst.data(), s.count, s.lowLag), DspOk);
    const std::vector<double> want = Reference(a, b, s.count, s.lowLag);
    const double scale = std::sqrt(static_cast<double>(std::min(s.len1, s.len2)));
    for (int32_t k = 0; k < s.count; ++k) {
      ASSERT_NEAR(dst[k], want[k], 2e-5 * scale + 1e-6) << s.len1 << "x" << s.len2 << " lag " << s.lowLag + k;
    }
  }
}

// The FFT method of each level called directly, so that both of its forms
// run even where the entry would choose the direct method: first outputs s
// of the full sequence, in both orders of the vectors.
TEST_P(CrossCorrTest, FftMethodDirectlyInBothForms) {
  using Method = DspStatus (*)(const float*, int32_t, const float*, int32_t, float*, int32_t, int32_t);
  const Method methods[] = {dsp_level0::DspCrossCorrFFT, dsp_level1::DspCrossCorrFFT, dsp_level2::DspCrossCorrFFT,
                            dsp_level3::DspCrossCorrFFT, dsp_level4::DspCrossCorrFFT, dsp_level5::DspCrossCorrFFT};
  const Shape shapes[] = {{5, 7, 0, 11}, {7, 5, 2, 6}, {3, 40, 1, 30}, {40, 3, 0, 42}, {1, 9, 0, 9}, {9, 1, 3, 5},
                          {64, 64, 0, 127}};
  for (const Shape& s : shapes) {
    const std::vector<float> a = dsptest::RandomFloats(s.len1, -1, 1, 21u + s.len1);
    const std::vector<float> b = dsptest::RandomFloats(s.len2, -1, 1, 23u + s.len2);
    // Here lowLag is the first index s of the full sequence.
    std::vector<float> dst(s.count, 9.0f);
    ASSERT_EQ(methods[Level()](a.data(), s.len1, b.data(), s.len2, dst.data(), s.count, s.lowLag), DspOk);
    const std::vector<double> want = Reference(a, b, s.count, s.lowLag - (s.len1 - 1));
    for (int32_t k = 0; k < s.count; ++k) {
      EXPECT_NEAR(dst[k], want[k], 1e-5) << s.len1 << "x" << s.len2 << " index " << s.lowLag + k;
    }
  }
}

DSP_INSTANTIATE_LEVELS(CrossCorrTest);

}  // namespace
