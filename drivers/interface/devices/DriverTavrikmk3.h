// The Tavrikmk3 (model code 12 on FireWire) and its hybrid form (codes 18
// and 24, FireWire or USB): a mixer-message unit with two optical banks per
// direction, a foot pedal, meter capture at the single and double rates and
// a transmit latency that follows the firmware version.
#pragma once

#include "drivers/interface/devices/DriverMk3.h"

class DriverTavrikmk3 : public DriverMk3 {
 public:
  static constexpr uint32_t kModelCode = 12;

  DriverTavrikmk3(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                  const ModelDescriptor* descriptor, uint32_t busKind);
  ~DriverTavrikmk3() override { ReleaseTransport(); }

  void OnRateMultiplierChanged(uint32_t multiplier) override;
  bool TracksPedal() override { return true; }
  bool UsesStreamMode() override { return false; }
  uint32_t ClockCode(uint32_t source) override { return OpticalClockCode(source, false); }
  PanelMap StripMap() override;
  PanelMap ChannelMap(bool* known) override;
  bool UnknownMultiplierKeepsPair() override { return true; }

 protected:
  DriverTavrikmk3(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                  uint32_t busKind, uint32_t item22Mask, uint32_t meterOffset);
};

class DriverTavrikmk3Hybrid final : public DriverTavrikmk3 {
 public:
  static constexpr uint32_t kModelCode = 18;
  static constexpr uint32_t kThunderboltModelCode = 24;

  DriverTavrikmk3Hybrid(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                        const ModelDescriptor* descriptor, uint32_t busKind)
      : DriverTavrikmk3(productId, context, factory, descriptor, busKind, 0x1F00, busKind == kBusUSB ? 60 : 54) {}
  ~DriverTavrikmk3Hybrid() override { ReleaseTransport(); }
};
