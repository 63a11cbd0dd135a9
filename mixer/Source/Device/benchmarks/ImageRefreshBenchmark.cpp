// The 30 Hz image diff of the older FireWire and video interfaces: one
// refresh tick of a 16-mix, 32-input unit whose image did not change (the
// driver's read, the pairing, input, mix-input and mix comparisons)
// against a memcmp of two 4468-byte images (the anchor). Read the refresh
// as a multiple of the anchor.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mixer/Source/Device/CoreDeviceLorvak.h"
#include "mixer/Source/Device/CoreDeviceWinFWLegacy.h"
#include "mixer/Source/Device/LegacyMixerImage.h"
#include "mixer/Source/Device/testing/CoreDeviceOnDriver.h"
#include "mixer/model/tables/DeviceLegacy.h"
#include "platform/win32/clock.h"
#include "platform/win32/machine_root.h"

namespace {

void BM_ImageMemcmp(benchmark::State& state) {
  std::vector<uint8_t> kept(LegacyMixerImage::kBytes, 0x11);
  std::vector<uint8_t> now(LegacyMixerImage::kBytes, 0x11);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kept.data());
    benchmark::DoNotOptimize(now.data());
    benchmark::DoNotOptimize(std::memcmp(kept.data(), now.data(), LegacyMixerImage::kBytes));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * LegacyMixerImage::kBytes);
}
BENCHMARK(BM_ImageMemcmp);

// A fresh machine root in the temporary folder and the manual clock, for
// the unit's life.
struct MachineRootAndClock {
  MachineRootAndClock() : fPrevious(platform::MachineRoot()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) fPath = pattern;
    platform::SetMachineRoot(fPath.empty() ? fPrevious : fPath);
    platform::Clock::SetManual(true);
  }
  ~MachineRootAndClock() {
    platform::Clock::SetManual(false);
    platform::SetMachineRoot(fPrevious);
    std::error_code ignored;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
  }
  std::string fPrevious;
  std::string fPath;
};

// A video unit: 32 inputs and, with every output bank present, 16 mixes.
class IdleVideoUnit : MachineRootAndClock,
                      public coredevice_testing::CoreDeviceOnDriverOf<CoreDeviceWinFWLegacy, DeviceLegacy, 10> {
 public:
  bool Start() {
    if (!StartCoreDevice(u"BENCH-VIDEO-1")) return false;
    fUnit->mainConfigWord = 0xF00;
    fCore->SetStatusFlags(kCoreStatusChanged);
    fCore->GetStatusFlags();
    fCore->ClearStatusFlags();
    // The model's defaults meet the image once; from then on nothing moves.
    fCore->ExchangeMessages(0);
    fCore->ExchangeMessages(0);
    return fDevice->MixCount() == 16 && fCore->InputChannelCount() == 32;
  }
  CoreDeviceWinFWLegacy& Core() { return *fCore; }
};

void BM_RefreshTickNothingChanged(benchmark::State& state) {
  IdleVideoUnit unit;
  if (!unit.Start()) {
    state.SkipWithError("the video unit did not come up with 16 mixes of 32 inputs");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(unit.Core().ExchangeMessages(0));
  state.SetBytesProcessed(int64_t(state.iterations()) * LegacyMixerImage::kBytes);
}
BENCHMARK(BM_RefreshTickNothingChanged);

// A Lorvak unit's whole tick with nothing changed: the image read and diff,
// the monitor and small reads, and the meter read (its Part allows one of
// each per tick, 30 times a second). Read it against the memcmp, and as a
// share of the 33 ms tick.
class IdleLorvakUnit : MachineRootAndClock,
                       public coredevice_testing::CoreDeviceOnDriverOf<CoreDeviceLorvak, DeviceLegacy, 6> {
 public:
  bool Start() {
    if (!StartCoreDevice(u"BENCH-LORVAK-1")) return false;
    fCore->SetStatusFlags(kCoreStatusChanged);
    fCore->GetStatusFlags();
    fCore->ClearStatusFlags();
    fCore->ExchangeMessages(0);
    fCore->ExchangeMessages(0);
    return fDevice->MixCount() > 0;
  }
  CoreDeviceLorvak& Core() { return *fCore; }
};

void BM_LorvakTickNothingChanged(benchmark::State& state) {
  IdleLorvakUnit unit;
  if (!unit.Start()) {
    state.SkipWithError("the Lorvak unit did not come up");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(unit.Core().ExchangeMessages(0));
    unit.Core().UpdateDeviceState(0);
    unit.Core().PollMeters();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * LegacyMixerImage::kBytes);
}
BENCHMARK(BM_LorvakTickNothingChanged);

}  // namespace
