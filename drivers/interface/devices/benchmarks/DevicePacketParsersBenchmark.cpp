// The per-frame device-packet parsers of the DSP, Sollen and Quiven models
// on the fake transport, one 32-frame period of packets at the fastest rate
// each unit runs (Tavrikmk2 and Sollen8 on USB 96 kHz, Quiven4 192 kHz),
// against memcpy of the same packet bytes (the anchor); and the model
// base's period step and poll, each as a share of a 32-frame period at
// 192 kHz. "period_share" is the time of one call's work as a share of the
// period it stands for.
#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "drivers/interface/devices/DriverQuiven4.h"
#include "drivers/interface/devices/DriverSollen8.h"
#include "drivers/interface/devices/DriverTavrikmk2.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/tests/models/ModelTestSupport.h"

namespace {

constexpr uint32_t kFrames = 32;

model_test::FakeProvider* gNext = nullptr;
TransportProvider* TakeProvider(ProviderKind, uint32_t, const DeviceContext&) {
  TransportProvider* provider = gNext;
  gNext = nullptr;
  return provider;
}

// One period's packets: 4 bytes a frame, the kinds in turn (mix select,
// levels, pans, flags and meters of every input), each with its own byte.
std::vector<uint8_t> FramePackets() {
  std::vector<uint8_t> bytes(kFrames * 4);
  for (uint32_t f = 0; f < kFrames; ++f) {
    bytes[4 * f] = static_cast<uint8_t>((f % 12) << 3);
    bytes[4 * f + 1] = static_cast<uint8_t>(0x9E * (f + 1));
    bytes[4 * f + 2] = static_cast<uint8_t>(f);
  }
  return bytes;
}

// The Quiven's packets are (kind, byte) pairs in a status block.
std::vector<uint8_t> PairPackets() {
  std::vector<uint8_t> bytes(kFrames * 2);
  for (uint32_t f = 0; f < kFrames; ++f) {
    bytes[2 * f] = static_cast<uint8_t>(1 + f % 9);
    bytes[2 * f + 1] = static_cast<uint8_t>(0x9E * (f + 1));
  }
  return bytes;
}

void SetShare(benchmark::State& state, double periodSeconds, size_t bytes) {
  state.counters["period_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * periodSeconds,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

template <typename Model>
Model* MakeModel(uint32_t product, uint32_t code, uint32_t bus, model_test::FakeProvider** provider) {
  Driver::SetProviderMaker(&TakeProvider);
  *provider = new model_test::FakeProvider;
  (*provider)->hasEngine = true;
  gNext = *provider;
  DeviceContext context;
  Model* model = new (std::nothrow) Model(product, context, nullptr, FindModelDescriptor(code), bus);
  if (model && model->Start() != STATUS_SUCCESS) {
    delete model;
    model = nullptr;
  }
  return model;
}

template <typename Model>
void RunFrameParser(benchmark::State& state, uint32_t product, uint32_t code, uint32_t bus, double rate) {
  model_test::FakeProvider* provider = nullptr;
  Model* model = MakeModel<Model>(product, code, bus, &provider);
  if (!model) {
    state.SkipWithError("no model");
    Driver::SetProviderMaker(nullptr);
    return;
  }
  const std::vector<uint8_t> packets = FramePackets();
  for (auto _ : state) {
    for (uint32_t f = 0; f < kFrames; ++f) model->OnDevicePacket(&packets[4 * f]);
    benchmark::ClobberMemory();
  }
  SetShare(state, kFrames / rate, packets.size());
  delete model;
  Driver::SetProviderMaker(nullptr);
}

void BM_DspDevicePackets96k(benchmark::State& state) {
  RunFrameParser<DriverTavrikmk2>(state, 3, DriverTavrikmk2::kModelCode, kBusUSB, 96000.0);
}
BENCHMARK(BM_DspDevicePackets96k);

void BM_SollenFamilyPackets96k(benchmark::State& state) {
  RunFrameParser<DriverSollen8USB>(state, 87, DriverSollen8USB::kModelCode, kBusUSB, 96000.0);
}
BENCHMARK(BM_SollenFamilyPackets96k);

void BM_Quiven4Packets192k(benchmark::State& state) {
  model_test::FakeProvider* provider = nullptr;
  auto* model = MakeModel<DriverQuiven4>(33, DriverQuiven4::kModelCode, kBusFireWire, &provider);
  if (!model) {
    state.SkipWithError("no model");
    Driver::SetProviderMaker(nullptr);
    return;
  }
  const std::vector<uint8_t> packets = PairPackets();
  for (auto _ : state) {
    model->HandleStatusBlock(packets.data(), static_cast<uint32_t>(packets.size()));
    benchmark::ClobberMemory();
  }
  SetShare(state, kFrames / 192000.0, packets.size());
  delete model;
  Driver::SetProviderMaker(nullptr);
}
BENCHMARK(BM_Quiven4Packets192k);

// The anchor: the same period's packet bytes copied.
void BM_PacketBytesMemcpyAnchor(benchmark::State& state) {
  const std::vector<uint8_t> source = FramePackets();
  std::vector<uint8_t> copy(source.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), source.data(), source.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  SetShare(state, kFrames / 192000.0, source.size());
}
BENCHMARK(BM_PacketBytesMemcpyAnchor);

// The buffer period's step of a Tavrikmk2 with its engine (the transport's
// step, the model's refresh, the engine's update behind the remove gate).
void BM_PeriodStepPerTick(benchmark::State& state) {
  model_test::FakeProvider* provider = nullptr;
  DriverTavrikmk2* model = MakeModel<DriverTavrikmk2>(3, DriverTavrikmk2::kModelCode, kBusUSB, &provider);
  if (!model) {
    state.SkipWithError("no model");
    Driver::SetProviderMaker(nullptr);
    return;
  }
  uint32_t time = 0;
  for (auto _ : state) {
    model->RunPeriodStep(time += 167, 1, 2);
    if (provider->periodSteps.size() > 1024) {
      state.PauseTiming();
      provider->periodSteps.clear();
      state.ResumeTiming();
    }
  }
  SetShare(state, kFrames / 192000.0, 0);
  delete model;
  Driver::SetProviderMaker(nullptr);
}
BENCHMARK(BM_PeriodStepPerTick);

// The poll with the unit answering: the transport's poll, the connection
// check's register reads on the fake transport, the engine's update.
void BM_PollPerTick(benchmark::State& state) {
  model_test::FakeProvider* provider = nullptr;
  DriverTavrikmk2* model = MakeModel<DriverTavrikmk2>(3, DriverTavrikmk2::kModelCode, kBusUSB, &provider);
  if (!model) {
    state.SkipWithError("no model");
    Driver::SetProviderMaker(nullptr);
    return;
  }
  for (auto _ : state) {
    model->PollTransport(0, 1, 1);
    if (provider->polls.size() > 1024) {
      state.PauseTiming();
      provider->polls.clear();
      state.ResumeTiming();
    }
  }
  SetShare(state, kFrames / 192000.0, 0);
  delete model;
  Driver::SetProviderMaker(nullptr);
}
BENCHMARK(BM_PollPerTick);

}  // namespace
