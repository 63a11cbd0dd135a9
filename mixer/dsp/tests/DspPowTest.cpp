// Powers with a constant exponent against the C library at every level.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

using dsptest::Bits;
using dsptest::FromBits;

class PowTest : public dsptest::LevelTest {};

float Pow(float x, float p, DspStatus* status = nullptr) {
  float out = 0;
  const DspStatus s = DspPowConst(&x, p, &out, 1);
  if (status) *status = s;
  return out;
}

TEST_P(PowTest, ExactAndWellKnownValues) {
  EXPECT_EQ(Pow(2, 3), 8.0f);
  EXPECT_EQ(Pow(4, 0.5f), 2.0f);
  EXPECT_EQ(Pow(2, 0.5f), 1.4142135f);
  DspStatus status = -1;
  EXPECT_EQ(Pow(-2, 3, &status), -8.0f);
  EXPECT_EQ(status, DspOk);
  EXPECT_EQ(Pow(-2, 2, &status), 4.0f);
  EXPECT_EQ(status, DspOk);
  EXPECT_EQ(Pow(2, 200), INFINITY);
  EXPECT_EQ(Bits(Pow(2, -200)), 0u);
  EXPECT_EQ(Pow(-3, 201), -INFINITY);  // the sign of an odd power survives the overflow
}

TEST_P(PowTest, SpecialValuesFollowTheCLibrary) {
  const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 0.5f, -0.5f, INFINITY, -INFINITY, NAN,
                            1e-40f, -1e-40f, 3.0f};
  const float exponents[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, 3.0f, -3.0f, 0.5f, -0.5f, INFINITY, -INFINITY,
                             NAN, 16777216.0f, 33554434.0f, 2.5f};
  for (float p : exponents) {
    std::vector<float> in(std::begin(specials), std::end(specials));
    std::vector<float> out(in.size());
    const DspStatus status = DspPowConst(in.data(), p, out.data(), static_cast<int32_t>(in.size()));
    bool anyDomainOrPole = false;
    for (size_t i = 0; i < in.size(); ++i) {
      std::feclearexcept(FE_ALL_EXCEPT);
      const float reference = std::pow(in[i], p);
      if (std::fetestexcept(FE_INVALID | FE_DIVBYZERO)) anyDomainOrPole = true;
      // Zero to the power -infinity counts as a pole here, unlike in the C library.
      if (in[i] == 0.0f && p == -INFINITY) anyDomainOrPole = true;
      if (std::isnan(reference)) {
        EXPECT_TRUE(std::isnan(out[i])) << in[i] << "^" << p;
      } else {
        EXPECT_LE(dsptest::UlpDistance(out[i], reference), 1) << in[i] << "^" << p << " = " << out[i];
        EXPECT_EQ(std::signbit(out[i]), std::signbit(reference)) << in[i] << "^" << p;
      }
    }
    EXPECT_EQ(status, anyDomainOrPole ? DspWarnPowDomain : DspOk) << "exponent " << p;
  }
}

TEST_P(PowTest, DomainErrorsAndPoles) {
  DspStatus status = 0;
  EXPECT_EQ(Bits(Pow(-2, 0.5f, &status)), 0xFFC00000u);
  EXPECT_EQ(status, DspWarnPowDomain);
  EXPECT_EQ(Pow(0.0f, -1, &status), INFINITY);
  EXPECT_EQ(status, DspWarnPowDomain);
  EXPECT_EQ(Pow(-0.0f, -3, &status), -INFINITY);
  EXPECT_EQ(status, DspWarnPowDomain);
  EXPECT_EQ(Bits(Pow(0.0f, 2, &status)), 0u);
  EXPECT_EQ(status, DspOk);
  EXPECT_EQ(Bits(Pow(-0.0f, 3, &status)), 0x80000000u);
  EXPECT_EQ(status, DspOk);
  EXPECT_EQ(Pow(0.0f, -INFINITY, &status), INFINITY);
  EXPECT_EQ(status, DspWarnPowDomain);
  EXPECT_EQ(Pow(NAN, 0.0f), 1.0f);
  EXPECT_EQ(Pow(1.0f, NAN), 1.0f);
  EXPECT_EQ(Pow(-1.0f, INFINITY), 1.0f);
  EXPECT_EQ(Pow(-1.0f, -INFINITY), 1.0f);

  // A domain error inside a vector: every other element is still computed.
  std::vector<float> v = {2, 3, -2, 4, 5, 6, 7, 8, 9, 10, 0.25f};
  std::vector<float> out(v.size());
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(DspPowConst(v.data(), 0.5f, out.data(), static_cast<int32_t>(v.size())), DspWarnPowDomain);
  EXPECT_TRUE(std::fetestexcept(FE_INVALID));
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] < 0) {
      EXPECT_TRUE(std::isnan(out[i]));
    } else {
      EXPECT_LE(dsptest::UlpDistance(out[i], std::sqrt(v[i])), 1) << v[i];
    }
  }
}

TEST_P(PowTest, OrdinaryInputsWithinOneUlpAndTheFadeRamp) {
  // Exponent 0 is exact; the bound at the plain levels is the nearest float.
  const int64_t bound = Level() <= 1 ? 0 : 1;
  for (float p : {0.3f, 2.0f, -1.7f, 7.25f, 0.001f, 40.0f}) {
    auto in = dsptest::RandomFloats(1003, 0.01f, 8.0f, 91);
    std::vector<float> out(in.size());
    ASSERT_GE(DspPowConst(in.data(), p, out.data(), static_cast<int32_t>(in.size())), 0);
    for (size_t i = 0; i < in.size(); ++i) {
      const float reference = static_cast<float>(std::pow(static_cast<double>(in[i]), static_cast<double>(p)));
      ASSERT_LE(dsptest::UlpDistance(out[i], reference), bound) << in[i] << "^" << p;
    }
  }
  // In place on the persistence ramp from 0.1 towards 1.
  const int32_t n = 256;
  std::vector<float> ramp(n), original(n);
  ASSERT_EQ(DspRamp(ramp.data(), n, 0.1f, 0.9f / n), DspOk);
  original = ramp;
  ASSERT_EQ(DspPowConst(ramp.data(), 3.3f, ramp.data(), n), DspOk);
  for (int32_t i = 0; i < n; ++i) {
    const float reference = static_cast<float>(std::pow(static_cast<double>(original[i]), static_cast<double>(3.3f)));
    ASSERT_LE(dsptest::UlpDistance(ramp[i], reference), bound);
  }
}

TEST_P(PowTest, CallerSseControlIsRestored) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0xE000u) | 0x4000u);  // round up
  auto in = dsptest::RandomFloats(64, 0.5f, 2.0f, 3);
  std::vector<float> out(64);
  const DspStatus status = DspPowConst(in.data(), 1.5f, out.data(), 64);
  const unsigned after = _mm_getcsr();
  _mm_setcsr(saved);
  EXPECT_EQ(status, DspOk);
  EXPECT_EQ(after & 0xE000u, 0x4000u);
  for (int i = 0; i < 64; ++i) {
    EXPECT_LE(dsptest::UlpDistance(out[i], static_cast<float>(std::pow(static_cast<double>(in[i]), 1.5))), 1);
  }
}

DSP_INSTANTIATE_LEVELS(PowTest);

}  // namespace
