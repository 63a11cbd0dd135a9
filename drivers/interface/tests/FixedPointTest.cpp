#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "drivers/interface/shell/FilterCascade.h"
#include "drivers/interface/shell/FixedPoint64.h"
#include "platform/wdm/dbg.h"

namespace {

FixedPoint64 F(double v) { return FixedPoint64::FromDouble(v); }

TEST(FixedPoint64, StoresFractionWordThenIntegerWord) {
  const FixedPoint64 value(-2, 0x80000000u);  // -1.5
  uint32_t words[2];
  std::memcpy(words, &value, sizeof(words));
  EXPECT_EQ(words[0], 0x80000000u);
  EXPECT_EQ(static_cast<int32_t>(words[1]), -2);
  EXPECT_EQ(value.Raw(), -(int64_t{3} << 31));
  EXPECT_DOUBLE_EQ(value.ToDouble(), -1.5);
}

TEST(FixedPoint64, MultipliesSignedValues) {
  struct Case {
    double a, b, product;
  } cases[] = {
      {1.5, 2.0, 3.0}, {-1.5, 2.0, -3.0}, {-1.5, -2.0, 3.0}, {0.5, 0.5, 0.25},
      {1000.25, -0.125, -125.03125}, {0.0, -7.0, 0.0}, {-0.75, 0.5, -0.375},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ((F(c.a) * F(c.b)).ToDouble(), c.product) << c.a << " x " << c.b;
  }
}

TEST(FixedPoint64, DividesWithinOneUnitOfTheLastPlace) {
  struct Case {
    double dividend, divisor;
  } cases[] = {{3.0, 2.0}, {-3.0, 2.0}, {1.0, 3.0}, {-7.25, -0.5}, {12345.678, 3.25}, {0.001, 1000.0}, {48000.0, 44100.0}};
  for (const Case& c : cases) {
    const double expected = c.dividend / c.divisor;
    EXPECT_NEAR((F(c.dividend) / F(c.divisor)).ToDouble(), expected, std::fabs(expected) * 1e-8 + 1e-9)
        << c.dividend << " / " << c.divisor;
  }
  EXPECT_EQ(F(3.0) / F(2.0), F(1.5));
}

TEST(FixedPoint64, DivisionByZeroSaturatesAndSaysSo) {
  platform::wdm::DebugLog::Clear();
  EXPECT_EQ(F(1.0) / F(0.0), FixedPoint64(0x7FFFFFFF, 0));
  EXPECT_EQ(F(-1.0) / F(0.0), FixedPoint64(static_cast<int32_t>(0x80000001u), 0));
  EXPECT_EQ(F(0.0) / F(0.0), FixedPoint64(0x7FFFFFFF, 0));
  // A divisor that the normalisation shifts down to 0 counts as 0.
  EXPECT_EQ(F(1.0) / FixedPoint64::FromRaw(1), FixedPoint64(0x7FFFFFFF, 0));
  EXPECT_EQ(F(-1.0) / FixedPoint64::FromRaw(1), FixedPoint64(static_cast<int32_t>(0x80000001u), 0));
  const auto lines = platform::wdm::DebugLog::Lines();
  ASSERT_EQ(lines.size(), 5u);
  for (const auto& line : lines) EXPECT_EQ(line.text, "Overflow in FixedPoint64 operator/\n");
  // A divisor just large enough to survive the normalisation divides
  // normally: -1.0 / 2^-31 is exactly -2^31.
  EXPECT_EQ(F(-1.0) / FixedPoint64::FromRaw(2), FixedPoint64(static_cast<int32_t>(0x80000000u), 0));
  EXPECT_EQ(platform::wdm::DebugLog::Lines().size(), 5u);
  EXPECT_EQ(lines[0].component, 79u);
  EXPECT_EQ(lines[0].level, 0u);
}

TEST(FixedPoint64, MostNegativeByMinusOneSaturatesInsteadOfTrapping) {
  const FixedPoint64 mostNegative = FixedPoint64::FromRaw(INT64_MIN);
  EXPECT_EQ(mostNegative / FixedPoint64::FromRaw(-(int64_t{1} << 32)), FixedPoint64(0x7FFFFFFF, 0));
  EXPECT_EQ(mostNegative % FixedPoint64::FromRaw(-1), FixedPoint64());
}

TEST(FixedPoint64, RemainderOfRawValues) {
  EXPECT_EQ(F(7.5) % F(2.0), F(1.5));
  EXPECT_EQ(F(-7.5) % F(2.0), F(-1.5));
  EXPECT_EQ(F(7.5) % F(0.0), FixedPoint64());
}

TEST(FilterCascade, WithoutSectionsAndUnityGainPassesTheInput) {
  FilterCascade cascade;
  cascade.Construct(0, nullptr, FilterCascade::kUnity);
  for (int32_t sample : {0, 1, -1, 12345, -98765, INT32_MAX, INT32_MIN}) EXPECT_EQ(cascade.Process(sample), sample);
}

TEST(FilterCascade, GainProductRoundsTowardsZeroForNegativeCoefficients) {
  // 0x...1 lower bits times -0.5: the lower product is truncated towards zero.
  EXPECT_EQ(FilterCascade::Multiply(1, -(1 << 29)), 0);
  EXPECT_EQ(FilterCascade::Multiply(3, -(1 << 29)), -1);
  EXPECT_EQ(FilterCascade::Multiply(int64_t{5} << 32, 1 << 29), int64_t{5} << 31);
}

// A direct-form-II section y = w + h*w1 + w2, w = x - e*w1 - d*w2, in doubles.
TEST(FilterCascade, MatchesAFloatingPointReferenceAndSaturates) {
  const double d = 0.25, e = -0.5, h = 2.0 * 0.3, gain = 0.5;
  const FilterCoefficients coefficients[2] = {
      {static_cast<int32_t>(d * (1 << 30)), static_cast<int32_t>(e * (1 << 30)), static_cast<int32_t>(h * (1 << 30))},
      {0, 0, 0},
  };
  FilterCascade cascade;
  cascade.Construct(2, coefficients, static_cast<int32_t>(gain * (1 << 30)));
  double w1[2] = {0, 0}, w2[2] = {0, 0};
  for (int n = 0; n < 200; ++n) {
    const int32_t sample = static_cast<int32_t>(std::lround(1e6 * std::sin(n * 0.3)));
    double x = sample * gain;
    const double c[2][3] = {{d, e, h}, {0, 0, 0}};
    for (int s = 0; s < 2; ++s) {
      const double w = x - c[s][1] * w1[s] - c[s][0] * w2[s];
      x = w + c[s][2] * w1[s] + w2[s];
      w2[s] = w1[s];
      w1[s] = w;
    }
    EXPECT_NEAR(cascade.Process(sample), x, 2.0) << "sample " << n;
  }
  FilterCascade loud;
  const FilterCoefficients boost = {0, 0, FilterCascade::kUnity};
  loud.Construct(1, &boost, FilterCascade::kUnity);
  loud.Process(INT32_MAX);
  EXPECT_EQ(loud.Process(INT32_MAX), INT32_MAX);  // 2 x max does not fit
  FilterCascade quiet;
  quiet.Construct(1, &boost, FilterCascade::kUnity);
  quiet.Process(INT32_MIN);
  EXPECT_EQ(quiet.Process(INT32_MIN), INT32_MIN);
}

TEST(FilterCascade, SavedStateResumesTheStreamAndResetForgetsIt) {
  const FilterCoefficients coefficients[3] = {
      {1 << 28, -(1 << 29), 3 << 28}, {-(1 << 27), 1 << 28, 1 << 29}, {1 << 26, 1 << 26, -(1 << 28)}};
  auto input = [](int n) { return static_cast<int32_t>((n * 7919) % 20001 - 10000) * 50; };
  FilterCascade straight;
  straight.Construct(3, coefficients, FilterCascade::kUnity / 2);
  std::vector<int32_t> expected;
  for (int n = 0; n < 64; ++n) expected.push_back(straight.Process(input(n)));

  FilterCascade first;
  first.Construct(3, coefficients, FilterCascade::kUnity / 2);
  for (int n = 0; n < 32; ++n) ASSERT_EQ(first.Process(input(n)), expected[n]);
  ASSERT_EQ(first.StateBytes(), 48u);
  uint8_t saved[48 + 4];
  std::memset(saved, 0xEE, sizeof(saved));
  first.SaveState(saved);
  EXPECT_EQ(saved[48], 0xEE);  // exactly 16 bytes per section
  // A cascade that ran on other input picks the stream up from the saved state.
  FilterCascade second;
  second.Construct(3, coefficients, FilterCascade::kUnity / 2);
  for (int n = 0; n < 5; ++n) second.Process(123456);
  second.RestoreState(saved);
  for (int n = 32; n < 64; ++n) ASSERT_EQ(second.Process(input(n)), expected[n]) << n;
  // After a reset it behaves as a new cascade.
  second.Reset();
  for (int n = 0; n < 16; ++n) ASSERT_EQ(second.Process(input(n)), expected[n]) << n;
}

}  // namespace
