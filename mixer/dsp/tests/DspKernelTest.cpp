// The kernels behind the entries, called directly with each level's copy:
// zero fills, reversal, conjugate products, sums, deviation, truncation.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "mixer/dsp/DspTesting.h"
#include "mixer/dsp/src/DspLevels.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

struct Kernels {
  void* (*zeroBytes)(void*, int64_t);
  void* (*zeroBytesMmx)(void*, int64_t);
  void* (*zeroBytesStream)(void*, int64_t);
  void (*reverse)(float*, int32_t);
  void (*mulConjPairs)(const float*, float*, int32_t);
  double (*sum)(const float*, int32_t, int32_t);
  void (*meanStdDev)(const float*, int32_t, float*, float*);
  void (*cacheWarm)(const void*, int64_t);
  int32_t (*truncToInt)(double);
  DspStatus (*sqrtDouble)(double*, int32_t);
  DspStatus (*expDouble)(const double*, double*, int32_t);
  double (*besselI0)(double);
};

#define DSP_KERNELS(ns)                                                                             \
  Kernels {                                                                                         \
    ns::DspZeroBytes, ns::DspZeroBytesMmx, ns::DspZeroBytesStream, ns::DspReverse32,                \
        ns::DspMulConjPairs, ns::DspSumKernel, ns::DspMeanStdDevKernel, ns::DspCacheWarm,           \
        ns::DspTruncToInt, ns::DspSqrtDouble, ns::DspExpDouble, ns::KaiserBesselI0                  \
  }

const Kernels kKernels[] = {DSP_KERNELS(dsp_level0), DSP_KERNELS(dsp_level1), DSP_KERNELS(dsp_level2),
                            DSP_KERNELS(dsp_level3), DSP_KERNELS(dsp_level4), DSP_KERNELS(dsp_level5)};

class KernelTest : public dsptest::LevelTest {
 protected:
  const Kernels& K() const { return kKernels[Level()]; }
};

TEST_P(KernelTest, ZeroFillsClearExactlyTheRange) {
  for (auto fill : {K().zeroBytes, K().zeroBytesMmx, K().zeroBytesStream}) {
    for (int64_t bytes : {1, 3, 4, 7, 8, 63, 64, 65, 20476, 20480}) {
      for (int offset = 0; offset < 8; offset += 3) {
        std::vector<unsigned char> raw(bytes + 32, 0x5A);
        EXPECT_EQ(fill(raw.data() + 16 + offset, bytes), raw.data() + 16 + offset);
        for (int64_t i = 0; i < bytes; ++i) ASSERT_EQ(raw[16 + offset + i], 0) << bytes << "/" << offset;
        ASSERT_EQ(raw[15 + offset], 0x5A);
        ASSERT_EQ(raw[16 + offset + bytes], 0x5A);
      }
    }
  }
}

TEST_P(KernelTest, ReverseKeepsTheMiddleOfAnOddLength) {
  for (int32_t n : {1, 2, 3, 15, 16, 17, 40, 101}) {
    std::vector<float> v(n);
    for (int32_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
    K().reverse(v.data(), n);
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(v[i], n - 1 - i);
  }
}

TEST_P(KernelTest, ConjugatePairs) {
  for (int32_t count : {1, 3, 4, 5, 9}) {
    const auto s = dsptest::RandomFloats(2 * count, -3, 3, 50 + count);
    auto d = dsptest::RandomFloats(2 * count, -3, 3, 60 + count);
    const auto original = d;
    K().mulConjPairs(s.data(), d.data(), count);
    for (int32_t k = 0; k < count; ++k) {
      const float sr = s[2 * k], si = s[2 * k + 1], dr = original[2 * k], di = original[2 * k + 1];
      EXPECT_EQ(d[2 * k], sr * dr + si * di);
      EXPECT_EQ(d[2 * k + 1], si * dr - sr * di);
    }
    auto same = original;
    K().mulConjPairs(same.data(), same.data(), count);
    for (int32_t k = 0; k < count; ++k) EXPECT_EQ(same[2 * k + 1], 0.0f);
  }
}

TEST_P(KernelTest, SumPathsAgreeWithADoubleSum) {
  const auto data = dsptest::RandomFloats(70000, -1, 1, 123);
  for (int32_t len : {1, 7, 8, 9, 63, 64, 65, 32768, 32769, 69990}) {
    for (int offset = 0; offset < 4; ++offset) {
      double exact = 0;
      for (int32_t i = 0; i < len; ++i) exact += data[offset + i];
      const double accurate = K().sum(data.data() + offset, len, 0);
      const double fast = K().sum(data.data() + offset, len, 1);
      EXPECT_NEAR(accurate, exact, 1e-9 * len) << len;
      EXPECT_NEAR(fast, exact, 2e-7 * len / 16 + 1e-6) << len;
    }
  }
}

TEST_P(KernelTest, DeviationKernel) {
  if (Level() < 2) GTEST_SKIP() << "the deviation kernel serves the SSE2 levels and above";
  const float data[] = {1, 2, 3, 4};
  float deviation = -1, mean = -1;
  K().meanStdDev(data, 4, &deviation, &mean);
  EXPECT_EQ(mean, 2.5f);
  EXPECT_FLOAT_EQ(deviation, 1.2909944f);
  const float equal[] = {5, 5};
  K().meanStdDev(equal, 2, &deviation, &mean);
  EXPECT_EQ(deviation, 0.0f);
  EXPECT_EQ(mean, 5.0f);
}

TEST_P(KernelTest, TruncationIgnoresTheRoundingMode) {
  const int saved = std::fegetround();
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD}) {
    std::fesetround(mode);
    const int32_t down = K().truncToInt(-2.7), up = K().truncToInt(2.7);
    std::fesetround(saved);
    EXPECT_EQ(down, -2);
    EXPECT_EQ(up, 2);
  }
  EXPECT_EQ(K().truncToInt(-0.5), 0);
}

TEST_P(KernelTest, CacheWarmReadsButNeverWrites) {
  std::vector<unsigned char> buffer(3 * 4096 + 100, 0x33);
  K().cacheWarm(buffer.data(), static_cast<int64_t>(buffer.size()));
  K().cacheWarm(buffer.data() + 5, 0);
  for (unsigned char b : buffer) ASSERT_EQ(b, 0x33);
}

TEST_P(KernelTest, WindowHelpers) {
  double v[] = {4.0, -1.0, 2.25};
  EXPECT_EQ(K().sqrtDouble(v, 3), DspWarnSqrtNegative);
  EXPECT_EQ(v[0], 2.0);
  EXPECT_TRUE(std::isnan(v[1]));
  EXPECT_EQ(v[2], 1.5);
  const double in[] = {0.0, 1.0, 800.0, -800.0};
  double out[4];
  EXPECT_EQ(K().expDouble(in, out, 4), DspOk);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_DOUBLE_EQ(out[1], std::exp(1.0));
  EXPECT_EQ(out[2], INFINITY);
  EXPECT_EQ(out[3], 0.0);
  EXPECT_EQ(K().expDouble(nullptr, out, 1), DspErrNullPtr);
  EXPECT_EQ(K().sqrtDouble(v, 0), DspErrSize);
  for (double x : {0.0, 1.0, 3.7499, 3.75, 8.1915, 38.0}) {
    EXPECT_NEAR(K().besselI0(x) / std::cyl_bessel_i(0.0, x), 1.0, 2e-7) << x;
  }
}

DSP_INSTANTIATE_LEVELS(KernelTest);

}  // namespace
