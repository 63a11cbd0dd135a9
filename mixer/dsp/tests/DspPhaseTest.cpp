// The four-quadrant arctangent against the C library at every level.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

using dsptest::Bits;

class PhaseTest : public dsptest::LevelTest {
 protected:
  // Largest error of the level for ordinary inputs, in radians.
  double Bound() const { return Level() == 0 ? 0.0 : Level() == 1 ? 2.5e-7 : 1.7e-4; }
};

TEST_P(PhaseTest, QuadrantsAndSpecialValues) {
  const float pi = 3.14159274f;
  struct Case {
    float y, x;
  };
  const Case exactCases[] = {{0, -1},  {-0.0f, -1}, {0, 1},     {-0.0f, 1},   {1, 0},     {1, -0.0f},
                             {-1, 0},  {0, 0},      {-0.0f, 0}, {0, -0.0f},  {-0.0f, -0.0f},
                             {INFINITY, 1}, {INFINITY, INFINITY}, {INFINITY, -INFINITY}, {-INFINITY, -INFINITY},
                             {1, INFINITY}, {1, -INFINITY}, {-1, -INFINITY}, {1e-45f, 1}, {3e38f, 1e-3f}};
  // Alone (scalar paths) and in a group of eight with ordinary values.
  for (const Case& c : exactCases) {
    for (int32_t pad : {0, 7}) {
      std::vector<float> y(pad, 0.3f), x(pad, 0.7f);
      y.push_back(c.y);
      x.push_back(c.x);
      std::vector<float> out(y.size());
      ASSERT_EQ(DspPhase(y.data(), x.data(), out.data(), static_cast<int32_t>(y.size())), DspOk);
      const float reference = std::atan2(c.y, c.x);
      if (std::fabs(c.y) < 1e-30f || std::fabs(c.x) < 1e-30f || std::isinf(c.x) || std::isinf(c.y) ||
          Level() == 0) {
        EXPECT_EQ(Bits(out[pad]), Bits(reference)) << c.y << ", " << c.x;
      } else {
        EXPECT_NEAR(out[pad], reference, Bound() + 1e-7) << c.y << ", " << c.x;
      }
      // The ordinary neighbours keep their values within the level's bound.
      for (int32_t i = 0; i < pad; ++i) EXPECT_NEAR(out[i], std::atan2(0.3f, 0.7f), Bound() + 1e-7);
    }
  }
  float out[3];
  const float y[] = {1, 1, -1}, x[] = {1, -1, -1};
  ASSERT_EQ(DspPhase(y, x, out, 3), DspOk);
  EXPECT_NEAR(out[0], pi / 4, Bound() + 6e-8);
  EXPECT_NEAR(out[1], 3 * pi / 4, Bound() + 2.4e-7);
  EXPECT_NEAR(out[2], -3 * pi / 4, Bound() + 2.4e-7);
  if (Level() == 0) {
    EXPECT_EQ(out[0], 0.785398185f);
    EXPECT_EQ(out[1], 2.3561945f);
  }
  const float nanY[] = {NAN}, one[] = {1};
  ASSERT_EQ(DspPhase(nanY, one, out, 1), DspOk);
  EXPECT_TRUE(std::isnan(out[0]));
}

TEST_P(PhaseTest, OrdinaryInputsWithinTheLevelsBound) {
  const int32_t n = 8195;  // not a multiple of 8 or 4
  auto y = dsptest::RandomFloats(n, -100, 100, 61);
  auto x = dsptest::RandomFloats(n, -100, 100, 62);
  for (int32_t i = 0; i < 200; ++i) {
    y[i] *= 1e-6f;  // far below x: the quotient itself
    x[200 + i] *= 1e-6f;  // far above: near pi/2
  }
  y[5000] = 0.0f;  // a zero inside one group of eight
  std::vector<float> out(n);
  ASSERT_EQ(DspPhase(y.data(), x.data(), out.data(), n), DspOk);
  double worst = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double exact = std::atan2(static_cast<double>(y[i]), static_cast<double>(x[i]));
    if (Level() == 0) {
      ASSERT_LE(dsptest::UlpDistance(out[i], static_cast<float>(exact)), 0) << y[i] << ", " << x[i];
    }
    worst = std::max(worst, std::fabs(out[i] - exact));
    ASSERT_LE(std::fabs(out[i]), 3.14159274f);
  }
  EXPECT_LE(worst, Bound() + 2.4e-7);
  // The destination may be one of the inputs.
  std::vector<float> inPlace = y;
  ASSERT_EQ(DspPhase(inPlace.data(), x.data(), inPlace.data(), n), DspOk);
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(Bits(inPlace[i]), Bits(out[i]));
}

TEST_P(PhaseTest, CallerSseControlIsRestored) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0xE000u) | 0x8000u);  // flush to zero
  const float y[] = {1, 2, 3, 4, 5, 6, 7, 8}, x[] = {8, 7, 6, 5, 4, 3, 2, 1};
  float out[8];
  const DspStatus status = DspPhase(y, x, out, 8);
  const unsigned after = _mm_getcsr();
  _mm_setcsr(saved);
  EXPECT_EQ(status, DspOk);
  EXPECT_EQ(after & 0xE000u, 0x8000u);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i], std::atan2(y[i], x[i]), Bound() + 1e-7);
}

DSP_INSTANTIATE_LEVELS(PhaseTest);

}  // namespace
