// Means, deviations, dot products and extremes at every level.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

using dsptest::Bits;

class StatisticsTest : public dsptest::LevelTest {};

TEST_P(StatisticsTest, MeanOfSmallAndLargeVectors) {
  const float five[] = {1, 2, 3, 4, 5};
  for (int32_t hint : {0, 1}) {
    float mean = -1;
    ASSERT_EQ(DspMean(five, 5, &mean, hint), DspOk);
    EXPECT_EQ(mean, 3.0f);
  }
  float untouched = -1;
  EXPECT_EQ(DspMean(five, 0, &untouched, 1), DspErrSize);
  EXPECT_EQ(untouched, -1.0f);
  // 32769 ones: two chunks in the fast summation.
  for (int32_t n : {8192, 32769, 70001}) {
    std::vector<float> ones(n, 1.0f);
    float mean = 0;
    ASSERT_EQ(DspMean(ones.data(), n, &mean, 1), DspOk);
    EXPECT_EQ(mean, 1.0f) << n;
  }
}

TEST_P(StatisticsTest, MeanAgreesWithADoubleSumAtEveryAlignment) {
  const auto data = dsptest::RandomFloats(40000, -1, 1, 99);
  double reference = 0;
  for (int32_t len : {1, 2, 3, 9, 17, 31, 1000, 39990}) {
    for (int offset = 0; offset < 4; ++offset) {
      reference = 0;
      for (int32_t i = 0; i < len; ++i) reference += data[offset + i];
      reference /= len;
      for (int32_t hint : {0, 1}) {
        float mean = 0;
        ASSERT_EQ(DspMean(data.data() + offset, len, &mean, hint), DspOk);
        // Single-precision chunk sums of values in [-1, 1) stay within a few
        // float ulps of 1 over the total.
        EXPECT_NEAR(mean, reference, 2e-7 * (hint == 1 ? 8 : 1) + 1e-7 * std::fabs(reference))
            << "len " << len << " offset " << offset << " hint " << hint;
      }
    }
  }
}

// The accurate mean's eight double sums in their stated order: element
// 8r + j of round r into sum (j - r) mod 8, the leftovers into (-R) mod 8.
double EightSumReference(const float* p, int32_t len) {
  double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const int32_t rounds = len / 8;
  for (int32_t r = 0; r < rounds; ++r) {
    for (int32_t j = 0; j < 8; ++j) acc[(j - r) & 7] += p[8 * r + j];
  }
  for (int32_t i = rounds * 8; i < len; ++i) acc[(-rounds) & 7] += p[i];
  auto s = [&](int32_t k) { return acc[(k - rounds) & 7]; };
  return ((s(7) + s(3)) + (s(5) + s(1))) + ((s(6) + s(2)) + (s(4) + s(0)));
}

TEST_P(StatisticsTest, AccurateMeanKeepsItsSummationOrderAndPrecision) {
  // Magnitudes over 2^-20 .. 2^20, so any other order or a float sum shows
  // in the result's bits.
  const auto mantissas = dsptest::RandomFloats(5000, -1, 1, 41);
  const auto exponents = dsptest::RandomFloats(5000, -20, 20, 42);
  std::vector<float> data(5000);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = std::ldexp(mantissas[i], static_cast<int>(exponents[i]));
  }
  for (int32_t len : {7, 8, 63, 64, 65, 127, 520, 4093}) {
    for (int offset = 0; offset < 4; ++offset) {
      float mean = 0;
      ASSERT_EQ(DspMean(data.data() + offset, len, &mean, 0), DspOk);
      if (Level() >= 1) {
        const float expected =
            static_cast<float>(EightSumReference(data.data() + offset, len) / static_cast<double>(len));
        EXPECT_EQ(Bits(mean), Bits(expected)) << "len " << len << " offset " << offset;
      }
      long double exact = 0;
      for (int32_t i = 0; i < len; ++i) exact += data[offset + i];
      const long double wanted = exact / len;
      EXPECT_NEAR(mean, static_cast<double>(wanted), 1e-6 * std::fabs(static_cast<double>(wanted)) + 1e-12)
          << "len " << len << " offset " << offset;
    }
  }
  // Ones between +2^30 and -2^30: a float sum loses every one of them.
  std::vector<float> cancelling(1026, 1.0f);
  cancelling[0] = 1073741824.0f;
  cancelling[1025] = -1073741824.0f;
  float mean = 0;
  ASSERT_EQ(DspMean(cancelling.data(), 1026, &mean, 0), DspOk);
  EXPECT_EQ(mean, 1024.0f / 1026.0f);
}

