#include "drivers/interface/devices/DriverTavrikmk3.h"

#include "drivers/interface/models/AudioDeviceHooks.h"

namespace {

DriverMk3::Traits Tavrikmk3Traits(uint32_t item22Mask) {
  DriverMk3::Traits t{};
  t.source = "DriverTavrikmk3";
  t.initLine = 154;
  t.assignLine = 160;
  t.mainConfigLine = 162;
  t.clockLine = 185;
  t.item22Mask = item22Mask;
  t.mainConfigRequest = true;
  t.mainConfig = true;
  t.thirdOpticalMode = true;
  t.wordClockInClock = true;
  t.latencyFollowsFirmware = true;
  return t;
}

// Panel output index -> output pair by multiplier and output bank A mode.
constexpr uint8_t kX1Adat[] = {6, 1, 2, 3, 4, 0, 5, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr uint8_t kX1Toslink[] = {6, 1, 2, 3, 4, 0, 5, 7, 11, 12, 13, 14, 12, 13, 14};
constexpr uint8_t kX1Off[] = {6, 1, 2, 3, 4, 0, 5, 11, 12, 13, 14, 11, 12, 13, 14};
constexpr uint8_t kX2Adat[] = {1, 2, 3, 4, 0, 5, 7, 8, 11, 12};
constexpr uint8_t kX2Toslink[] = {1, 2, 3, 4, 0, 5, 7, 11, 12, 12};
constexpr uint8_t kX2Off[] = {1, 2, 3, 4, 0, 5, 11, 12, 11, 12};
constexpr uint8_t kX4[] = {1, 2, 3, 4};

}  // namespace

DriverTavrikmk3::DriverTavrikmk3(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                                 const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverTavrikmk3(productId, context, factory, descriptor, busKind, 0xF00, 54) {}

DriverTavrikmk3::DriverTavrikmk3(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                                 const ModelDescriptor* descriptor, uint32_t busKind, uint32_t item22Mask,
                                 uint32_t meterOffset)
    : DriverMk3(productId, context, factory, descriptor, busKind, Tavrikmk3Traits(item22Mask)) {
  fMeterOffset = meterOffset;
}

void DriverTavrikmk3::OnRateMultiplierChanged(uint32_t multiplier) { SetMeterCapture(multiplier < 4); }

DriverMk3::PanelMap DriverTavrikmk3::StripMap() {
  PanelMap map;
  map.AddRun(0, 10);
  switch (GetRateMultiplier()) {
    case 1:
      map.AddNone(4);
      map.AddRun(10, 2);
      map.AddNone(2);
      AddOpticalBlock(map, 8, 12, 20);
      break;
    case 2:
      map.AddNone(2);
      map.AddRun(10, 2);
      if (GetModelDescriptorId() == DriverTavrikmk3Hybrid::kModelCode) map.AddNone(2);
      AddOpticalBlock(map, 4, 12, 20);
      break;
    default:
      map.AddNone(2);
      break;
  }
  return map;
}

DriverMk3::PanelMap DriverTavrikmk3::ChannelMap(bool* known) {
  static constexpr ChannelTables kTables = {
      {kX1Adat, sizeof kX1Adat},       {kX1Toslink, sizeof kX1Toslink}, {kX1Off, sizeof kX1Off},
      {kX2Adat, sizeof kX2Adat},       {kX2Toslink, sizeof kX2Toslink}, {kX2Off, sizeof kX2Off},
      {kX4, sizeof kX4}};
  return ChannelMapFromTables(kTables, known);
}
