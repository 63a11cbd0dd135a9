// Logarithm, polar conversion, packed and power spectra at every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

using dsptest::Bits;
using dsptest::FromBits;

class SpectrumTest : public dsptest::LevelTest {};

TEST_P(SpectrumTest, LnSpecialValuesAndStatus) {
  struct Case {
    std::vector<float> in;
    std::vector<uint32_t> out;
    DspStatus status;
  };
  const uint32_t kMinusInf = 0xFF800000u, kDefaultNan = 0xFFC00000u;
  const Case cases[] = {
      {{1, 0, -1}, {0, kMinusInf, kDefaultNan}, DspWarnLnZero},
      {{1, -1, 0}, {0, kDefaultNan, kMinusInf}, DspWarnLnNegative},
      {{-0.0f}, {kDefaultNan}, DspWarnLnNegative},
      {{INFINITY}, {0x7F800000u}, DspOk},
      {{-INFINITY}, {kDefaultNan}, DspWarnLnNegative},
      {{FromBits(0xFFC01234u)}, {kDefaultNan}, DspWarnLnNegative},
  };
  for (const Case& c : cases) {
    // Alone and inside a longer vector (the vector path and its tail).
    for (int32_t pad : {0, 13}) {
      std::vector<float> in(pad, 2.0f);
      in.insert(in.end(), c.in.begin(), c.in.end());
      std::vector<float> out(in.size());
      EXPECT_EQ(DspLn(in.data(), out.data(), static_cast<int32_t>(in.size())), c.status);
      for (size_t i = 0; i < c.in.size(); ++i) EXPECT_EQ(Bits(out[pad + i]), c.out[i]) << i;
    }
  }
  // A positive quiet NaN stays a quiet NaN; its payload only at the vector levels.
  const float nan = FromBits(0x7FC00777u);
  float out = 0;
  EXPECT_EQ(DspLn(&nan, &out, 1), DspOk);
  EXPECT_EQ(Bits(out), Level() <= 1 ? 0x7FC00000u : 0x7FC00777u);
  const float signalling = FromBits(0x7F800001u);
  EXPECT_EQ(DspLn(&signalling, &out, 1), DspOk);
  EXPECT_TRUE(std::isnan(out));
  EXPECT_TRUE(Bits(out) & 0x00400000u);
}

TEST_P(SpectrumTest, LnOfOrdinaryTinyAndHugeValues) {
  std::vector<float> in = {FromBits(1), std::ldexp(1.0f, -100), std::ldexp(1.0f, -126), FromBits(0x007FFFFF),
                           1e-30f, 1e30f, 3.4e38f, 0.70710677f, 0.70710683f, 1.0000001f, 0.99999994f};
  auto extra = dsptest::RandomFloats(1000, 1e-6f, 1e6f, 4);
  in.insert(in.end(), extra.begin(), extra.end());
  std::vector<float> out(in.size());
  ASSERT_EQ(DspLn(in.data(), out.data(), static_cast<int32_t>(in.size())), DspOk);
  EXPECT_NEAR(out[0], -103.27893f, 1e-4);
  EXPECT_NEAR(out[1], -69.314718f, 1e-4);
  const int64_t bound = Level() == 0 ? 0 : 3;
  for (size_t i = 0; i < in.size(); ++i) {
    const float reference = static_cast<float>(std::log(static_cast<double>(in[i])));
    // Near 1 the result is small; bound the absolute error there as well.
    const bool nearOne = std::fabs(reference) < 1e-3f;
    if (nearOne) {
      EXPECT_NEAR(out[i], reference, 3e-8) << in[i];
    } else {
      EXPECT_LE(dsptest::UlpDistance(out[i], reference), bound) << in[i] << " -> " << out[i];
    }
  }
}

TEST_P(SpectrumTest, LnIsAccurateOverTheWholeReducedRange) {
  // Every 64th float of [0.5, 2): both halves of the mantissa split and the
  // region near 1 where the series alone makes the result; then the same
  // mantissas at exponents far from zero. Against a long-double logarithm.
  std::vector<float> in;
  for (uint32_t b = Bits(0.5f); b < Bits(2.0f); b += 64) in.push_back(FromBits(b));
  const size_t reduced = in.size();
  for (int exponent : {-60, -13, 7, 41, 62}) {
    for (size_t i = 0; i < reduced; i += 16) in.push_back(std::ldexp(in[i], exponent));
  }
  std::vector<float> out(in.size());
  ASSERT_EQ(DspLn(in.data(), out.data(), static_cast<int32_t>(in.size())), DspOk);
  int64_t worstUlps = 0;
  long double worstNearOne = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const long double exact = std::log(static_cast<long double>(in[i]));
    if (std::fabs(exact) < 1e-3L) {
      worstNearOne = std::max(worstNearOne, std::fabs(static_cast<long double>(out[i]) - exact));
    } else {
      worstUlps = std::max(worstUlps, dsptest::UlpDistance(out[i], static_cast<float>(exact)));
    }
  }
  EXPECT_LE(worstUlps, Level() == 0 ? 0 : 2);
  EXPECT_LE(static_cast<double>(worstNearOne), 1e-10);
}

