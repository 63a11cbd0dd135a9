// The mixer-message models' device packets of one 32-frame period at
// 192 kHz (capture on, as at the single and double rates): each frame's
// message byte into its ring and the six meter bytes into the two meter
// rings, all three drained as a client would. "period_share" is the time of
// one period's packets as a share of the 166.7 us the period lasts; the
// anchor copies the same frame bytes with memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "drivers/interface/models/Driverfx.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/shell/ByteFifo.h"
#include "drivers/interface/tests/models/ModelTestSupport.h"

namespace {

constexpr double kPeriodSeconds = 32.0 / 192000.0;
constexpr uint32_t kFrames = 32;
constexpr uint32_t kPayload = 60;

class PacketModel final : public Driverfx {
 public:
  using Driverfx::Driverfx;
  ~PacketModel() override { ReleaseTransport(); }
  bool CheckConnection() override { return true; }
  bool UsesStreamMode() override { return false; }
  void OnRateMultiplierChanged(uint32_t) override { SetMeterCapture(true, 54); }
  void OnStatusBit30() override {}
  uint32_t GetLinkStateValue() override { return 2; }
};

model_test::FakeProvider* gProvider = nullptr;
TransportProvider* MakeProvider(ProviderKind, uint32_t, const DeviceContext&) { return gProvider; }

std::vector<uint8_t> Frames() {
  std::vector<uint8_t> frames(kFrames * kPayload);
  for (size_t n = 0; n < frames.size(); ++n) frames[n] = static_cast<uint8_t>(n * 37 + 11);
  return frames;
}

void SetShare(benchmark::State& state) {
  state.counters["period_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPeriodSeconds,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DevicePacketsOfAPeriod(benchmark::State& state) {
  Driver::SetProviderMaker(&MakeProvider);
  gProvider = new model_test::FakeProvider;
  DeviceContext context;
  auto* model = new (std::nothrow) PacketModel(21, context, nullptr, FindModelDescriptor(12), kBusFireWire);
  model->OnRateMultiplierChanged(4);
  const std::vector<uint8_t> frames = Frames();
  uint8_t drain[256];
  for (auto _ : state) {
    for (uint32_t f = 0; f < kFrames; ++f) model->HandleDevicePacket(frames.data() + f * kPayload);
    // The client empties the rings at the same pace.
    model->GetByteRing()->Read(drain, kFrames);
    model->GetMeterRing(false)->Read(drain, 3 * kFrames);
    model->GetMeterRing(true)->Read(drain, 3 * kFrames);
    benchmark::DoNotOptimize(drain);
  }
  SetShare(state);
  delete model;
  Driver::SetProviderMaker(nullptr);
}
BENCHMARK(BM_DevicePacketsOfAPeriod);

void BM_DevicePacketsMemcpyAnchor(benchmark::State& state) {
  const std::vector<uint8_t> frames = Frames();
  std::vector<uint8_t> copy(frames.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), frames.data(), frames.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  SetShare(state);
}
BENCHMARK(BM_DevicePacketsMemcpyAnchor);

}  // namespace
