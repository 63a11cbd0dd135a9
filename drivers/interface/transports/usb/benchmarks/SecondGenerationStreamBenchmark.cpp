// Speed of the second-generation USB output side's per-period work at
// 96 kHz with 18 channels in 20 slots (16 frames a packet, 32 packets a
// period): planning the period's packets and copying the client's frames
// into them, given as "realtime", a multiple of the 5.3 ms the period
// lasts; the copy beside a memcpy of the same sample bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "drivers/interface/transports/usb/OutputBufferUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/OutputProgramUSBTavrikmk2.h"

namespace {

constexpr uint32_t kChannels = 18;
constexpr uint32_t kG = 16;
constexpr uint32_t kE = 32;
constexpr uint32_t kFrames = kG * kE;
constexpr double kPeriodSeconds = static_cast<double>(kFrames) / 96000.0;
constexpr int32_t kTicks96k = static_cast<int32_t>(int64_t{8000} * 0x0C000000 / 96000);

StreamFormat Layout() { return {kChannels, 20, kChannels, 6, 0, 20, kChannels, 6, 0, 15, 15, nullptr}; }

struct Output {
  Output() : layout(Layout()) {
    for (auto& m : memory) m.assign(OutputBufferUSBTavrikmk2::kTransferBytes, 0);
    for (int i = 0; i < 3; ++i) {
      sets[0][i] = memory[i].data();
      sets[1][i] = memory[3 + i].data();
    }
    program.reset(new (std::nothrow) OutputProgramUSBTavrikmk2(nullptr, nullptr, kG, kE, &layout));
    if (program && program->Prepare(sets[0], sets[1], nullptr, nullptr, nullptr) == STATUS_SUCCESS)
      program->SetPeriod(kTicks96k * 2);
    else
      program.reset();
  }
  StreamFormat layout;
  std::vector<uint8_t> memory[6];
  uint8_t* sets[2][3] = {};
  std::unique_ptr<OutputProgramUSBTavrikmk2> program;
};

void BM_SecondGenerationMemcpy(benchmark::State& state) {
  const size_t bytes = kFrames * kChannels * 3;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SecondGenerationMemcpy);

void BM_SecondGenerationPlanAndCopy(benchmark::State& state) {
  Output o;
  if (!o.program) {
    state.SkipWithError("no output program");
    return;
  }
  std::vector<int32_t> client(kFrames * kChannels, 0x123400);
  for (auto _ : state) {
    o.program->Plan();
    o.program->CopyOutput(client.data());
    benchmark::DoNotOptimize(o.memory[0].data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * kChannels * 3));
  state.counters["realtime"] = benchmark::Counter(kPeriodSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SecondGenerationPlanAndCopy);

}  // namespace
