#include "drivers/interface/transports/firewire/tests/StreamBench.h"

#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/FireWireTransports.h"
#include "platform/win32/clock.h"

#include <algorithm>

namespace fw_test {

void StreamBench::SetUp() {
  FireWireBench::SetUp();
  firewire_transports::Install();
  fFactory->realEngine = true;
  fStatus.users = 1;
}

void StreamBench::TearDown() {
  StopStream();
  fModel->SetAudioDevice(nullptr);
  FireWireBench::TearDown();
}

IOManagerFireWire* StreamBench::StartStreamOf(const std::shared_ptr<hardware::FireWireUnit>& unit, MinimalModel* model,
                                              TestFactory* factory, StreamDevice* device, uint32_t* layout,
                                              ClockRoute* route, const Options& o) {
  unit->SetDriftPpm(o.driftPpm);
  unit->SetSignalSources(o.sources);
  unit->SetTimecodeSource(o.timecode);
  static_cast<MinimalModel*>(model)->SetConfigWord(o.rateCode << 8);
  if (o.withDevice) model->SetAudioDevice(device);
  const uint32_t words[9] = {8, 10, 8, 6, 0, 10, 8, 6, 0};
  std::copy(words, words + 9, layout);
  *route = {static_cast<uint32_t>(o.clockSource), static_cast<uint8_t>(o.publish ? 1 : 0)};
  auto* provider = static_cast<FireWireProvider*>(model->GetProvider());
  StreamStart start{};
  start.blockCount = o.blocks;
  start.layout = layout;
  start.sharedBlock = &fStatus;
  start.descriptor = FindModelDescriptor(12);
  start.clockRoute = route;
  start.factory = factory;
  start.configWord = o.rateCode << 8;
  start.audioDevice = o.withDevice ? device : nullptr;
  start.timecode = fTimecode;
  StatusBlock status{};
  provider->StartStreaming(&status, start);
  EXPECT_EQ(status.code, 0u) << status.text;
  auto* engine = dynamic_cast<IOManagerFireWire*>(provider->GetEngine());
  if (status.code || !engine) return nullptr;
  // The stream start wrote the configuration word and the control quadlet
  // with the start flags: the unit streams.
  EXPECT_EQ(unit->Register(hardware::FireWireUnit::kControlQuadlet),
            hardware::FireWireUnit::kStartBits | (provider->GetTransmitChannel() << 24) |
                (provider->GetReceiveChannel() << 16));
  provider->StartEngine(&status);
  EXPECT_EQ(status.code, 0u) << status.text;
  return status.code == 0 && unit->IsStreaming() ? engine : nullptr;
}

void StreamBench::StopStreamOf(Driver* model, IOManagerFireWire** engine) {
  if (!*engine) return;
  fOtherEngines.erase(std::remove(fOtherEngines.begin(), fOtherEngines.end(), *engine), fOtherEngines.end());
  model->WriteRegister(Reg(hardware::FireWireUnit::kControlQuadlet), hardware::FireWireUnit::kStopBits);
  StatusBlock status{};
  model->GetProvider()->StopStreaming(&status, false);
  *engine = nullptr;
  Settle();
}

bool StreamBench::StartStream(const Options& o) {
  fEngine = StartStreamOf(fUnit, fModel, fFactory, &fDevice, fLayout, &fRoute, o);
  if (!fEngine) return false;
  const uint32_t frames = fEngine->GetFramesPerPeriod();
  for (auto& h : fHalves) h.assign(frames * 8, 0);
  fOutput.assign(frames * 8, 0);
  return true;
}

void StreamBench::Run(int64_t ms) {
  for (int64_t i = 0; i < ms; ++i) {
    const int waiting = platform::Clock::BlockedThreads();
    platform::Clock::AdvanceMs(1);
    // The kernel timers due by now fire and their DPCs run (the bus
    // clocks' calibration, the lock timer) before anything else of the
    // step, and the clock stands still while they do. The timer service
    // looks at a manual clock only once a real millisecond: on a busy
    // machine the lock timer then faulted steps late, and a calibration
    // that ran while the clock moved paired the counter of the new
    // millisecond with a cycle-time register of the old one (the provider
    // answers one query old), which put the follower's reference, and its
    // phase, off by 8 cycles.
    platform::wdm::SettleKernel(false);
    Settle();
    if (fEngine) fEngine->Queue()->WaitIdle();
    for (IOManagerFireWire* e : fOtherEngines) e->Queue()->WaitIdle();
    Settle();
    // And what the step's own work queued runs before the clock moves on.
    platform::wdm::SettleKernel(false);
    // The watchdogs run on timer threads of their own. Every thread the
    // step woke goes back to its wait before the clock moves on, so on a
    // busy machine a watchdog never runs late, after periods it should
    // have seen, and then asks for a reset the stream did not earn.
    platform::Clock::WaitForBlockedThreads(waiting, 1000);
  }
}

bool StreamBench::RunUntilState(uint32_t state, int64_t ms) {
  for (int64_t i = 0; i < ms; ++i) {
    if (fEngine && fEngine->GetState() == state) return true;
    Run(1);
  }
  return fEngine && fEngine->GetState() == state;
}

void StreamBench::StopStream() {
  fDevice.onPeriod = nullptr;
  StopStreamOf(fModel, &fEngine);
}

void StreamBench::ServePeriods(std::function<void(const int32_t* half)> check,
                               std::function<void(int32_t* output)> produce) {
  fDevice.onPeriod = [this, check, produce] {
    int32_t* current = fHalves[fCurrentHalf].data();
    int32_t* other = fHalves[1 - fCurrentHalf].data();
    uint64_t position = 0, stamp = 0;
    fEngine->ReadInput(current, other, &position, &stamp);
    fLastPosition = position;
    fLastStamp = stamp;
    if (check) check(current);
    if (produce) produce(fOutput.data());
    fEngine->WriteOutput(fOutput.data(), nullptr);
    fCurrentHalf = 1 - fCurrentHalf;
  };
}

}  // namespace fw_test
