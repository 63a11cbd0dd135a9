// One step of an EQ band drag on the EQ page: the band point moves, its
// frequency and gain Values change, the graph rebuilds the total curve and
// the seven band curves over its 232 columns, and the window repaints the
// graph. Reported as the share of one 30 Hz UI tick (tick_share).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "mixer/controls/eqgraph/VCEQGraphView.h"
#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/eq/EQPageUI.h"
#include "platform/ui/qt/surfaces.h"

namespace {

void BM_EQBandDragStep(benchmark::State& state) {
  platform::ui::EnsureQtWindowSystem();
  std::string error;
  if (!console_resources::Install(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto bench = std::make_unique<ConsoleBench>(12, 300, 500, u"EQ drag");
  Device& device = bench->GetDevice();
  for (int b = 0; b < 7; ++b)
    if (Value* on = device.GetInputValue(0, kEQ_HPF + b, kEQBandEnabled)) on->SetFromControl(1.0f, 0, nullptr);
  auto page = std::make_unique<EQPageUI>(&device, &bench->Content(), nullptr, nullptr);
  page->SetFrameOrigin(Orvanta::Point{0, 0});
  page->SetStrip(0, false);
  bench->Show();
  FreqGainControlPoint* point = page->Graph().BandPoint(3);
  float x = 500.0f;
  float y = 6.0f;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    x = x > 4000.0f ? 500.0f : x * 1.05f;
    y = -y;
    point->SetPosition(x, y);
    bench->Pump();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["tick_share"] = seconds / double(state.iterations()) / (1.0 / 30.0);
  page.reset();
  bench.reset();
}
BENCHMARK(BM_EQBandDragStep)->Unit(benchmark::kMillisecond);

}  // namespace

