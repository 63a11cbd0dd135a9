// Generating and handing over the full pool's mixer program runs inside an
// API call or the period work, so it is reported as a share of one
// 64-sample period at 48 kHz (1.33 ms): the counter "period_share". The
// anchor copies one such period of 96 channels, the work every period does
// anyway.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "drivers/pcicard/CardMixer.h"
#include "drivers/pcicard/MixerModel.h"
#include "drivers/pcicard/MixerProgram.h"

namespace {

using namespace sl;

constexpr double kPeriodSeconds = 64.0 / 48000.0;

void FullPool(MixerModel& model) {
  model.Reset(OutputGroup::kNormal);
  for (uint32_t v = 0; v < MixerModel::kVoices; ++v) model.AddVoice(v, v % 48, v % 7 == 0, MixerVoice::kAdded);
  model.SetMeteredGroup(10);
}

// A DSP that takes every program at once.
class InstantCard : public CardMixerHost {
 public:
  uint32_t ReadControl(uint32_t offset) override { return fControl[offset / 4]; }
  void WriteControl(uint32_t offset, uint32_t value) override {
    fControl[offset / 4] = value;
    if (offset == kCopyRequestWord && value) fControl[kCopyLengthWord / 4] = 0;
    if (offset == kSwitchWord) fControl[kSwitchHandshakeWord / 4] = 1;
  }
  uint32_t ReadDsp(uint32_t) override { return 0; }
  void WriteDsp(uint32_t, uint32_t) override {}
  uint32_t* ProgramBuffer() override { return fProgram.data(); }
  uint32_t ProgramBusAddress() override { return 0x10000; }
  uint32_t MixerRateMultiple() override { return 1; }
  void PostMixerEvent(uint32_t) override {}
  bool IsInputActive(uint32_t) override { return true; }
  uint32_t InputPairRole(uint32_t) override { return 0; }
  bool IsOutputActive(uint32_t) override { return true; }
  bool IsOutputListed(uint32_t) override { return false; }
  bool HostMonitoring() override { return false; }
  bool MonitorOn(uint32_t) override { return false; }
  int32_t MonitorOutput(uint32_t) override { return -1; }
  uint8_t MonitorGain(uint32_t) override { return 128; }
  uint8_t MonitorPan(uint32_t) override { return 64; }
  uint8_t Trim(uint32_t) override { return 64; }
  bool InputSwitch(uint32_t) override { return false; }
  uint32_t fControl[128] = {};
  std::vector<uint32_t> fProgram = std::vector<uint32_t>(kProgramWords);
};

void BM_PeriodCopy(benchmark::State& state) {
  std::vector<int32_t> from(64 * 96, 1), to(64 * 96);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(int32_t));
    benchmark::ClobberMemory();
  }
  state.counters["period_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPeriodSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PeriodCopy);

void BM_BuildAndScheduleFullPool(benchmark::State& state) {
  MixerModel model;
  std::vector<uint32_t> buffer(kProgramWords);
  for (auto _ : state) {
    FullPool(model);
    benchmark::DoNotOptimize(BuildAndSchedule(model, buffer.data()));
  }
  state.counters["period_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPeriodSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildAndScheduleFullPool);

void BM_BuildScheduleAndUploadFullPool(benchmark::State& state) {
  InstantCard card;
  std::vector<uint8_t> cells(48 * CardMixer::kPairBytes);
  CardMixer::DefaultCells(cells.data());
  CardMixer mixer(&card, cells.data(), 96);
  mixer.SetHardwareRateMultiple(1);
  for (auto _ : state) {
    FullPool(mixer.Model());
    benchmark::DoNotOptimize(mixer.UploadProgram());
  }
  state.counters["period_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPeriodSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildScheduleAndUploadFullPool);

}  // namespace
