#include "drivers/interface/devices/DriverVuvuzara3.h"

#include "drivers/interface/models/AudioDeviceHooks.h"

namespace {

DriverMk3::Traits Vuvuzara3Traits(uint32_t item22Mask) {
  DriverMk3::Traits t{};
  t.source = "DriverVuvuzara3";
  t.initLine = 137;
  t.assignLine = 144;
  t.item14Line = 146;
  t.mainConfigLine = 147;
  t.clockLine = 168;
  t.item22Mask = item22Mask;
  t.item14Request = true;
  t.mainConfigRequest = true;
  t.mainConfig = true;
  t.thirdOpticalMode = true;
  t.wordClockInClock = true;
  return t;
}

constexpr uint8_t kX1Adat[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr uint8_t kX1Toslink[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14, 15, 13, 14, 15};
constexpr uint8_t kX1Off[] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 12, 13, 14, 15};
constexpr uint8_t kX2Adat[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 12, 13};
constexpr uint8_t kX2Toslink[] = {0, 1, 2, 3, 4, 5, 6, 8, 12, 13, 13};
constexpr uint8_t kX2Off[] = {0, 1, 2, 3, 4, 5, 6, 12, 13, 12, 13};
constexpr uint8_t kX4[] = {0, 1, 2, 3, 4};

}  // namespace

DriverVuvuzara3::DriverVuvuzara3(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                                 const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverVuvuzara3(productId, context, factory, descriptor, busKind, 0xF00, 48) {}

DriverVuvuzara3::DriverVuvuzara3(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                                 const ModelDescriptor* descriptor, uint32_t busKind, uint32_t item22Mask,
                                 uint32_t meterOffset)
    : DriverMk3(productId, context, factory, descriptor, busKind, Vuvuzara3Traits(item22Mask)) {
  fMeterOffset = meterOffset;
}

uint32_t DriverVuvuzara3::GetItem1() {
  uint32_t value = 0;
  return ReadQuadlet(kItem1Address, &value) ? value : 0;
}

void DriverVuvuzara3::SetItem14(uint32_t value) {
  if (value == fItem14) return;
  fItem14 = value;
  WriteRegister(kItem14Address, value);
}

bool DriverVuvuzara3::CheckConnection() {
  fConnected = 0;
  if (!fAudioDevice) return false;
  if (!ReadAssignment() || !ReadMainConfig()) return false;
  fAudioDevice->OnHardwareEvent(fPhonesAssign);
  fAudioDevice->OnStatusValue(GetItem1());
  uint32_t item14 = 0;
  if (!ReadQuadlet(kItem14Address, &item14)) return false;
  fItem14 = item14;
  fAudioDevice->OnConversionModeReported(fItem14);
  if (!ReadWordClockOut(true)) return false;
  WriteRegister(kStreamModeAddress, kStreamConnected);
  fConnected = 1;
  return true;
}

uint32_t DriverVuvuzara3::ClockCode(uint32_t source) {
  switch (source) {
    case 0:
      return 0;
    case 1:
      return 24;
    case 2:
      return 25;
    case 4:
      return 1;
    case 7:
      return 16;
    case 8:
      return 8;
    default:
      return 2;
  }
}

DriverMk3::PanelMap DriverVuvuzara3::StripMap() {
  PanelMap map;
  map.AddNone(2);
  map.AddRun(0, 8);
  const uint32_t m = GetRateMultiplier();
  if (m == 1 || m == 2) {
    map.AddRun(8, 4);
    if (m == 1) map.AddNone(4);
    AddOpticalBlock(map, m == 2 ? 4 : 8, 12, 20);
  }
  return map;
}

DriverMk3::PanelMap DriverVuvuzara3::ChannelMap(bool* known) {
  PanelMap map;
  const BankMode a = OutputBankA(fMainConfigWord);
  switch (GetRateMultiplier()) {
    case 1:
      if (a == kBankADAT) map.AddList(kX1Adat, sizeof kX1Adat);
      else if (a == kBankTOSLINK) map.AddList(kX1Toslink, sizeof kX1Toslink);
      else map.AddList(kX1Off, sizeof kX1Off);
      break;
    case 2:
      if (a == kBankADAT) map.AddList(kX2Adat, sizeof kX2Adat);
      else if (a == kBankTOSLINK) map.AddList(kX2Toslink, sizeof kX2Toslink);
      else map.AddList(kX2Off, sizeof kX2Off);
      break;
    case 4:
      map.AddList(kX4, sizeof kX4);
      break;
    default:
      *known = false;
      break;
  }
  return map;
}
