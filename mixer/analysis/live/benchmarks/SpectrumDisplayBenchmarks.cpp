// The spectrogram's costs beside their anchors: one row of 8192 bins
// rendered into an 800-pixel bitmap row, reported as the ratio to the
// order-14 forward FFT that produced its spectrum (ratio_to_fft); and a full
// repaint of 1024 rows as a share of one 30 Hz UI tick (tick_share). The
// FFT runs on its own too, so the two times stand side by side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/dsp/Dsp.h"

namespace {

struct Display {
  Display(float width, float height) : pane(nullptr), display(nullptr, pane, nullptr, 4) {
    pane.fX.Set(10.0f, 22050.0f, true);
    pane.fY.Set(-60.0f, 30.0f, false);
    display.SetGraphSize(width, height);
    row.resize(8192);
    for (int i = 0; i < 8192; ++i) row[i] = -90.0f + 60.0f * std::sin(i * 0.01f);
  }
  GraphPane pane;
  VCEQSpectrumDisplay display;
  std::vector<float> row;
};

// The order-14 forward real FFT of the engine.
struct ForwardFFT {
  ForwardFFT() : src(16384), dst(16386) {
    DspFFTInitAllocReal(&spec, 14, 2, 0);
    for (int i = 0; i < 16384; ++i) src[i] = std::sin(i * 0.37f);
  }
  ~ForwardFFT() { DspFFTFree(spec); }
  void Run() {
    DspFFTForwardRealToPacked(src.data(), dst.data(), spec, nullptr);
    benchmark::DoNotOptimize(dst.data());
  }
  DspFFTSpecReal* spec = nullptr;
  std::vector<float> src, dst;
};

double SecondsPerCall(const std::function<void()>& call, int calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_RenderSpectrogramRow(benchmark::State& state) {
  Display d(800, 300);
  ForwardFFT fft;
  fft.Run();
  const double anchor = SecondsPerCall([&] { fft.Run(); }, 200);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    d.display.RenderSpectrogramRow(d.row.data(), 5);
    benchmark::ClobberMemory();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["ratio_to_fft"] = seconds / double(state.iterations()) / anchor;
}
BENCHMARK(BM_RenderSpectrogramRow);

// The anchor on its own.
void BM_ForwardFFTOrder14(benchmark::State& state) {
  ForwardFFT fft;
  for (auto _ : state) fft.Run();
}
BENCHMARK(BM_ForwardFFTOrder14);

void BM_RepaintSpectrogram1024Rows(benchmark::State& state) {
  Display d(800, 1024);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    d.display.RepaintSpectrogram();
    benchmark::ClobberMemory();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["tick_share"] = seconds / double(state.iterations()) / (1.0 / 30.0);
}
BENCHMARK(BM_RepaintSpectrogram1024Rows)->Unit(benchmark::kMillisecond);

}  // namespace
