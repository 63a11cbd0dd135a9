// The second model's full recompute after a rate change (every input,
// send, EQ, compressor and output word), read against its anchor, one
// 30 Hz tick of the console: the counter "share_of_tick" is the recompute's
// time as a share of a tick (printed with a unit prefix: 200u is 0.02 %). And that list written with WriteDSPParams
// through the service host to the simulated interface, against the same
// words written one by one: "calls" counts the interface's method calls
// per list, the time per list is the runs' gain.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/dsp/PX2.h"
#include "mixer/Source/Device/usb/dsp/QuadletTransfers.h"
#include "platform/win32/machine_root.h"

namespace {

// Everything a rate change makes the console send to the second model.
void Recompute(Pennaplex2::PX2& model, double rate, ParamWriteList& list) {
  model.SetSampleRate(rate, list);
  model.SetGainSmoothing(true, list);
  for (uint32_t pair = 0; pair < 2; ++pair)
    model.SetInputMatrix(0, 0, 1, pair == 1, false, false, false, false, list);
  for (uint32_t channel = 0; channel < 4; ++channel) {
    for (bool low : {true, false}) {
      model.SetInputPassFilter(channel, false, low, low ? 18000 : 40, 4, true, list);
      model.SetInputShelf(channel, false, low, low ? 120 : 9000, 3, 1, 4, true, list);
    }
    for (uint32_t band = 2; band <= 4; ++band)
      model.SetInputBand(channel, false, band, 250.0 * band, -4, 1.2, 1, true, list);
  }
  model.SetInputEQEnable(0, 1, false, 1, 1, list);
  model.SetInputEQEnable(2, 3, true, 1, 1, list);
  for (uint32_t channel = 0; channel < 2; ++channel)
    model.SetInputCompressor(channel, -18, 6, 3, 4, 10, 200, true, list);
  model.SetInputPairCompressor(1, false, -18, 6, 3, 4, 10, 200, true, -12, 2, 2, 0, 5, 100, true, list);
  for (uint32_t pair = 0; pair < 3; ++pair) {
    for (bool low : {true, false}) {
      model.SetOutputPassFilter(pair, low, low ? 18000 : 40, 2, true, list);
      model.SetOutputShelf(pair, low, low ? 120 : 9000, 3, 1, 0, true, list);
    }
    for (uint32_t band = 2; band <= 4; ++band) model.SetOutputBand(pair, band, 300.0 * band, 2, 1, 0, true, list);
    model.SetOutputCompressor(pair, -10, 3, 2, 2, 20, 300, true, list);
    model.SetOutputEQEnable(pair, 1, list);
  }
  for (uint32_t bus = 0; bus < 8; ++bus)
    for (uint32_t input = 0; input < 6; ++input)
      model.SetMonoSend(input, bus, 0.9, false, 0.7, -0.25, false, false, false, list);
  for (uint32_t bus = 0; bus < 4; ++bus)
    for (uint32_t pair = 0; pair < 4; ++pair)
      model.SetStereoSend(pair, bus, 0.9, false, 0.7, 0.1, 0.8, false, false, false, false, list);
  for (uint32_t pair = 0; pair < 4; ++pair) model.SetOutputPairGain(pair, 0.8, list);
  model.SetTimeConstants(700, 300, 1000, list);
  model.SetSineFrequency(1000, list);
}

void FullRecompute(benchmark::State& state) {
  Pennaplex2::PX2 model;
  size_t words = 0;
  for (auto _ : state) {
    ParamWriteList list;
    Recompute(model, 96000, list);
    words = list.Size();
    benchmark::DoNotOptimize(list.fValues.data());
  }
  state.counters["words"] = double(words);
  state.counters["share_of_tick"] =
      benchmark::Counter(double(state.iterations()) / 30.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FullRecompute);

// A fresh machine root and a booted machine with one second-model
// interface and an open client on it, for one benchmark's life.
class InterfaceBench {
 public:
  InterfaceBench() : fPrevious(platform::MachineRoot()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) fPath = pattern;
    platform::SetMachineRoot(fPath.empty() ? fPrevious : fPath);
    fBench = std::make_unique<hardware::PennaplexServiceHostBench>();
    fUnit = fBench->Unit(fBench->Plug(hardware::PennaplexUnit::kModelSecond, 1));
    fFactory.EnumerateServices();
    fClient = std::make_unique<PennaplexServiceClient>(fFactory.ServiceAt(0));
    fClient->Open();
  }
  ~InterfaceBench() {
    fClient.reset();
    PXUserServiceHost::Instance().Close();
    fUnit.reset();
    fBench.reset();
    platform::SetMachineRoot(fPrevious);
    std::error_code ignored;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
  }
  bool Ready() const { return fUnit && fClient->IsOpen(); }
  uint32_t Writes() const { return fUnit->Calls(1) + fUnit->Calls(3); }

  std::string fPrevious, fPath;
  std::unique_ptr<hardware::PennaplexServiceHostBench> fBench;
  std::shared_ptr<hardware::PennaplexUnit> fUnit;
  PennaplexServiceFactory fFactory;
  std::unique_ptr<PennaplexServiceClient> fClient;
};

ParamWriteList RecomputedList() {
  Pennaplex2::PX2 model;
  ParamWriteList list;
  Recompute(model, 96000, list);
  return list;
}

void WriteAsRuns(benchmark::State& state) {
  InterfaceBench bench;
  if (!bench.Ready()) return state.SkipWithError("no interface on the service host");
  const ParamWriteList list = RecomputedList();
  Pennaplex2::PX2 model;
  const uint32_t before = bench.Writes();
  for (auto _ : state) model.WriteDSPParams(list, bench.fClient.get());
  state.counters["calls"] = double(bench.Writes() - before) / double(state.iterations());
}
BENCHMARK(WriteAsRuns)->Unit(benchmark::kMillisecond);

void WriteOneByOne(benchmark::State& state) {
  InterfaceBench bench;
  if (!bench.Ready()) return state.SkipWithError("no interface on the service host");
  ParamWriteList sorted;
  Pennaplex::SortWriteList(RecomputedList(), sorted);
  const uint32_t before = bench.Writes();
  for (auto _ : state)
    for (size_t k = 0; k < sorted.Size(); ++k) bench.fClient->WriteQuadlet(sorted.fAddresses[k], sorted.fValues[k]);
  state.counters["calls"] = double(bench.Writes() - before) / double(state.iterations());
}
BENCHMARK(WriteOneByOne)->Unit(benchmark::kMillisecond);

}  // namespace
