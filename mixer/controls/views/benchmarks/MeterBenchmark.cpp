// Level meters on the console's hot path, each beside its anchor in the
// same run:
//   BM_ReportsIntoValuesWithoutListener  32 level reports into Values no
//                                        control listens to (the model's cost)
//   BM_ReportsIntoAMeterBridge           the same 32 reports reaching 32
//                                        meter-bridge meters through SetLevel
//                                        and their invalidation
//   BM_FillRectPerMeter                  one FillRect of a meter's size per
//                                        meter, 80 of them, into a bitmap
//   BM_MeterPageDraw                     80 meter-bridge meters with level,
//                                        peak, RMS and clip drawn into the same
// Read them as ratios: bridge / without listener, page / fill.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/UsesGdiPlus.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/model/values/Value.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/qt/surfaces.h"

namespace {

constexpr int kBridge = 32;
constexpr int kPage = 80;

struct Levels {
  Levels() {
    for (int i = 0; i < kBridge; ++i)
      fValues.push_back(std::make_unique<Value>(nullptr, 0x01000019u + (uint32_t(i) << 16), -1, -1, -1, -1));
  }
  void Report(float v) {
    for (auto& value : fValues) value->UpdateFromHardwareAndNotify(v, 0);
  }
  std::vector<std::unique_ptr<Value>> fValues;
};

bool Ready(benchmark::State& state) {
  platform::ui::EnsureQtWindowSystem();
  std::string error;
  if (!console_resources::Install(&error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

void BM_ReportsIntoValuesWithoutListener(benchmark::State& state) {
  Levels levels;
  float v = 0.0f;
  for (auto _ : state) {
    v = v > 0.9f ? 0.0f : v + 0.01f;
    levels.Report(v);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBridge);
}
BENCHMARK(BM_ReportsIntoValuesWithoutListener);

void BM_ReportsIntoAMeterBridge(benchmark::State& state) {
  if (!Ready(state)) return;
  Levels levels;  // outlives the meters that listen to it
  ConsoleBench bench(-1, 32 * 20 + 20, 100, u"Meter bridge benchmark");
  for (int i = 0; i < kBridge; ++i) {
    auto& meter = bench.Add(std::make_unique<MeterBridgeLevel>(), 10.0f + i * 20, 10);
    meter.fWidth = 18;
    meter.SetFrameSize(18, 67);
    meter.BindMono(levels.fValues[i].get());
  }
  bench.Show();
  float v = 0.0f;
  for (auto _ : state) {
    v = v > 0.9f ? 0.0f : v + 0.01f;
    levels.Report(v);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBridge);
}
BENCHMARK(BM_ReportsIntoAMeterBridge);

// An offscreen GDI+ bitmap of a meter's size that views draw into directly.
class Canvas {
 public:
  Canvas() {
    GdipCreateBitmapFromScan0(18, 67, 0, Gdiplus::PixelFormat32bppPARGB, nullptr, &fBitmap);
    GdipGetImageGraphicsContext(reinterpret_cast<GpImage*>(fBitmap), &fGraphics.handle);
    GdipSetPageUnit(fGraphics.handle, Gdiplus::UnitPixel);
    fContext.SetTarget(&fGraphics, 1.0f);
  }
  ~Canvas() {
    fContext.SetTarget(nullptr, 1.0f);
    GdipDeleteGraphics(fGraphics.handle);
    GdipDisposeImage(reinterpret_cast<GpImage*>(fBitmap));
  }
  Orvanta::DrawingContext& Context() { return fContext; }

 private:
  GpBitmap* fBitmap = nullptr;
  Orvanta::GdiPlusGraphics fGraphics;
  Orvanta::DrawingContext fContext;
};

void BM_FillRectPerMeter(benchmark::State& state) {
  if (!Ready(state)) return;
  Orvanta::UsesGdiPlus gdiPlus;
  Canvas canvas;
  const Orvanta::Rect bounds{0, 0, 18, 67};
  for (auto _ : state)
    for (int i = 0; i < kPage; ++i) canvas.Context().FillRect(bounds, Orvanta::Color{0.1f, 0.8f, 0.3f, 1});
  state.SetItemsProcessed(int64_t(state.iterations()) * kPage);
}
BENCHMARK(BM_FillRectPerMeter);

void BM_MeterPageDraw(benchmark::State& state) {
  if (!Ready(state)) return;
  Orvanta::UsesGdiPlus gdiPlus;
  Levels levels;
  Canvas canvas;
  std::vector<std::unique_ptr<MeterBridgeLevel>> meters;
  for (int i = 0; i < kPage; ++i) {
    auto meter = std::make_unique<MeterBridgeLevel>();
    meter->fWidth = 18;
    meter->SetFrameSize(18, 67);
    meter->BindMono(levels.fValues[i % kBridge].get());
    meter->BindMonoSecondary(levels.fValues[(i + 1) % kBridge].get());
    meter->fLevel[0] = 0.7f;
    meter->fPeak[0] = 0.9f;
    meter->fSecondary[0] = 0.4f;
    meter->fClip[0] = i % 2 ? 1.0f : 0.0f;
    meters.push_back(std::move(meter));
  }
  for (auto _ : state)
    for (auto& meter : meters) meter->Draw(canvas.Context());
  state.SetItemsProcessed(int64_t(state.iterations()) * kPage);
}
BENCHMARK(BM_MeterPageDraw);

}  // namespace
