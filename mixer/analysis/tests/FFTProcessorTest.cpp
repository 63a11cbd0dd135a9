// The spectrum engine: calibration and every bin against numpy/scipy, the
// window timing and ring relocation, which stages the channel modes run,
// the peak decay on the manual clock, the column axis, correlation and the
// transfer phase.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/tests/AnalysisTestSupport.h"
#include "platform/win32/clock.h"

namespace analysis {
namespace {

using analysis_test::Noise;
using analysis_test::RunReference;
using analysis_test::Sine;

constexpr uint32_t N = FFTProcessor::kFFTLength;

class FFTProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override { p = std::make_unique<FFTProcessor>(); }

  // Feeds the frames in chunks of `chunk`, answering how many windows ran.
  int Feed(const std::vector<float>& left, const std::vector<float>& right, uint32_t flags, uint32_t chunk = 1024,
           uint32_t hop = 1024) {
    int windows = 0;
    StereoSamples s{left.data(), right.data()};
    for (uint32_t start = 0; start < left.size(); start += chunk) {
      const uint32_t n = std::min<uint32_t>(chunk, static_cast<uint32_t>(left.size()) - start);
      windows += p->CaptureBlock(s, flags, start, n, hop);
    }
    return windows;
  }

  std::unique_ptr<FFTProcessor> p;
};

TEST_F(FFTProcessorTest, SineOnABinAndBetweenTwoBinsReadsTheCalibratedLevels) {
  Feed(Sine(N, 100.0 / N, 1.0), Sine(N, 100.5 / N, 1.0), kAnalysisLeft | kAnalysisRight);
  p->SpectrumToLog();
  EXPECT_NEAR(p->spectrumLeft[100], -0.14f, 0.01f);
  EXPECT_NEAR(p->spectrumRight[100], -1.30f, 0.01f);
  EXPECT_NEAR(p->spectrumRight[101], -1.30f, 0.01f);
}

TEST_F(FFTProcessorTest, EveryBinAgreesWithNumpyOnTheKaiserWindowedSignal) {
  std::vector<float> left = Noise(N, 0.4, 7);
  const std::vector<float> tone = Sine(N, 1234.25 / N, 0.5, 0.3);
  for (uint32_t i = 0; i < N; ++i) left[i] += tone[i];
  const std::vector<float> right = Sine(N, 3000.0 / N, 0.25);
  ASSERT_EQ(Feed(left, right, kAnalysisLeft | kAnalysisRight), 1);
  p->SpectrumToLog();
  std::vector<double> reference;
  if (!RunReference("w = scipy.signal.windows.kaiser(16384, 8.1915)\n"
                    "w = w / np.sqrt(np.sum(w * w))\n"
                    "r = []\n"
                    "for i in (0, 1):\n"
                    "    X = np.fft.rfft(inp(i).astype(np.float64) * w)[:8192]\n"
                    "    with np.errstate(divide='ignore'):\n"
                    "        r.append(10 * np.log10(np.abs(X) ** 2) - 34)\n"
                    "out(np.concatenate(r))\n",
                    {left, right}, reference))
    FAIL() << "python3 with numpy and scipy (in scripts/packages.txt) did not run";
  ASSERT_EQ(reference.size(), 2u * 8192);
  int compared = 0;
  for (int channel = 0; channel < 2; ++channel) {
    const float* ours = channel == 0 ? p->spectrumLeft : p->spectrumRight;
    for (uint32_t k = 0; k < 8192; ++k) {
      const double want = reference[channel * 8192 + k];
      if (!(want > -100.0)) continue;
      ++compared;
      ASSERT_NEAR(ours[k], want, 0.01) << "channel " << channel << " bin " << k;
    }
  }
  EXPECT_GT(compared, 8192);  // the whole noise spectrum and the tone's skirt
}

TEST_F(FFTProcessorTest, FirstWindowAfterAFullWindowThenOnePerHop) {
  const std::vector<float> silence(N + 4 * 1024, 0.0f);
  StereoSamples s{silence.data(), silence.data()};
  std::vector<int> results;
  for (uint32_t start = 0; start + 512 <= silence.size(); start += 512)
    results.push_back(p->CaptureBlock(s, kAnalysisLeft, start, 512, 1024));
  // 32 calls of 512 frames fill the first window; afterwards every second
  // call completes a hop.
  for (size_t i = 0; i < results.size(); ++i) {
    const int expected = i < 31 ? 0 : ((i - 31) % 2 == 0 ? 1 : 0);
    EXPECT_EQ(results[i], expected) << "call " << i;
  }
  EXPECT_EQ(p->readPos, 5 * 1024);
}

TEST_F(FFTProcessorTest, ReachingTheRingEndRelocatesTheNewestFramesToTheFront) {
  std::vector<float> ramp(FFTProcessor::kRingLength);
  for (uint32_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  StereoSamples s{ramp.data(), ramp.data()};
  const uint32_t before = FFTProcessor::kRingLength - 1000;
  for (uint32_t start = 0; start < before; start += 1000)
    p->CaptureBlock(s, 0, start, std::min<uint32_t>(1000, before - start), 1024);
  ASSERT_EQ(p->writePos, before);
  p->CaptureBlock(s, 0, before, 999, 1024);  // writePos + count = R - 1: no move
  EXPECT_EQ(p->writePos, FFTProcessor::kRingLength - 1);
  p->CaptureBlock(s, 0, 0, 1, 1024);  // reaches R exactly: relocates first
  EXPECT_EQ(p->writePos, FFTProcessor::kKeepFrames + 1);
  // The kept frames are the newest ones, in order, then the new frame.
  EXPECT_EQ(p->ringLeft[0], static_cast<float>(FFTProcessor::kRingLength - 1 - FFTProcessor::kKeepFrames));
  EXPECT_EQ(p->ringRight[FFTProcessor::kKeepFrames - 1], static_cast<float>(FFTProcessor::kRingLength - 2));
  EXPECT_EQ(p->ringSum[FFTProcessor::kKeepFrames - 1], 2.0f * (FFTProcessor::kRingLength - 2));
  EXPECT_EQ(p->ringLeft[FFTProcessor::kKeepFrames], 0.0f);
}

TEST_F(FFTProcessorTest, DeliveriesLargerThanOneRelocationAreTakenInPieces) {
  std::vector<float> ramp(200000);
  for (uint32_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  StereoSamples s{ramp.data(), ramp.data()};
  p->CaptureBlock(s, 0, 0, 120000, 1024);
  p->CaptureBlock(s, 0, 120000, 40000, 1024);
  ASSERT_LT(p->writePos, FFTProcessor::kRingLength);
  ASSERT_GE(p->readPos, 0);
  // The history ends with the newest frame and is contiguous.
  const uint32_t w = p->writePos;
  for (uint32_t back = 1; back <= FFTProcessor::kKeepFrames; back += 997)
    ASSERT_EQ(p->ringLeft[w - back], static_cast<float>(160000 - back)) << back;
}

TEST_F(FFTProcessorTest, ChannelModesRunOnlyTheirStages) {
  const std::vector<float> a = Sine(N, 500.0 / N, 0.5), b = Sine(N, 900.0 / N, 0.5);
  Feed(a, b, kAnalysisLeft | kAnalysisRight);
  p->SpectrumToLog();
  p->UpdatePeakHold();
  const std::vector<float> powerLeft(p->powerLeft, p->powerLeft + 8192);
  const std::vector<float> spectrumLeft(p->spectrumLeft, p->spectrumLeft + 8192);
  const std::vector<float> peakLeft(p->peakLeft, p->peakLeft + 8192);
  const std::vector<float> peakRight(p->peakRight, p->peakRight + 8192);

  // Right only: the left buffers keep what they held.
  Feed(b, a, kAnalysisRight);
  p->SpectrumToLog();
  p->UpdatePeakHold();
  EXPECT_EQ(std::vector<float>(p->powerLeft, p->powerLeft + 8192), powerLeft);
  EXPECT_EQ(std::vector<float>(p->spectrumLeft, p->spectrumLeft + 8192), spectrumLeft);
  EXPECT_EQ(std::vector<float>(p->peakLeft, p->peakLeft + 8192), peakLeft);
  EXPECT_GT(p->spectrumRight[500], -9.0f);

  // Shared: all three dB spectra, but only the left and right peaks.
  const std::vector<float> peakMax(p->peakMax, p->peakMax + 8192);
  Feed(a, b, kAnalysisShared);
  p->SpectrumToLog();
  p->UpdatePeakHold();
  EXPECT_GT(p->spectrumLeft[500], -9.0f);
  EXPECT_GT(p->spectrumRight[900], -9.0f);
  EXPECT_GT(p->spectrumMax[500], -9.0f);
  EXPECT_GT(p->spectrumMax[900], -9.0f);
  EXPECT_EQ(std::vector<float>(p->peakMax, p->peakMax + 8192), peakMax);
  EXPECT_GT(p->peakLeft[500], -9.0f);
  EXPECT_GT(p->peakRight[900], -9.0f);
}

TEST_F(FFTProcessorTest, HeldPeaksFall128DecibelsPerSecondOnTheSystemClock) {
  platform::Clock::SetManual(true);
  Feed(Sine(N, 200.0 / N, 1.0), Sine(N, 200.0 / N, 1.0), kAnalysisLeft);
  p->SpectrumToLog();
  p->UpdatePeakHold();
  const float held = p->peakLeft[200];
  ASSERT_NEAR(held, -0.14f, 0.01f);
  // Silence: the dB spectrum is -inf, so only the decay acts.
  const std::vector<float> silence(1024, 0.0f);
  for (int i = 0; i < 16; ++i) Feed(silence, silence, kAnalysisLeft);
  p->SpectrumToLog();
  platform::Clock::AdvanceMs(500);
  p->UpdatePeakHold();
  EXPECT_NEAR(p->peakLeft[200], held - 64.0f, 1e-3f);
  platform::Clock::SetManual(false);
}

TEST_F(FFTProcessorTest, ColumnAxisCountsAndBinMap) {
  struct Case {
    uint32_t levels;
    uint32_t columns;
  };
  for (const Case c : {Case{0, 8192}, Case{3, 2560}, Case{4, 1536}, Case{6, 512}}) {
    EXPECT_EQ(ColumnCount(c.levels), c.columns) << c.levels;
    std::vector<int32_t> map(8192, -1);
    std::vector<float> frequency(c.columns + 1, -1.0f);
    BuildBinMap(c.levels, 48000.0f, frequency.data(), map.data());
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[8191], static_cast<int32_t>(c.columns) - 1) << c.levels;
    EXPECT_EQ(frequency[c.columns], -1.0f) << "no column past the count";
    for (uint32_t b = 1; b < 8192; ++b) ASSERT_LE(map[b] - map[b - 1], 1);
    // The top octave groups 2^L bins per column; its centre frequency is the
    // run's centre plus 0.01 Hz.
    const uint32_t run = 1u << c.levels;
    EXPECT_EQ(map[8192 - run], static_cast<int32_t>(c.columns) - 1);
    EXPECT_NEAR(frequency[c.columns - 1], ((run - 1) * 0.5f + (8192 - run)) * (48000.0f / 16384) + 0.01f, 1e-3f);
  }
  std::vector<int32_t> identity(8192);
  std::vector<float> frequency(8192);
  BuildBinMap(0, 44100.0f, frequency.data(), identity.data());
  for (int32_t b = 0; b < 8192; b += 511) EXPECT_EQ(identity[b], b);
  EXPECT_FLOAT_EQ(frequency[0], 0.01f);
}

TEST_F(FFTProcessorTest, MapToColumnsKeepsTheStrongestBinOfEachColumn) {
  std::vector<int32_t> map(8192);
  for (int32_t b = 0; b < 8192; ++b) map[b] = b / 4;  // 2048 columns of four bins
  for (int32_t b = 0; b < 8192; ++b) p->spectrumSubtract[b] = -1.0f - static_cast<float>(b % 4);
  p->spectrumSubtract[9] = 5.0f;
  std::vector<float> columns(2048);
  float largest = 0;
  p->MapToColumns(columns.data(), 2048, kAnalysisSubtract, &largest, map.data(), 24.0f);
  EXPECT_FLOAT_EQ(columns[0], -4.0f + 24.0f) << "the most negative, sign kept";
  EXPECT_FLOAT_EQ(columns[2], 5.0f + 24.0f);
  EXPECT_FLOAT_EQ(largest, 29.0f);

  p->ResetPeaks();
  p->peakLeft[5] = -20.0f;
  p->peakLeft[6] = -30.0f;
  p->peakLeft[12] = -500.0f;
  p->MapToColumns(columns.data(), 2048, kAnalysisLeft, &largest, map.data(), 24.0f);
  EXPECT_FLOAT_EQ(columns[1], 4.0f);
  EXPECT_FLOAT_EQ(columns[3], -151.0f + 24.0f) << "never below the floor";
  EXPECT_FLOAT_EQ(largest, 4.0f);

  // A map of another column count: entries past the columns are ignored.
  std::vector<float> fewer(16, 99.0f);
  p->MapToColumns(fewer.data(), 8, kAnalysisLeft, &largest, map.data(), 0.0f);
  EXPECT_FLOAT_EQ(fewer[1], -20.0f);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(fewer[i], 99.0f) << i;
}

TEST_F(FFTProcessorTest, CorrelationOfIdenticalNegatedAndSilentChannels) {
  const std::vector<float> x = Noise(8192, 0.5, 3);
  std::vector<float> negated(x.size());
  for (size_t i = 0; i < x.size(); ++i) negated[i] = -x[i];
  const std::vector<float> silence(8192, 0.0f), constant(8192, 0.25f);

  Feed(x, x, 0);
  p->ComputeStatistics();
  EXPECT_EQ(p->correlation, 0.0f) << "writePos 8192 is not enough";
  const std::vector<float> one(1, 0.1f);
  Feed(one, one, 0);
  struct Case {
    const std::vector<float>* right;
    float expected;
  };
  for (const Case c : {Case{&x, 8191.0f / 8192}, Case{&negated, -8191.0f / 8192}, Case{&silence, 0.0f},
                       Case{&constant, 0.0f}}) {
    Feed(x, *c.right, 0);
    p->ComputeStatistics();
    EXPECT_NEAR(p->correlation, c.expected, 2e-5f);
    EXPECT_TRUE(std::isfinite(p->correlation));
  }
}

TEST_F(FFTProcessorTest, TransferPhaseOfADelayedChannelMatchesNumpy) {
  const std::vector<float> source = Noise(N + 7, 0.5, 11);
  const std::vector<float> left(source.begin() + 7, source.end());
  const std::vector<float> right(source.begin(), source.end() - 7);  // left delayed by 7
  ASSERT_EQ(Feed(left, right, kAnalysisMax), 1);
  p->SpectrumToLog();
  std::vector<float> spectrum(8192), phase(8192);
  p->ComputeTransferPhase(spectrum.data(), phase.data());
  EXPECT_EQ(spectrum[123], p->spectrumMax[123]);
  std::vector<double> reference;
  if (!RunReference("w = scipy.signal.windows.kaiser(16384, 8.1915)\n"
                    "w = w / np.sqrt(np.sum(w * w))\n"
                    "L = np.fft.rfft(inp(0).astype(np.float64) * w)[:8192]\n"
                    "R = np.fft.rfft(inp(1).astype(np.float64) * w)[:8192]\n"
                    "with np.errstate(divide='ignore'):\n"
                    "    power = 10 * np.log10(np.abs(R) ** 2) - 34\n"
                    "out(np.concatenate([np.angle(L * np.conj(R)), power]))\n",
                    {left, right}, reference))
    FAIL() << "python3 with numpy and scipy (in scripts/packages.txt) did not run";
  int compared = 0;
  for (uint32_t k = 0; k < 8192; ++k) {
    if (!(reference[8192 + k] > -100.0)) continue;
    ++compared;
    const double difference = std::remainder(phase[k] - reference[k], 2 * M_PI);
    ASSERT_LT(std::fabs(difference), 1e-3) << "bin " << k;
  }
  EXPECT_GT(compared, 8000);
}

TEST_F(FFTProcessorTest, SilentRightChannelGivesPhaseZeroNotNaN) {
  const std::vector<float> left = Noise(N, 0.5, 5), silence(N, 0.0f);
  Feed(left, silence, kAnalysisMax);
  std::vector<float> spectrum(8192), phase(8192);
  p->ComputeTransferPhase(spectrum.data(), phase.data());
  for (uint32_t k = 0; k < 8192; ++k) ASSERT_EQ(phase[k], 0.0f) << k;
  // Identical channels: phase 0 wherever the right channel has power.
  Feed(left, left, kAnalysisMax);
  p->ComputeTransferPhase(spectrum.data(), phase.data());
  for (uint32_t k = 1; k < 8192; ++k) ASSERT_NEAR(phase[k], 0.0f, 1e-6f) << k;
}

TEST(FFTProcessorSetupTest, AFailedFFTSetupAnalysesNothing) {
  FFTProcessor::FailFFTSetupForTesting(true);
  auto p = std::make_unique<FFTProcessor>();
  FFTProcessor::FailFFTSetupForTesting(false);
  EXPECT_FALSE(p->HasFFT());
  const std::vector<float> tone = Sine(N, 100.0 / N, 1.0);
  StereoSamples s{tone.data(), tone.data()};
  EXPECT_EQ(p->CaptureBlock(s, kAnalysisLeft | kAnalysisRight, 0, N, 1024), 0);
  EXPECT_EQ(p->writePos, N) << "the rings still capture for the scopes";
  p->SpectrumToLog();
  EXPECT_EQ(p->powerLeft[100], 0.0f);
}

TEST(FFTProcessorFreeTest, ScaleProductsOverTheirRange) {
  std::vector<float> a(8, 2.0f), b(8, 0.5f), dst(8, -1.0f);
  ScaleProductOffset(a.data(), b.data(), dst.data(), 2, 4, 3, 0.5f, 0.25f);
  EXPECT_EQ(dst[1], -1.0f);
  EXPECT_FLOAT_EQ(dst[2], (1.0f * 0.5f + 0.25f) * 3);
  EXPECT_EQ(dst[6], -1.0f);
  ScaleProductPlusOne(a.data(), b.data(), dst.data(), 0, 8, 2, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(dst[7], (1.0f - 0.25f - 0.5f) * 2);
}

}  // namespace
}  // namespace analysis
