// The real FFT at orders 23 to 27: chosen bins against a long-double DFT,
// the round trip, and the inverse scaling of the large path. Each long order
// runs at one processor level in every run (CI's form, about a minute and
// 4 GB at order 27); ZARN_DSP_LONG=1 adds every order at every level
// (minutes of work: ZARN_DSP_LONG=1 ctest -L dsp-long).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/DspTesting.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

// One long order at the level in force.
void CheckLongOrder(int32_t order) {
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

// ThreadSanitizer keeps four bytes of shadow for every byte touched: order
// 27 would want about 20 GB there. The transform runs on one thread, so
// that build stops at order 25; the others run every long order.
#if defined(__SANITIZE_THREAD__)
constexpr int32_t kHighestOrder = 25;
#else
constexpr int32_t kHighestOrder = 27;
#endif

// Each long order at one level, the highest orders at the highest levels
// (the ones real processors run): 23 plain, 24 SSE, 25 SSE2, 26 SSE3,
// 27 SSE4.1. A processor below a level runs that order at its own highest.
class FFTLongOrder : public ::testing::TestWithParam<int32_t> {
 protected:
  static int32_t LevelOf(int32_t order) {
    static const int32_t kLevels[] = {0, 1, 2, 3, 5};
    return std::min(kLevels[order - 23], DspMachineLevel());
  }
  void SetUp() override { fPrevious = DspForceVariantIndex(LevelOf(GetParam())); }
  void TearDown() override { DspForceVariantIndex(fPrevious); }

 private:
  int32_t fPrevious = 0;
};

TEST_P(FFTLongOrder, AgainstChosenBinsAndTheRoundTripAtOneLevel) {
  ASSERT_EQ(DspForceVariantIndex(LevelOf(GetParam())), LevelOf(GetParam()));
  CheckLongOrder(GetParam());
}

INSTANTIATE_TEST_SUITE_P(EachOrder, FFTLongOrder, ::testing::Range(23, kHighestOrder + 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return "Order" + std::to_string(info.param);
                         });

// Every long order at every level: only with ZARN_DSP_LONG=1, registered
// then and not listed otherwise (no skip).
class FFTLongEveryLevel : public ::testing::Test {
 public:
  explicit FFTLongEveryLevel(int32_t level) : fLevel(level) {}
  void SetUp() override { fPrevious = DspForceVariantIndex(fLevel); }
  void TearDown() override { DspForceVariantIndex(fPrevious); }
  void TestBody() override {
    for (int32_t order = 23; order <= kHighestOrder; ++order) {
      SCOPED_TRACE(order);
      CheckLongOrder(order);
    }
  }

 private:
  int32_t fLevel;
  int32_t fPrevious = 0;
};

[[maybe_unused]] const bool kEveryLevelRegistered = [] {
  const char* wanted = std::getenv("ZARN_DSP_LONG");
  if (!wanted || !*wanted || *wanted == '0') return false;
  static const char* const kNames[] = {"Plain", "Sse", "Sse2", "Sse3", "Ssse3", "Sse4"};
  for (int32_t level = 0; level <= DspMachineLevel(); ++level)
    ::testing::RegisterTest("FFTLongEveryLevel", (std::string("Orders23To27/") + kNames[level]).c_str(), nullptr,
                            nullptr, __FILE__, __LINE__,
                            [level]() -> ::testing::Test* { return new FFTLongEveryLevel(level); });
  return true;
}();

}  // namespace
