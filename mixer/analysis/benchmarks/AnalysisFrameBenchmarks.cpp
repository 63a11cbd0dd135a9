// One 30 Hz UI frame of analysis, as the analysis controller runs it: the
// new frames through CaptureBlock, the dB spectra, the peak holds, the
// column reduction for a 1536-column graph, correlation, transfer phase, one
// stabilised scope capture and the tuner kernel. Reported as the share of
// the 33.3 ms frame (frame_share), at 48 and 192 kHz.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/ScopeCapture.h"
#include "mixer/analysis/TunerKernel.h"

#ifdef ANALYSIS_WITH_REFERENCE_FFT
#include <fftw3.h>
#endif

namespace {

constexpr double kFrameSeconds = 1.0 / 30.0;

std::vector<float> Signal(size_t n, unsigned seed, double frequency, double rate) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * frequency * i / rate)) + noise(engine);
  return v;
}

// Share of the frame: the measured time over iterations x 33.3 ms.
class FrameClock {
 public:
  FrameClock() : fStart(std::chrono::steady_clock::now()) {}
  void Report(benchmark::State& state) const {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - fStart).count();
    state.counters["frame_share"] = seconds / (static_cast<double>(state.iterations()) * kFrameSeconds);
  }

 private:
  std::chrono::steady_clock::time_point fStart;
};

void BM_AnalysisFrame(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const uint32_t perFrame = static_cast<uint32_t>(rate / 30.0);
  const size_t total = 65536 + 64 * static_cast<size_t>(perFrame);
  const std::vector<float> left = Signal(total, 1, 440.0, rate), right = Signal(total, 2, 440.0, rate);
  auto processor = std::make_unique<analysis::FFTProcessor>();
  auto capture = std::make_unique<analysis::ScopeCapture>();
  std::vector<float> dstA(2048), dstB(2048), refA(4096), refB(4096), columns(1536), frequency(1536);
  std::vector<float> phaseSpectrum(8192), phase(8192);
  std::vector<int32_t> binMap(8192);
  analysis::BuildBinMap(4, static_cast<float>(rate), frequency.data(), binMap.data());
  capture->dstA = dstA.data();
  capture->dstB = dstB.data();
  capture->refA = refA.data();
  capture->refB = refB.data();
  capture->length = 1024;
  capture->refLength = 256;
  capture->searchLength = perFrame < 8192 ? perFrame : 8192;
  capture->triggerPosition = 128;
  analysis::ScopeChannelSelection both;
  analysis::TriggerSettings trigger;
  trigger.mode = 1;
  analysis::StereoKernel tuner(static_cast<float>(rate));
  const analysis::StereoSamples samples{left.data(), right.data()};
  const uint32_t flags = analysis::kAnalysisShared | analysis::kAnalysisMax;
  // Fill the history first.
  for (uint32_t start = 0; start < 65536; start += 1024) processor->CaptureBlock(samples, flags, start, 1024, 1024);
  uint32_t position = 65536;
  const FrameClock clock;
  for (auto _ : state) {
    if (position + perFrame > total) position = 65536;
    int windows = 0;
    for (uint32_t done = 0; done < perFrame;) {
      const uint32_t n = perFrame - done < 1024 ? perFrame - done : 1024;
      windows += processor->CaptureBlock(samples, flags, position + done, n, 1024);
      done += n;
    }
    processor->SpectrumToLog();
    processor->UpdatePeakHold();
    float largest = 0;
    processor->MapToColumns(columns.data(), 1536, analysis::kAnalysisLeft, &largest, binMap.data(), 24.0f);
    processor->ComputeStatistics();
    processor->ComputeTransferPhase(phaseSpectrum.data(), phase.data());
    processor->CaptureTriggered(*capture, both, trigger, analysis::kStabilizeLeastSquares);
    const float* channels[2] = {left.data(), right.data()};
    for (uint32_t done = 0; done < perFrame; done += 64) {
      const uint32_t n = perFrame - done < 64 ? perFrame - done : 64;
      tuner.Process(channels, n, position + done, nullptr);
    }
    position += perFrame;
    benchmark::DoNotOptimize(windows);
    benchmark::DoNotOptimize(columns.data());
  }
  clock.Report(state);
}
BENCHMARK(BM_AnalysisFrame)->ArgName("rate")->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

