// The second USB interface's meter tick on the simulated service host: the
// tick's hand-over of the block the meter thread read (taken under the
// exchange lock, the levels distributed to the meter Values), and the tick
// with no fresh block, against a memcmp of two 1000-word parameter images
// (the anchor). Read each as a multiple of the anchor, and as a share of the
// 33 ms tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/ServiceListManager.h"
#include "mixer/Source/Device/usb/core/CoreDevicePennaplex.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/usb/DevicePennaplexII.h"

namespace {

void BM_ParamImageMemcmp(benchmark::State& state) {
  std::vector<uint32_t> kept(1000, 0x11), now(1000, 0x11);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kept.data());
    benchmark::DoNotOptimize(now.data());
    benchmark::DoNotOptimize(std::memcmp(kept.data(), now.data(), 4000));
  }
}
BENCHMARK(BM_ParamImageMemcmp);

class Owner : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {}
};

// The second model on the bench, its core device with its meter thread.
struct SecondModel {
  SecondModel() {
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
    if (!fBench.Booted()) return;
    fBench.Plug(hardware::PennaplexUnit::kModelSecond, 0x0202, 0x160004);
    fFactory.EnumerateServices();
    if (fFactory.Count() != 1) return;
    DeviceInfo info;
    info.fDeviceType = 23;
    info.fName = UString(u"ZARN Pennaplex II");
    info.fUniqueID = UString(u"ZARN Pennaplex II_bench");
    info.fDeviceID = fFactory.ServiceAt(0).ServiceID();
    fModel = std::make_unique<DevicePennaplexII>(info);
    fCore = std::make_unique<CoreDevicePennaplex>(&fOwner, fModel.get(), info);
  }
  ~SecondModel() {
    fCore.reset();
    fModel.reset();
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
  }
  bool Fresh() {
    MeterExchange& x = fCore->Exchange();
    Orvanta::Mutex::WithLock lock(x.fLock);
    return x.fFresh;
  }
  // Waits (real time, at most a second) for the meter thread's next block.
  bool WaitFresh() {
    for (int i = 0; i < 1000; ++i) {
      if (Fresh()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  hardware::PennaplexServiceHostBench fBench;
  PennaplexServiceFactory fFactory;
  Owner fOwner;
  std::unique_ptr<Device> fModel;
  std::unique_ptr<CoreDevicePennaplex> fCore;
};

void BM_MeterTickHandOver(benchmark::State& state) {
  SecondModel unit;
  if (!unit.fCore) {
    state.SkipWithError("the second model did not come up on the bench");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const bool fresh = unit.WaitFresh();
    state.ResumeTiming();
    if (!fresh) {
      state.SkipWithError("the meter thread delivered no block");
      break;
    }
    unit.fCore->PollMeters();
  }
}
BENCHMARK(BM_MeterTickHandOver)->Iterations(100);

void BM_MeterTickNoBlock(benchmark::State& state) {
  SecondModel unit;
  if (!unit.fCore) {
    state.SkipWithError("the second model did not come up on the bench");
    return;
  }
  // The exchange lock held by the tick's own thread between polls would
  // stop the thread; here the polls follow each other, so nearly every one
  // finds no fresh block.
  for (auto _ : state) unit.fCore->PollMeters();
}
BENCHMARK(BM_MeterTickNoBlock);

}  // namespace
