// The Kaiser window at every level, against the exact Bessel function and
// an independent implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

class KaiserTest : public dsptest::LevelTest {};

double ExactWindow(int32_t n, double alpha, int32_t k) {
  const double beta = std::fabs(alpha) * (n - 1) / 2.0;
  const double x = std::fabs(alpha) * std::sqrt(static_cast<double>(k) * (n - 1 - k));
  return std::cyl_bessel_i(0.0, x) / std::cyl_bessel_i(0.0, beta);
}

TEST_P(KaiserTest, ShortWindows) {
  float one = 0.75f;
  EXPECT_EQ(DspWinKaiserInPlace(&one, 1, 1e30f), DspOk);
  EXPECT_EQ(DspWinKaiserInPlace(&one, 1, INFINITY), DspOk);
  EXPECT_EQ(one, 0.75f);

  for (float alpha : {0.5f, -0.5f, 3.0f, 9.0f}) {
    float two[] = {2.0f, 2.0f};
    ASSERT_EQ(DspWinKaiserInPlace(two, 2, alpha), DspOk);
    const double end2 = 1.0 / std::cyl_bessel_i(0.0, std::fabs(alpha) / 2.0);
    EXPECT_NEAR(two[0], 2.0 * end2, 4e-7);
    EXPECT_EQ(two[0], two[1]);

    float three[] = {1.0f, 5.0f, 1.0f};
    ASSERT_EQ(DspWinKaiserInPlace(three, 3, alpha), DspOk);
    EXPECT_NEAR(three[0], 1.0 / std::cyl_bessel_i(0.0, std::fabs(alpha)), 2e-7);
    EXPECT_EQ(three[1], 5.0f);  // the middle factor is exactly 1
    EXPECT_EQ(three[0], three[2]);
  }
}

TEST_P(KaiserTest, AlphaZeroLeavesTheVectorUnchanged) {
  auto v = dsptest::RandomFloats(101, -3, 3, 12);
  const auto original = v;
  ASSERT_EQ(DspWinKaiserInPlace(v.data(), 101, 0.0f), DspOk);
  EXPECT_EQ(v, original);
}

TEST_P(KaiserTest, AlphaLimit) {
  std::vector<float> v(77, 1.0f);
  EXPECT_EQ(DspWinKaiserInPlace(v.data(), 77, 1.0f), DspOk);  // beta = 38
  std::vector<float> w(77, 1.0f);
  EXPECT_EQ(DspWinKaiserInPlace(w.data(), 77, std::nextafter(1.0f, 2.0f)), DspErrKaiserAlpha);
  EXPECT_EQ(DspWinKaiserInPlace(w.data(), 77, -1.01f), DspErrKaiserAlpha);
  EXPECT_EQ(DspWinKaiserInPlace(w.data(), 2, INFINITY), DspErrKaiserAlpha);
  for (float f : w) ASSERT_EQ(f, 1.0f);
  EXPECT_NEAR(v[0], 1.0 / std::cyl_bessel_i(0.0, 38.0), 1e-20);
  EXPECT_NEAR(v[38], 1.0f, 0.0f);
}

TEST_P(KaiserTest, NanAlphaGivesNanExceptTheOddMiddle) {
  std::vector<float> v(9, 1.0f);
  ASSERT_EQ(DspWinKaiserInPlace(v.data(), 9, NAN), DspOk);
  for (int i = 0; i < 9; ++i) {
    if (i == 4) {
      EXPECT_EQ(v[i], 1.0f);
    } else {
      EXPECT_TRUE(std::isnan(v[i])) << i;
    }
  }
}

TEST_P(KaiserTest, SpectrumEngineWindowAgainstTheBesselFunction) {
  const int32_t n = 16384;
  const float alpha = 0.001f;
  std::vector<float> w(n, 1.0f);
  ASSERT_EQ(DspWinKaiserInPlace(w.data(), n, alpha), DspOk);
  double worst = 0;
  for (int32_t k = 0; k < n; ++k) worst = std::max(worst, std::fabs(w[k] - ExactWindow(n, alpha, k)));
  EXPECT_LT(worst, 2e-7);
  EXPECT_EQ(w[0], w[n - 1]);
  EXPECT_EQ(w[8191], w[8192]);
  // Just below 1 exactly; the nearest float is 1.
  EXPECT_LE(w[8191], 1.0f);
  EXPECT_GT(w[8191], 0.99999f);
  // A window with an element at x = 3.75 exactly takes the asymptotic form
  // there and stays continuous.
  std::vector<float> odd(5, 1.0f);
  ASSERT_EQ(DspWinKaiserInPlace(odd.data(), 5, 3.75f / 2.0f), DspOk);  // x = 3.75 at k = 1
  EXPECT_NEAR(odd[1], ExactWindow(5, 3.75 / 2.0, 1), 2e-7);
}

TEST_P(KaiserTest, AgreesWithAnIndependentImplementation) {
  const struct {
    int32_t n;
    float alpha;
  } windows[] = {{16384, 0.001f}, {1000, 0.05f}, {31, 1.2f}};
  // scipy takes beta; give it the one of the float alpha.
  std::ostringstream script;
  script.precision(17);
  script << "import sys\n"
            "try:\n"
            "    from scipy.signal.windows import kaiser\n"
            "except Exception:\n"
            "    sys.exit(3)\n";
  for (const auto& window : windows) {
    script << "print(' '.join('%.12e' % v for v in kaiser(" << window.n << ", "
           << static_cast<double>(window.alpha) * (window.n - 1) / 2.0 << ", sym=True)))\n";
  }
  std::string output;
  ASSERT_TRUE(dsptest::RunPython(script.str(), output)) << "python3 with scipy (in scripts/packages.txt) did not run";
  std::istringstream lines(output);
  for (const auto& window : windows) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream values(line);
    std::vector<float> w(window.n, 1.0f);
    ASSERT_EQ(DspWinKaiserInPlace(w.data(), window.n, window.alpha), DspOk);
    double worst = 0;
    for (int32_t k = 0; k < window.n; ++k) {
      double reference = 0;
      ASSERT_TRUE(values >> reference);
      worst = std::max(worst, std::fabs(w[k] - reference));
    }
    EXPECT_LT(worst, 2e-7) << "n " << window.n;
  }
}

DSP_INSTANTIATE_LEVELS(KaiserTest);

}  // namespace
