#include "drivers/interface/devices/DriverVavarazo3.h"

#include "drivers/interface/models/AudioDeviceHooks.h"

namespace {

DriverMk3::Traits Vavarazo3Traits() {
  DriverMk3::Traits t{};
  t.source = "DriverVavarazo3";
  t.initLine = 117;
  t.assignLine = 124;
  t.mainConfigLine = 126;
  t.clockLine = 147;
  t.item22Mask = 0x1F00;
  t.mainConfigRequest = true;
  t.mainConfig = true;
  t.thirdOpticalMode = true;
  t.wordClockInClock = true;
  return t;
}

}  // namespace

DriverVavarazo3::DriverVavarazo3(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                                 const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverMk3(productId, context, factory, descriptor, busKind, Vavarazo3Traits()) {
  fTransmitLatency = 4;
  fMeterOffset = 48;
}

bool DriverVavarazo3::ReadModelState() {
  fAudioDevice->OnStatusValue(GetItem1());
  return true;
}

void DriverVavarazo3::AfterClockChange() {
  if (fClockRoute.source != 6) OnLockLost(nullptr);
}

void DriverVavarazo3::OnRateMultiplierChanged(uint32_t multiplier) {
  SetMeterCapture(false);
  if (multiplier == 1) SetMeterCapture(true, 48);
}

DriverMk3::PanelMap DriverVavarazo3::StripMap() {
  PanelMap map;
  const uint32_t m = GetRateMultiplier();
  map.AddNone(2);
  map.AddRun(0, 12);
  const bool bothToslink =
      InputBankA(fMainConfigWord) == kBankTOSLINK && InputBankB(fMainConfigWord) == kBankTOSLINK;
  if (m == 4) {
    map.AddNone(4);
    return map;
  }
  // Both banks in TOSLINK mode: the block starts two positions early.
  map.AddNone(bothToslink ? 2 : 4);
  AddOpticalBlock(map, m == 1 ? 8 : 4, 12, 20);
  return map;
}

DriverMk3::PanelMap DriverVavarazo3::ChannelMap(bool*) {
  PanelMap map;
  const uint32_t m = GetRateMultiplier();
  map.Add(6);
  if (m == 4) {
    map.AddRun(0, 4);
    return map;
  }
  map.AddRun(0, 6);
  const uint32_t g = m == 1 ? 8 : 4;
  auto bank = [&](BankMode mode, uint32_t first) {
    if (mode == kBankADAT) map.AddRun(first, g / 2);
    if (mode == kBankTOSLINK) map.AddRun(first, 1);
  };
  bank(OutputBankA(fMainConfigWord), 7);
  bank(OutputBankB(fMainConfigWord), 11);
  return map;
}