TEST_P(SpectrumTest, PowerSpectrum) {
  std::vector<DspComplex> in = {{3, 4}, {0, 0}, {-1, 2}};
  auto random = dsptest::RandomFloats(200, -10, 10, 8);
  for (size_t i = 0; i + 1 < random.size(); i += 2) in.push_back({random[i], random[i + 1]});
  std::vector<float> out(in.size());
  ASSERT_EQ(DspPowerSpectrum(in.data(), out.data(), static_cast<int32_t>(in.size())), DspOk);
  EXPECT_EQ(out[0], 25.0f);
  EXPECT_EQ(out[2], 5.0f);
  for (size_t i = 0; i < in.size(); ++i) {
    const double exact = static_cast<double>(in[i].re) * in[i].re + static_cast<double>(in[i].im) * in[i].im;
    EXPECT_LE(dsptest::UlpDistance(out[i], static_cast<float>(exact)), Level() == 0 ? 0 : 1);
    // The vector levels: two single-precision squares and their sum, whatever
    // the step that computed the bin.
    if (Level() >= 1) {
      const float re2 = in[i].re * in[i].re, im2 = in[i].im * in[i].im;
      EXPECT_EQ(Bits(out[i]), Bits(re2 + im2)) << i;
    }
  }
}

TEST_P(SpectrumTest, PackedToComplexIsTheConjugateSymmetricSpectrum) {
  for (int32_t n : {1, 2, 3, 4, 5, 8, 9, 16, 33, 64}) {
    std::vector<float> packed(n);
    for (int32_t i = 0; i < n; ++i) packed[i] = static_cast<float>(i + 1) * (i % 3 == 2 ? -1.0f : 1.0f);
    if (n >= 3) packed[2] = 0.0f;  // +0 imaginary part: its mirror is -0
    std::vector<DspComplex> out(n + 1, DspComplex{99, 99});
    ASSERT_EQ(DspPackedToComplex(packed.data(), out.data(), n), DspOk);
    EXPECT_EQ(out[0].re, packed[0]);
    EXPECT_EQ(Bits(out[0].im), 0u);
    for (int32_t k = 1; k <= (n - 1) / 2; ++k) {
      EXPECT_EQ(out[k].re, packed[2 * k - 1]);
      EXPECT_EQ(Bits(out[k].im), Bits(packed[2 * k]));
      EXPECT_EQ(out[n - k].re, packed[2 * k - 1]);
      EXPECT_EQ(Bits(out[n - k].im), Bits(packed[2 * k]) ^ 0x80000000u) << n << "/" << k;
    }
    if (n % 2 == 0) {
      EXPECT_EQ(out[n / 2].re, packed[n - 1]);
      EXPECT_EQ(Bits(out[n / 2].im), 0u);
    }
    EXPECT_EQ(out[n].re, 99.0f) << "wrote past bin " << n - 1;
  }
}

TEST_P(SpectrumTest, PolarToCart) {
  const double pi = 3.14159265358979323846;
  const float magnitude[] = {2, 2, 1, 3, 0.5f};
  const float phase[] = {static_cast<float>(pi / 2), static_cast<float>(-pi), 0.0f, 1.0f, -2.5f};
  float re[5], im[5];
  ASSERT_EQ(DspPolarToCart(magnitude, phase, re, im, 5), DspOk);
  EXPECT_NEAR(re[0], 0.0f, 1e-6);
  EXPECT_NEAR(im[0], 2.0f, 1e-6);
  EXPECT_NEAR(re[1], -2.0f, 1e-6);
  EXPECT_NEAR(im[1], 0.0f, 1e-6);
  EXPECT_NEAR(re[2], 1.0f, 6e-8);
  EXPECT_EQ(im[2], 0.0f);

  const int32_t n = 1001;
  const auto mags = dsptest::RandomFloats(n, 0, 4, 21);
  const auto phases = dsptest::RandomFloats(n, -12, 12, 22);
  std::vector<float> r(n), m(n);
  ASSERT_EQ(DspPolarToCart(mags.data(), phases.data(), r.data(), m.data(), n), DspOk);
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_NEAR(r[i], mags[i] * std::cos(static_cast<double>(phases[i])), 2e-6 * 4) << phases[i];
    ASSERT_NEAR(m[i], mags[i] * std::sin(static_cast<double>(phases[i])), 2e-6 * 4) << phases[i];
  }
  // The phase array may also be the re output.
  std::vector<float> aliased = phases, im2(n);
  ASSERT_EQ(DspPolarToCart(mags.data(), aliased.data(), aliased.data(), im2.data(), n), DspOk);
  for (int32_t i = 0; i < n; ++i) {
    ASSERT_EQ(Bits(aliased[i]), Bits(r[i]));
    ASSERT_EQ(Bits(im2[i]), Bits(m[i]));
  }
}

TEST_P(SpectrumTest, MulPackedConjMultipliesByTheConjugate) {
  for (int32_t n : {1, 2, 3, 8, 9, 11, 12}) {
    const auto s = dsptest::RandomFloats(n, -2, 2, 31 + n);
    auto d = dsptest::RandomFloats(n, -2, 2, 41 + n);
    const auto original = d;
    ASSERT_EQ(DspMulPackedConj(s.data(), d.data(), n), DspOk);
    EXPECT_FLOAT_EQ(d[0], s[0] * original[0]);
    if (n % 2 == 0) {
      EXPECT_FLOAT_EQ(d[n - 1], s[n - 1] * original[n - 1]);
    }
    for (int32_t k = 0; k < (n - 1) / 2; ++k) {
      const double sr = s[1 + 2 * k], si = s[2 + 2 * k], dr = original[1 + 2 * k], di = original[2 + 2 * k];
      EXPECT_NEAR(d[1 + 2 * k], sr * dr + si * di, 1e-6);
      EXPECT_NEAR(d[2 + 2 * k], si * dr - sr * di, 1e-6);
    }
    // With s = d the pairs become |d|^2 with a zero imaginary part.
    auto same = original;
    ASSERT_EQ(DspMulPackedConj(same.data(), same.data(), n), DspOk);
    for (int32_t k = 0; k < (n - 1) / 2; ++k) EXPECT_EQ(same[2 + 2 * k], 0.0f);
  }
}

DSP_INSTANTIATE_LEVELS(SpectrumTest);

}  // namespace
