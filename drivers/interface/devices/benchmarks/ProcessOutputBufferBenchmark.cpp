// ProcessOutputBuffer with talkback and listenback engaged: a Tavrik model
// on the fake transport dims one 32-frame period at 192 kHz of a block of
// 34 channels (two groups of 16 frames) before its engine takes it, against
// memcpy of the same bytes (the anchor). "period_share" is the time of one
// period as a share of the 166.7 us the period lasts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "drivers/interface/devices/DriverTavrik.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/tests/models/ModelTestSupport.h"

namespace {

constexpr double kPeriodSeconds = 32.0 / 192000.0;
constexpr uint32_t kChannels = 34;
constexpr uint32_t kFrames = 32;

model_test::FakeProvider* gNext = nullptr;
TransportProvider* TakeProvider(ProviderKind, uint32_t, const DeviceContext&) {
  TransportProvider* provider = gNext;
  gNext = nullptr;
  return provider;
}

std::vector<int32_t> Block() {
  std::vector<int32_t> block(kChannels * kFrames);
  for (size_t n = 0; n < block.size(); ++n) block[n] = static_cast<int32_t>(0x9E3779B9u * (n + 1));
  return block;
}

void SetShare(benchmark::State& state) {
  state.counters["period_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPeriodSeconds,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChannels * kFrames * 4);
}

void BM_ProcessOutputBufferDimmed(benchmark::State& state) {
  Driver::SetProviderMaker(&TakeProvider);
  auto* provider = new model_test::FakeProvider;
  provider->hasEngine = true;
  gNext = provider;
  DeviceContext context;
  DriverTavrik* model =
      new (std::nothrow) DriverTavrik(1, context, nullptr, FindModelDescriptor(DriverTavrik::kModelCode), kBusFireWire);
  if (!model || model->Start() != STATUS_SUCCESS) {
    state.SkipWithError("no model");
    delete model;
    Driver::SetProviderMaker(nullptr);
    return;
  }
  StatusBlock status = {};
  const AudioLayout layout = {kChannels, 0, 0, 0, 0, kChannels, kChannels, 0, 0};
  model->StartAudio(&status, kFrames / 16, &layout, nullptr, false, false);
  model->SetTalkbackDimLevel(64);
  model->SetListenbackDimLevel(40);
  for (uint32_t p = 0; p < 16; ++p) {
    model->SetTalkbackOutput(p, p % 2);
    model->SetListenbackOutput(p, p % 3 == 0);
  }
  model->SetTalkback(true);
  model->SetListenback(true);
  std::vector<int32_t> block = Block();
  for (auto _ : state) {
    model->ProcessOutputBuffer(block.data(), block.data());
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  SetShare(state);
  delete model;
  Driver::SetProviderMaker(nullptr);
}
BENCHMARK(BM_ProcessOutputBufferDimmed);

void BM_ProcessOutputBufferMemcpyAnchor(benchmark::State& state) {
  const std::vector<int32_t> source = Block();
  std::vector<int32_t> block(source.size());
  for (auto _ : state) {
    std::memcpy(block.data(), source.data(), source.size() * 4);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  SetShare(state);
}
BENCHMARK(BM_ProcessOutputBufferMemcpyAnchor);

}  // namespace
