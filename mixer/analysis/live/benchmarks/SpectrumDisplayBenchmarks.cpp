// The spectrogram's costs beside their anchors: one row of 8192 bins
// rendered into an 800-pixel bitmap row, next to the order-14 forward FFT
// that produced its spectrum; and a full repaint of 1024 rows, next to one
// 30 Hz UI tick (33.3 ms, reported as a manual time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <thread>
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

void BM_RenderSpectrogramRow(benchmark::State& state) {
  Display d(800, 300);
  for (auto _ : state) {
    d.display.RenderSpectrogramRow(d.row.data(), 5);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderSpectrogramRow);

// Anchor: the forward real FFT of order 14.
void BM_ForwardFFTOrder14(benchmark::State& state) {
  DspFFTSpecReal* spec = nullptr;
  DspFFTInitAllocReal(&spec, 14, 2, 0);
  std::vector<float> src(16384), dst(16386);
  for (int i = 0; i < 16384; ++i) src[i] = std::sin(i * 0.37f);
  for (auto _ : state) {
    DspFFTForwardRealToPacked(src.data(), dst.data(), spec, nullptr);
    benchmark::ClobberMemory();
  }
  DspFFTFree(spec);
}
BENCHMARK(BM_ForwardFFTOrder14);

void BM_RepaintSpectrogram1024Rows(benchmark::State& state) {
  Display d(800, 1024);
  for (auto _ : state) {
    d.display.RepaintSpectrogram();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RepaintSpectrogram1024Rows)->Unit(benchmark::kMillisecond);

// Anchor: one 30 Hz tick.
void BM_UITick30Hz(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(1.0 / 30.0);
}
BENCHMARK(BM_UITick30Hz)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace


