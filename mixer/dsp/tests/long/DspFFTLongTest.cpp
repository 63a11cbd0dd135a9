// The real FFT at orders 23 to 27 at every level: chosen bins against a
// long-double DFT, the round trip, and the inverse scaling of the large path.
// Minutes of work and gigabytes of memory: it runs only when ZARN_DSP_LONG
// is set (ZARN_DSP_LONG=1 ctest -L dsp-long).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

class FFTLongTest : public dsptest::LevelTest {
 protected:
  void SetUp() override {
    const char* wanted = std::getenv("ZARN_DSP_LONG");
    if (!wanted || !*wanted || *wanted == '0') GTEST_SKIP() << "set ZARN_DSP_LONG=1 to run the long orders";
    LevelTest::SetUp();
  }
};

TEST_P(FFTLongTest, Orders23To27AgainstChosenBinsAndTheRoundTrip) {
  for (int32_t order = 23; order <= 27; ++order) {
    const int64_t n = int64_t{1} << order;
    const std::vector<float> x = dsptest::RandomFloats(static_cast<size_t>(n), -1, 1, 500u + order);
    DspFFTSpecReal* record = nullptr;
    ASSERT_EQ(DspFFTInitAllocReal(&record, order, 2, 0), DspOk) << order;
    std::vector<float> spectrum(static_cast<size_t>(n));
    ASSERT_EQ(DspFFTForwardRealToPacked(x.data(), spectrum.data(), record, nullptr), DspOk);
    const double rms = std::sqrt(n / 3.0);
    for (int64_t bin : {int64_t{1}, n / 4 + 3, n / 2 - 7}) {
      long double re = 0, im = 0;
      dsptest::DftBin(x, bin, re, im);
      EXPECT_NEAR(spectrum[2 * bin - 1], static_cast<double>(re), 3e-6 * rms) << order << " bin " << bin;
      EXPECT_NEAR(spectrum[2 * bin], static_cast<double>(im), 3e-6 * rms) << order << " bin " << bin;
    }
    std::vector<float> back(static_cast<size_t>(n));
    ASSERT_EQ(DspFFTInversePackedToReal(spectrum.data(), back.data(), record, nullptr), DspOk);
    double error = 0, energy = 0;
    for (int64_t i = 0; i < n; ++i) {
      error += (static_cast<double>(back[i]) - x[i]) * (static_cast<double>(back[i]) - x[i]);
      energy += static_cast<double>(x[i]) * x[i];
    }
    EXPECT_LT(std::sqrt(error / energy), 5e-7) << order;
    // Unscaled, the inverse is exactly N times the scaled one.
    DspFFTSpecReal* plain = nullptr;
    ASSERT_EQ(DspFFTInitAllocReal(&plain, order, 8, 0), DspOk);
    std::vector<float> unscaled(static_cast<size_t>(n));
    ASSERT_EQ(DspFFTInversePackedToReal(spectrum.data(), unscaled.data(), plain, nullptr), DspOk);
    int64_t differing = 0;
    for (int64_t i = 0; i < n; ++i) differing += back[i] * static_cast<float>(n) != unscaled[i];
    EXPECT_EQ(differing, 0) << order;
    DspFFTFree(plain);
    DspFFTFree(record);
  }
}

DSP_INSTANTIATE_LEVELS(FFTLongTest);

}  // namespace
