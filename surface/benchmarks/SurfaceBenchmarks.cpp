// A full bank refresh of a Mackie Control and an extender (every strip's
// queries, lamps, rings, texts and the title through the virtual ports),
// and one tick's input and fader output, beside the anchor: copying the
// bytes a refresh sends (about 1.4 KB).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "surface/ControlSurface.h"
#include "surface/GroupMaster.h"
#include "surface/tests/SurfaceTestSupport.h"

namespace {

using namespace surface_testing;

void BM_AnchorCopyRefreshBytes(benchmark::State& state) {
  std::vector<char> from(1400, 'x'), to(1400);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AnchorCopyRefreshBytes);

struct Bench {
  Bench() : a("Bench A"), b("Bench B"), host(16, 4) {
    a.fPorts.SetReceiver([](const uint8_t*, size_t) {});
    b.fPorts.SetReceiver([](const uint8_t*, size_t) {});
    group = std::make_unique<GroupMaster>(
        std::vector<SurfaceEntry>{a.Entry(kSurfaceMackie, 0, 1), b.Entry(kSurfaceMackieExtender, 0, 0)},
        GroupState{0, 0, 0, 0});
    group->AttachHost(&host);
  }
  ~Bench() { group->DetachHost(&host); }
  Wire a, b;
  FakeHost host;
  std::unique_ptr<GroupMaster> group;
};

void BM_MackieGroupRefresh(benchmark::State& state) {
  Bench bench;
  for (auto _ : state) bench.group->RefreshAll();
}
BENCHMARK(BM_MackieGroupRefresh);

void BM_MackieGroupTick(benchmark::State& state) {
  Bench bench;
  int32_t level = 0;
  for (auto _ : state) {
    // A fader moving on every strip: each tick sends nine fader messages.
    for (auto& surface : bench.group->Surfaces())
      for (uint32_t i = 0; i < 9; ++i) surface->SetFaderValue(i, level);
    level = (level + 97) % 32768;
    bench.group->Poll(&bench.host);
  }
}
BENCHMARK(BM_MackieGroupTick);

}  // namespace