TEST_P(StatisticsTest, FastSumOfUnalignedFloatData) {
  // Floats starting one byte past a boundary take the unaligned chunk routine.
  const int32_t n = 1000;
  std::vector<unsigned char> raw(4 * n + 8);
  const auto values = dsptest::RandomFloats(n, 0, 1, 5);
  std::memcpy(raw.data() + 1, values.data(), 4 * n);
  float aligned = 0, unaligned = 0;
  ASSERT_EQ(DspMean(values.data(), n, &aligned, 1), DspOk);
  ASSERT_EQ(DspMean(reinterpret_cast<const float*>(raw.data() + 1), n, &unaligned, 1), DspOk);
  EXPECT_NEAR(unaligned, aligned, 1e-6);
}

TEST_P(StatisticsTest, MeanAndSampleDeviation) {
  struct Case {
    std::vector<float> data;
    float mean;
    float deviation;
  };
  const Case cases[] = {
      {{2, 4, 4, 4, 5, 5, 7, 9}, 5.0f, static_cast<float>(std::sqrt(32.0 / 7.0))},
      {{1, 2, 3, 4}, 2.5f, 1.2909944f},
      {{5, 5}, 5.0f, 0.0f},
      {{3, 3, 3, 3}, 3.0f, 0.0f},
      {{1, 2, 3, 4, 5, 6, 7}, 4.0f, static_cast<float>(std::sqrt(28.0 / 6.0))},
  };
  for (const Case& c : cases) {
    float mean = -1, deviation = -1;
    ASSERT_EQ(DspMeanStdDev(c.data.data(), static_cast<int32_t>(c.data.size()), &mean, &deviation, 1), DspOk);
    EXPECT_FLOAT_EQ(mean, c.mean);
    EXPECT_FLOAT_EQ(deviation, c.deviation);
  }
  float mean = -1, deviation = -1;
  const float one = 1.0f;
  EXPECT_EQ(DspMeanStdDev(&one, 1, &mean, &deviation, 1), DspErrSize);
  EXPECT_EQ(mean, -1.0f);
}

TEST_P(StatisticsTest, ConstantDataNeverGivesNan) {
  // 0.1 is inexact; n Q - T^2 cancels to a tiny value of either sign.
  for (int32_t n : {3, 10, 1000, 8191}) {
    std::vector<float> data(n, 0.1f);
    float mean = 0, deviation = -1;
    ASSERT_EQ(DspMeanStdDev(data.data(), n, &mean, &deviation, 1), DspOk);
    EXPECT_FALSE(std::isnan(deviation));
    EXPECT_LT(deviation, 1e-6f);
    EXPECT_GE(deviation, 0.0f);
    EXPECT_FLOAT_EQ(mean, 0.1f);
  }
}

TEST_P(StatisticsTest, DotProductIsTheEnergyOfAVectorWithItself) {
  for (int32_t len : {1, 2, 15, 16, 17, 100, 8192}) {
    for (int offset = 0; offset < 4; ++offset) {
      const auto v = dsptest::RandomFloats(len + 4, -1, 1, 3 + len);
      double energy = 0;
      for (int32_t i = 0; i < len; ++i) energy += static_cast<double>(v[offset + i]) * v[offset + i];
      float result = 0;
      ASSERT_EQ(DspDotProduct(v.data() + offset, v.data() + offset, len, &result), DspOk);
      EXPECT_NEAR(result, energy, 1e-6 * energy + 1e-7) << len;
    }
  }
  const float a[] = {1, 2, 3}, b[] = {4, -5, 6};
  float r = 0;
  ASSERT_EQ(DspDotProduct(a, b, 3, &r), DspOk);
  EXPECT_EQ(r, 12.0f);
}

