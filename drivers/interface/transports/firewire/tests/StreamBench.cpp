#include "drivers/interface/transports/firewire/tests/StreamBench.h"

#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/FireWireTransports.h"
#include "platform/win32/clock.h"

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

bool StreamBench::StartStream(const Options& o) {
  fUnit->SetDriftPpm(o.driftPpm);
  fUnit->SetSignalSources(o.sources);
  fUnit->SetRegister(hardware::FireWireUnit::kConfigWord, o.rateCode << 8);
  if (o.withDevice) fModel->SetAudioDevice(&fDevice);
  const uint32_t layout[9] = {8, 10, 8, 6, 0, 10, 8, 6, 0};
  std::copy(layout, layout + 9, fLayout);
  fRoute = {static_cast<uint32_t>(o.clockSource), static_cast<uint8_t>(o.publish ? 1 : 0)};
  StreamStart start{};
  start.blockCount = o.blocks;
  start.layout = fLayout;
  start.sharedBlock = &fStatus;
  start.descriptor = FindModelDescriptor(12);
  start.clockRoute = &fRoute;
  start.factory = fFactory;
  start.configWord = o.rateCode << 8;
  start.audioDevice = o.withDevice ? &fDevice : nullptr;
  start.timecode = fTimecode;
  StatusBlock status{};
  fProvider->StartStreaming(&status, start);
  EXPECT_EQ(status.code, 0u) << status.text;
  fEngine = dynamic_cast<IOManagerFireWire*>(fProvider->GetEngine());
  if (status.code || !fEngine) return false;
  const uint32_t frames = fEngine->GetFramesPerPeriod();
  for (auto& h : fHalves) h.assign(frames * 8, 0);
  fOutput.assign(frames * 8, 0);
  const uint32_t control = hardware::FireWireUnit::kStartBits | (fProvider->GetTransmitChannel() << 24) |
                           (fProvider->GetReceiveChannel() << 16);
  EXPECT_EQ(fModel->WriteRegister(Reg(hardware::FireWireUnit::kControlQuadlet), control), STATUS_SUCCESS);
  fProvider->StartEngine(&status);
  EXPECT_EQ(status.code, 0u) << status.text;
  return status.code == 0 && fUnit->IsStreaming();
}

void StreamBench::Run(int64_t ms) {
  for (int64_t i = 0; i < ms; ++i) {
    platform::Clock::AdvanceMs(1);
    Settle();
    if (fEngine) fEngine->Queue()->WaitIdle();
    Settle();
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
  if (!fEngine) return;
  fDevice.onPeriod = nullptr;
  fModel->WriteRegister(Reg(hardware::FireWireUnit::kControlQuadlet), hardware::FireWireUnit::kStopBits);
  StatusBlock status{};
  fProvider->StopStreaming(&status, false);
  fEngine = nullptr;
  Settle();
}

void StreamBench::ServePeriods(std::function<void(const int32_t* half)> check,
                               std::function<void(int32_t* output)> produce) {
  fDevice.onPeriod = [this, check, produce] {
    int32_t* current = fHalves[fCurrentHalf].data();
    int32_t* other = fHalves[1 - fCurrentHalf].data();
    uint64_t position = 0, stamp = 0;
    fEngine->ReadInput(current, other, &position, &stamp);
    if (check) check(current);
    if (produce) produce(fOutput.data());
    fEngine->WriteOutput(fOutput.data(), nullptr);
    fCurrentHalf = 1 - fCurrentHalf;
  };
}

}  // namespace fw_test
