#include "drivers/interface/devices/DriverPlenn16.h"

#include "drivers/interface/models/AudioDeviceHooks.h"

namespace {

DriverMk3::Traits Plenn16Traits() {
  DriverMk3::Traits t{};
  t.source = "DriverPlenn16";
  t.initLine = 91;
  t.assignLine = 97;
  t.mainConfigLine = 99;
  t.clockLine = 122;
  t.item22Mask = 0x1F00;
  t.mainConfigRequest = true;
  t.mainConfig = true;
  t.thirdOpticalMode = true;
  t.mainConfigExtra = DriverPlenn16::kMainConfigBits;
  t.fixedRateState = true;
  t.rateState = 0xA0000;
  t.wordClockInClock = false;
  t.latencyFollowsFirmware = true;
  // The Plenn16's configuration register is read but its value not kept.
  t.discardsWordClockOut = true;
  return t;
}

}  // namespace

DriverPlenn16::DriverPlenn16(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                             const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverMk3(productId, context, factory, descriptor, busKind, Plenn16Traits()) {
  fMeterOffset = busKind == kBusUSB ? 42 : 36;
}

uint32_t DriverPlenn16::ClockCode(uint32_t source) {
  switch (source) {
    case 0:
      return 0;
    case 1:
      return 24;
    default:
      return 2;
  }
}

DriverMk3::PanelMap DriverPlenn16::StripMap() {
  PanelMap map;
  map.AddRun(0, 8);
  map.AddNone(4);
  const uint32_t m = GetRateMultiplier();
  if (m == 4) return map;
  map.AddNone(2);
  const BankMode a = InputBankA(fMainConfigWord);
  if (a == kBankADAT) map.AddRun(8, m == 2 ? 4 : 8);
  if (a == kBankTOSLINK) map.AddRun(8, 2);
  return map;
}

DriverMk3::PanelMap DriverPlenn16::ChannelMap(bool* known) {
  PanelMap map;
  const BankMode a = OutputBankA(fMainConfigWord);
  switch (GetRateMultiplier()) {
    case 1:
      map.AddRun(0, a == kBankADAT ? 7 : a == kBankTOSLINK ? 4 : 3);
      break;
    case 2:
      map.AddRun(0, a == kBankADAT ? 5 : a == kBankTOSLINK ? 4 : 3);
      break;
    case 4:
      map.AddRun(0, 3);
      break;
    default:
      *known = false;
      break;
  }
  return map;
}