TEST_P(StatisticsTest, MinMaxAndIndex) {
  for (int32_t len : {1, 3, 16, 33, 34, 100, 5000}) {
    for (int offset = 0; offset < 4; ++offset) {
      auto v = dsptest::RandomFloats(len + 4, -10, 10, 11 + len);
      float expectedMin = v[offset], expectedMax = v[offset];
      int32_t expectedIndex = 0;
      for (int32_t i = 1; i < len; ++i) {
        if (v[offset + i] < expectedMin) expectedMin = v[offset + i];
        if (v[offset + i] > expectedMax) {
          expectedMax = v[offset + i];
          expectedIndex = i;
        }
      }
      float mn = 0, mx = 0;
      int32_t index = -1;
      ASSERT_EQ(DspMin(v.data() + offset, len, &mn), DspOk);
      ASSERT_EQ(DspMax(v.data() + offset, len, &mx), DspOk);
      ASSERT_EQ(DspMaxIndex(v.data() + offset, len, &mx, &index), DspOk);
      EXPECT_EQ(mn, expectedMin);
      EXPECT_EQ(mx, expectedMax);
      EXPECT_EQ(index, expectedIndex) << "len " << len << " offset " << offset;
    }
  }
  const float v[] = {1, 3, 3, 2};
  float m = 0;
  int32_t k = -1;
  ASSERT_EQ(DspMaxIndex(v, 4, &m, &k), DspOk);
  EXPECT_EQ(m, 3.0f);
  EXPECT_EQ(k, 1);
}

TEST_P(StatisticsTest, MaxIndexReturnsTheFirstOfRepeatedMaxima) {
  for (int32_t len : {34, 100, 4099, 9000}) {
    std::vector<float> v(len, 0.0f);
    for (int32_t i = 0; i < len; ++i) v[i] = static_cast<float>(i % 7);
    const int32_t first = len / 2 + 3, second = len - 2;
    v[first] = 50.0f;
    v[second] = 50.0f;
    float m = 0;
    int32_t k = -1;
    ASSERT_EQ(DspMaxIndex(v.data(), len, &m, &k), DspOk);
    EXPECT_EQ(m, 50.0f);
    EXPECT_EQ(k, first) << len;
  }
}

TEST_P(StatisticsTest, NanPlacementAtThePlainLevel) {
  if (Level() != 0) GTEST_SKIP() << "NaN placement is fixed for the plain level only";
  const float nanFirst[] = {NAN, 1, 2}, nanInside[] = {1, NAN, 2};
  float m = 0;
  ASSERT_EQ(DspMax(nanFirst, 3, &m), DspOk);
  EXPECT_TRUE(std::isnan(m));
  ASSERT_EQ(DspMax(nanInside, 3, &m), DspOk);
  EXPECT_EQ(m, 2.0f);
  ASSERT_EQ(DspMin(nanInside, 3, &m), DspOk);
  EXPECT_EQ(m, 1.0f);
}

TEST_P(StatisticsTest, NanElementsAfterTheFirstAreSkippedAtEveryLevel) {
  std::vector<float> v = dsptest::RandomFloats(100, -5, 5, 17);
  v[40] = NAN;
  v[77] = NAN;
  v[13] = 9.0f;
  v[90] = -9.0f;
  float mx = 0, mn = 0;
  int32_t k = -1;
  ASSERT_EQ(DspMax(v.data(), 100, &mx), DspOk);
  ASSERT_EQ(DspMin(v.data(), 100, &mn), DspOk);
  ASSERT_EQ(DspMaxIndex(v.data(), 100, &mx, &k), DspOk);
  EXPECT_EQ(mx, 9.0f);
  EXPECT_EQ(mn, -9.0f);
  EXPECT_EQ(k, 13);
}

DSP_INSTANTIATE_LEVELS(StatisticsTest);

}  // namespace
