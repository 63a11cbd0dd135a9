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

void DriverVuvuzara3::SetItem14(uint32_t value) {
  if (value == fItem14) return;
  fItem14 = value;
  WriteRegister(kItem14Address, value);
}

bool DriverVuvuzara3::ReadModelState() {
  fAudioDevice->OnStatusValue(GetItem1());
  uint32_t item14 = 0;
  if (!ReadQuadlet(kItem14Address, &item14)) return false;
  fItem14 = item14;
  fAudioDevice->OnConversionModeReported(fItem14);
  return true;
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
  static constexpr ChannelTables kTables = {
      {kX1Adat, sizeof kX1Adat},       {kX1Toslink, sizeof kX1Toslink}, {kX1Off, sizeof kX1Off},
      {kX2Adat, sizeof kX2Adat},       {kX2Toslink, sizeof kX2Toslink}, {kX2Off, sizeof kX2Off},
      {kX4, sizeof kX4}};
  return ChannelMapFromTables(kTables, known);
}
