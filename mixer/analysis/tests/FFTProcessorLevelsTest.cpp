// The spectrum engine with its transforms forced to the plain and SSE
// processor levels (whose 8192-point complex core takes the four-column
// step): the same calibration as at the machine's own level, and every bin
// of a noisy spectrum within 0.01 dB of it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/tests/AnalysisTestSupport.h"
#include "mixer/dsp/DspTesting.h"

namespace analysis {
namespace {

using analysis_test::Noise;
using analysis_test::Sine;

constexpr uint32_t N = FFTProcessor::kFFTLength;

// Runs one window of the two channels through an engine made at `level`;
// answers its log spectra, left then right.
std::vector<float> SpectraAtLevel(int32_t level, const std::vector<float>& left, const std::vector<float>& right) {
  const int32_t previous = DspForceVariantIndex(level);
  auto p = std::make_unique<FFTProcessor>();
  StereoSamples s{left.data(), right.data()};
  int windows = 0;
  for (uint32_t start = 0; start < N; start += 1024)
    windows += p->CaptureBlock(s, kAnalysisLeft | kAnalysisRight, start, 1024, 1024);
  p->SpectrumToLog();
  std::vector<float> out(p->spectrumLeft, p->spectrumLeft + N / 2);
  out.insert(out.end(), p->spectrumRight, p->spectrumRight + N / 2);
  DspForceVariantIndex(previous);
  EXPECT_EQ(windows, 1) << "level " << level;
  return out;
}

class FFTProcessorLevelsTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(FFTProcessorLevelsTest, CalibrationHoldsAtTheLevel) {
  const std::vector<float> spectra = SpectraAtLevel(GetParam(), Sine(N, 100.0 / N, 1.0), Sine(N, 100.5 / N, 1.0));
  EXPECT_NEAR(spectra[100], -0.14f, 0.01f);
  EXPECT_NEAR(spectra[N / 2 + 100], -1.30f, 0.01f);
  EXPECT_NEAR(spectra[N / 2 + 101], -1.30f, 0.01f);
}

TEST_P(FFTProcessorLevelsTest, EveryBinAgreesWithTheMachineLevel) {
  std::vector<float> left = Noise(N, 0.4, 7);
  const std::vector<float> tone = Sine(N, 1234.25 / N, 0.5, 0.3);
  for (uint32_t i = 0; i < N; ++i) left[i] += tone[i];
  const std::vector<float> right = Sine(N, 3000.0 / N, 0.25);
  const std::vector<float> forced = SpectraAtLevel(GetParam(), left, right);
  const std::vector<float> own = SpectraAtLevel(DspMachineLevel(), left, right);
  int compared = 0;
  for (size_t k = 0; k < own.size(); ++k) {
    if (!(own[k] > -100.0f)) continue;
    ++compared;
    ASSERT_NEAR(forced[k], own[k], 0.01) << "bin " << k;
  }
  EXPECT_GT(compared, static_cast<int>(N / 2));
}

INSTANTIATE_TEST_SUITE_P(Levels, FFTProcessorLevelsTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return info.param == 0 ? std::string("Plain") : std::string("Sse");
                         });

}  // namespace
}  // namespace analysis
