// The PCI card's core device built against the test card, through the card
// library's real session and control device (tens of thousands of numbered
// calls: the whole mixer is read), reported per card call, against one bare
// numbered call of the same path (the anchor). Read the construction's time
// per call as a multiple of the anchor: the bridge and the model should
// add little to each call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/testing/CardControlDevice.h"
#include "clientapi/testing/FakeCard.h"
#include "clientapi/testing/RecordingMethodSwitch.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/CoreDeviceSL.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/device/DeviceTypeName.h"
#include "mixer/model/models/DeviceKQR.h"
#include "platform/win32/machine_root.h"

namespace {

class Owner : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {}
};

// A fresh machine root, the card's control device with the test card
// behind it, for one benchmark's life.
class CardBench {
 public:
  CardBench() : fPrevious(platform::MachineRoot()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zarn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) fPath = pattern;
    platform::SetMachineRoot(fPath.empty() ? fPrevious : fPath);
    Orvanta::Preference::ForgetTree();
    fMachine = std::make_unique<interface_test::DriverMachine>();
    fCard = std::make_unique<clientapi_testing::CardControlDevice>(&fSwitch);
    fFake.NameChannelsByBank();
    fSwitch.SetHandler([this](ApiSession& session, uint32_t op, ParamBlockReader& reader) {
      return fFake.Handle(session, op, reader);
    });
  }
  ~CardBench() {
    zarn::DestroyApiSession();
    fCard.reset();
    fMachine.reset();
    Orvanta::Preference::ForgetTree();
    platform::SetMachineRoot(fPrevious);
    std::error_code ignored;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
  }
  bool Loaded() const { return fCard && fCard->Loaded(); }

  std::string fPrevious;
  std::string fPath;
  std::unique_ptr<interface_test::DriverMachine> fMachine;
  clientapi_testing::RecordingMethodSwitch fSwitch;
  clientapi_testing::FakeCard fFake;
  std::unique_ptr<clientapi_testing::CardControlDevice> fCard;
};

void BM_BareCardCall(benchmark::State& state) {
  CardBench bench;
  if (!bench.Loaded()) {
    state.SkipWithError("the card's control device did not load");
    return;
  }
  StatusBlock status{};
  zarn::GetSampleRate(&status);
  for (auto _ : state) {
    status.code = 0;
    benchmark::DoNotOptimize(zarn::GetMixInputLevel(&status, 4, 9));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCardCall);

void BM_CardCoreDeviceConstruction(benchmark::State& state) {
  CardBench bench;
  if (!bench.Loaded()) {
    state.SkipWithError("the card's control device did not load");
    return;
  }
  DeviceInfo info;
  info.fDeviceType = 19;
  info.fName = info.fUniqueID = DeviceTypeName(19);
  DeviceKQR device(info);
  Owner owner;
  uint64_t calls = 0;
  for (auto _ : state) {
    const uint32_t before = clientapi_testing::CardControlDevice::PerformedCount();
    auto core = std::make_unique<CoreDeviceSL>(&owner, &device, info);
    calls += clientapi_testing::CardControlDevice::PerformedCount() - before;
    state.PauseTiming();
    core.reset();
    bench.fSwitch.Clear();
    state.ResumeTiming();
  }
  // Items are the card calls the constructions made: the time per item is
  // the time per call.
  state.SetItemsProcessed(int64_t(calls));
  state.counters["calls"] = benchmark::Counter(double(calls) / double(state.iterations()));
}
BENCHMARK(BM_CardCoreDeviceConstruction)->Unit(benchmark::kMillisecond);

}  // namespace