#ifdef ANALYSIS_WITH_REFERENCE_FFT
// The same steps with the reference FFT library and plain loops: ring copies,
// window, two real transforms per window, logarithms, peaks, columns,
// correlation and the transfer phase.
void BM_AnalysisFrameReference(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const uint32_t perFrame = static_cast<uint32_t>(rate / 30.0);
  constexpr uint32_t N = 16384, R = 131072;
  const size_t total = 65536 + 64 * static_cast<size_t>(perFrame);
  const std::vector<float> left = Signal(total, 1, 440.0, rate), right = Signal(total, 2, 440.0, rate);
  std::vector<float> ringL(R), ringR(R), window(N), peakL(8192, -151), peakR(8192, -151), dbL(8192), dbR(8192);
  std::vector<float> columns(1536), phase(8192);
  std::vector<int32_t> binMap(8192);
  std::vector<float> frequency(1536);
  analysis::BuildBinMap(4, static_cast<float>(rate), frequency.data(), binMap.data());
  for (uint32_t i = 0; i < N; ++i) window[i] = 0.5f - 0.5f * std::cos(2 * M_PI * i / N);
  float* in = fftwf_alloc_real(N);
  fftwf_complex* outL = fftwf_alloc_complex(N / 2 + 1);
  fftwf_complex* outR = fftwf_alloc_complex(N / 2 + 1);
  fftwf_plan planL = fftwf_plan_dft_r2c_1d(N, in, outL, FFTW_MEASURE);
  fftwf_plan planR = fftwf_plan_dft_r2c_1d(N, in, outR, FFTW_MEASURE);
  uint32_t writePos = 65536, readPos = 65536 - N, position = 65536;
  const FrameClock clock;
  for (auto _ : state) {
    if (position + perFrame > total) position = 65536;
    for (uint32_t done = 0; done < perFrame;) {
      const uint32_t n = perFrame - done < 1024 ? perFrame - done : 1024;
      if (writePos + n >= R) {
        std::copy(ringL.begin() + (writePos - 98441), ringL.begin() + writePos, ringL.begin());
        std::copy(ringR.begin() + (writePos - 98441), ringR.begin() + writePos, ringR.begin());
        readPos -= writePos - 98441;
        writePos = 98441;
      }
      std::copy(left.begin() + position + done, left.begin() + position + done + n, ringL.begin() + writePos);
      std::copy(right.begin() + position + done, right.begin() + position + done + n, ringR.begin() + writePos);
      writePos += n;
      done += n;
      if (writePos - readPos >= N) {
        for (uint32_t i = 0; i < N; ++i) in[i] = ringL[readPos + i] * window[i];
        fftwf_execute(planL);
        for (uint32_t i = 0; i < N; ++i) in[i] = ringR[readPos + i] * window[i];
        fftwf_execute(planR);
        readPos += 1024;
      }
    }
    for (uint32_t k = 0; k < 8192; ++k) {
      dbL[k] = 10.0f * std::log10(outL[k][0] * outL[k][0] + outL[k][1] * outL[k][1]) - 34.0f;
      dbR[k] = 10.0f * std::log10(outR[k][0] * outR[k][0] + outR[k][1] * outR[k][1]) - 34.0f;
      peakL[k] = std::max(peakL[k] - 4.0f, dbL[k]);
      peakR[k] = std::max(peakR[k] - 4.0f, dbR[k]);
    }
    std::fill(columns.begin(), columns.end(), -151.0f);
    for (uint32_t k = 0; k < 8192; ++k) columns[binMap[k]] = std::max(columns[binMap[k]], peakL[k]);
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (uint32_t i = writePos - 8192; i < writePos; ++i) {
      sx += ringL[i], sy += ringR[i], sxx += ringL[i] * ringL[i], syy += ringR[i] * ringR[i];
      sxy += ringL[i] * ringR[i];
    }
    const double correlation = (sxy / 8192 - sx * sy / (8192.0 * 8192)) /
                               std::sqrt((sxx / 8192 - sx * sx / (8192.0 * 8192)) * (syy / 8192 - sy * sy / (8192.0 * 8192)));
    for (uint32_t k = 0; k < 8192; ++k) {
      const float re = outL[k][0] * outR[k][0] + outL[k][1] * outR[k][1];
      const float im = outL[k][1] * outR[k][0] - outL[k][0] * outR[k][1];
      phase[k] = std::atan2(im, re);
    }
    position += perFrame;
    benchmark::DoNotOptimize(correlation);
    benchmark::DoNotOptimize(columns.data());
    benchmark::DoNotOptimize(phase.data());
  }
  fftwf_destroy_plan(planL);
  fftwf_destroy_plan(planR);
  fftwf_free(in);
  fftwf_free(outL);
  fftwf_free(outR);
  clock.Report(state);
}
BENCHMARK(BM_AnalysisFrameReference)->ArgName("rate")->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
