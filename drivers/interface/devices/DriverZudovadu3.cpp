#include "drivers/interface/devices/DriverZudovadu3.h"

#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/ModelDescriptor.h"

namespace {

DriverMk3::Traits Zudovadu3Traits(const ModelDescriptor* descriptor) {
  DriverMk3::Traits t{};
  t.source = "DriverZudovadu3";
  t.initLine = 146;
  t.assignLine = 151;
  t.clockLine = 172;
  t.item22Mask = descriptor && descriptor->modelCode == DriverZudovadu3::kHybridModelCode ? 0x1F00 : 0xF00;
  t.fixedRateState = true;
  t.wordClockInClock = true;
  return t;
}

constexpr uint8_t kPairs[] = {0, 1, 2, 3, 4, 6, 5};

}  // namespace

DriverZudovadu3::DriverZudovadu3(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                                 const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverMk3(productId, context, factory, descriptor, busKind, Zudovadu3Traits(descriptor)) {
  fTransmitLatency = 4;
  fMeterOffset = busKind == kBusUSB ? 48 : 42;
}

void DriverZudovadu3::OnRateMultiplierChanged(uint32_t multiplier) {
  SetMeterCapture(false);
  if (multiplier < 4) SetMeterCapture(true, IsUSB() ? 48 : 42);
}

uint32_t DriverZudovadu3::ClockCode(uint32_t source) {
  switch (source) {
    case 3:
    case 6:
      return 2;
    case 7:
      return 16;
    default:
      return 0;
  }
}

DriverMk3::PanelMap DriverZudovadu3::StripMap() {
  PanelMap map;
  const uint32_t m = GetRateMultiplier();
  map.AddNone(2);
  map.AddRun(0, m == 4 ? 8 : 10);
  if (m == 1) map.AddNone(2);
  return map;
}

DriverMk3::PanelMap DriverZudovadu3::ChannelMap(bool*) {
  PanelMap map;
  map.AddList(kPairs, GetRateMultiplier() == 4 ? 6 : 7);
  return map;
}
