// The strip areas on the console's hot path, a scroll step while the user
// drags a bar's thumb, each beside its anchor in the same run:
//   BM_BindOneInputStrip      one input strip unbound and bound again (the anchor)
//   BM_ScrollInputsArea       the inputs area of 8 strips scrolled by one strip
//   BM_BindOneMixColumn       one mix column unbound and bound again (the anchor)
//   BM_ScrollMixArea          the mix area of 8 widths scrolled by one input
// Read them as ratios: inputs area / one strip (about 8 is the floor: the
// area binds 8 strips and unbinds 32), mix area / one column.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "framework/app/UsesGdiPlus.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/strips/ChannelStripScrollUIFX.h"
#include "mixer/strips/InputUITavrikmk3.h"
#include "mixer/strips/MixUITavrikmk3.h"
#include "mixer/strips/MixesUITavrikmk3.h"
#include "platform/ui/qt/surfaces.h"

namespace {

bool Ready(benchmark::State& state) {
  platform::ui::EnsureQtWindowSystem();
  std::string error;
  if (!console_resources::Install(&error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

void BM_BindOneInputStrip(benchmark::State& state) {
  if (!Ready(state)) return;
  ConsoleBench bench(12, 100, 360);
  auto& strip = bench.Add(std::make_unique<InputUITavrikmk3>(nullptr, &bench.GetDevice()), 0, 0);
  uint32_t s = 0;
  for (auto _ : state) {
    strip.SetStrip(s);
    s = (s + 1) % 20;
  }
}
BENCHMARK(BM_BindOneInputStrip);

void BM_ScrollInputsArea(benchmark::State& state) {
  if (!Ready(state)) return;
  ConsoleBench bench(12, 700, 370);
  auto& area = bench.Add(std::make_unique<ChannelStripScrollUIFX>(nullptr, &bench.GetDevice(), 8, false), 0, 0);
  area.Rebind();
  uint32_t first = 0;
  for (auto _ : state) {
    first = (first + 1) % 20;
    area.ScrollBarValueChanged(&area.ScrollBar(), first);
  }
}
BENCHMARK(BM_ScrollInputsArea);

void BM_BindOneMixColumn(benchmark::State& state) {
  if (!Ready(state)) return;
  ConsoleBench bench(12, 100, 360);
  auto& column = bench.Add(std::make_unique<MixUITavrikmk3>(nullptr, &bench.GetDevice()), 0, 0);
  uint32_t s = 0;
  for (auto _ : state) {
    column.Bind(0, s);
    s = (s + 1) % 20;
  }
}
BENCHMARK(BM_BindOneMixColumn);

void BM_ScrollMixArea(benchmark::State& state) {
  if (!Ready(state)) return;
  ConsoleBench bench(12, 700, 370);
  auto& area = bench.Add(std::make_unique<MixesUITavrikmk3>(nullptr, &bench.GetDevice(), 8), 0, 0);
  area.Refresh();
  uint32_t first = 0;
  for (auto _ : state) {
    first = (first + 1) % 20;
    area.ScrollBarValueChanged(&area.ScrollBar(), first);
  }
}
BENCHMARK(BM_ScrollMixArea);

}  // namespace
