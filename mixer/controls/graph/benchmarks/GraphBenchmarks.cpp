// The EQ curves' cost. ComputeResponse of seven bands at 584 (a strip's
// thumbnail) and 1000 frequencies, reported as the ratio to a plain
// std::complex<double> evaluation of the same sections (ratio_to_complex);
// RecomputeCurves of 32 strip thumbnails with every band shown (every
// strip's curves at once, as a scale change has it) and one knob-drag step
// of a full console (a band's gain moved on one channel: the strips that
// show it recompute) as shares of one 30 Hz UI tick (tick_share).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/UsesGdiPlus.h"
#include "mixer/controls/graph/EQSmallUI.h"
#include "mixer/controls/graph/VCEQKernel.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/ui/qt/surfaces.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class SevenBands : public VCEQKernel::DataForUIBase {
 public:
  int BandCount() override { return 7; }
  float Frequency(int b) override { return float(2 * kPi * kHz[b] / 44100); }
  float GainDb(int b) override { return b == 0 || b == 6 ? 0.0f : (b % 2 ? 6.0f : -4.0f); }
  float Q(int) override { return 1.5f; }
  int Order(int b) override { return b == 0 ? 4 : 3; }
  int FilterType(int b) override { return b == 0 ? 4 : b == 6 ? 3 : b == 1 ? 1 : b == 5 ? 2 : 4 + b; }
  bool IsBandEnabled(int) override { return true; }
  static constexpr float kHz[7] = {40, 120, 400, 1000, 3000, 8000, 16000};
};

std::vector<float> LogFrequencies(int n) {
  std::vector<float> f(n);
  for (int i = 0; i < n; ++i) f[i] = float(10 * std::pow(22050.0 / 10, double(i) / (n - 1)));
  return f;
}

struct Section {
  double b0, b1, b2, a1, a2;
};

std::vector<Section> Sections(SevenBands& data) {
  std::vector<Section> sections;
  for (int b = 0; b < 7; ++b) {
    const int type = data.FilterType(b), order = data.Order(b);
    const int n = (type == 3 || type == 4) ? (order + 1) / 2 : 1;
    for (int j = 0; j < n; ++j) {
      Section s{};
      VCEQKernel::DesignSection(data, b, j, (j == n - 1 && (order & 1)) ? 1 : order, &s.b0, &s.b1, &s.b2, &s.a1, &s.a2);
      sections.push_back(s);
    }
  }
  return sections;
}

// The anchor: the same sections' response by complex arithmetic.
void PlainComplex(const std::vector<Section>& sections, const std::vector<float>& f, std::vector<float>& out) {
  for (size_t k = 0; k < f.size(); ++k) {
    const std::complex<double> z = std::polar(1.0, 2 * kPi * f[k] / 44100);
    std::complex<double> h = 1.0;
    for (const Section& s : sections) h *= (s.b0 + z * (s.b1 + z * s.b2)) / (1.0 + z * (s.a1 + z * s.a2));
    out[k] = float(20 * std::log10(std::abs(h)));
  }
}

double SecondsPerCall(const std::function<void()>& call, int calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_ComputeResponse(benchmark::State& state) {
  const int n = int(state.range(0));
  SevenBands data;
  VCEQKernel kernel(44100);
  const auto f = LogFrequencies(n);
  std::vector<float> out(n);
  const auto sections = Sections(data);
  const double anchor = SecondsPerCall([&] { PlainComplex(sections, f, out); benchmark::DoNotOptimize(out.data()); }, 200);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    kernel.ComputeResponse(data, f.data(), out.data(), uint32_t(n), 0x7F);
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["ratio_to_complex"] = seconds / double(state.iterations()) / anchor;
}
BENCHMARK(BM_ComputeResponse)->Arg(584)->Arg(1000);

struct Console32 {
  std::unique_ptr<Device> device;
  BenchCoreDevice core;
  std::vector<std::unique_ptr<EQSmallUI>> strips;
  uint32_t channels = 1;
  bool Make(std::string* error) {
    platform::ui::EnsureQtWindowSystem();
    if (!console_resources::Install(error)) return false;
    device = CreateBenchDevice(12);
    core.LayOut(*device);
    device->SetCoreDevice(&core);
    device->ForAllValues(Device::kAttachCoreDevice);
    channels = std::max(1u, device->InputChannelCount());
    for (uint32_t c = 0; c < channels; ++c)
      for (int b = 0; b < 7; ++b)
        if (Value* on = device->GetInputValue(c, kEQ_HPF + b, kEQBandEnabled)) on->SetFromControl(1.0f, 0, nullptr);
    for (int i = 0; i < 32; ++i) {
      strips.push_back(std::make_unique<EQSmallUI>(device.get()));
      strips.back()->SetBand(uint32_t(i) % channels, 3, false, true);
    }
    return true;
  }
  ~Console32() {
    strips.clear();
    device.reset();
  }
};

void BM_KnobDragStep32Strips(benchmark::State& state) {
  Orvanta::UsesGdiPlus gdiPlus;
  Console32 console;
  std::string error;
  if (!console.Make(&error)) return state.SkipWithError(error.c_str());
  Value* gain = console.device->GetInputValue(0, kEQ_HPF + 3, kEQGain);
  if (!gain) return state.SkipWithError("no gain on channel 0");
  float position = 0.5f;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    position = position == 0.5f ? 0.52f : 0.5f;
    gain->SetFromControl(position, 0, nullptr);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["tick_share"] = seconds / double(state.iterations()) / (1.0 / 30.0);
  state.counters["strips_of_channel"] = double((32 + console.channels - 1) / console.channels);
}
BENCHMARK(BM_KnobDragStep32Strips)->Unit(benchmark::kMillisecond);

void BM_RecomputeCurves32Strips(benchmark::State& state) {
  platform::ui::EnsureQtWindowSystem();
  Orvanta::UsesGdiPlus gdiPlus;
  std::string error;
  if (!console_resources::Install(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::unique_ptr<Device> device = CreateBenchDevice(12);
  BenchCoreDevice core;
  core.LayOut(*device);
  device->SetCoreDevice(&core);
  device->ForAllValues(Device::kAttachCoreDevice);
  const uint32_t channels = std::max(1u, device->InputChannelCount());
  for (uint32_t c = 0; c < channels; ++c)
    for (int b = 0; b < 7; ++b)
      if (Value* on = device->GetInputValue(c, kEQ_HPF + b, kEQBandEnabled)) on->SetFromControl(1.0f, 0, nullptr);
  std::vector<std::unique_ptr<EQSmallUI>> strips;
  for (int i = 0; i < 32; ++i) {
    strips.push_back(std::make_unique<EQSmallUI>(device.get()));
    strips.back()->SetBand(uint32_t(i) % channels, 3, false, true);
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (auto& s : strips) s->RecomputeCurves();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["tick_share"] = seconds / double(state.iterations()) / (1.0 / 30.0);
  strips.clear();
  device.reset();
}
BENCHMARK(BM_RecomputeCurves32Strips)->Unit(benchmark::kMillisecond);

}  // namespace
