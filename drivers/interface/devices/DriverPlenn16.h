// The Plenn16 (model code 22, FireWire or USB): a mixer-message unit with
// one mapped optical bank, meter capture at every rate, a fixed rate state
// and a main configuration word that the unit takes with 0x010A0000 set.
#pragma once

#include "drivers/interface/devices/DriverMk3.h"

class DriverPlenn16 final : public DriverMk3 {
 public:
  static constexpr uint32_t kModelCode = 22;
  static constexpr uint32_t kMainConfigBits = 0x010A0000;

  DriverPlenn16(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                uint32_t busKind);
  ~DriverPlenn16() override { ReleaseTransport(); }

  void OnRateMultiplierChanged(uint32_t) override { SetMeterCapture(true); }
  bool UsesStreamMode() override { return false; }
  uint32_t ClockCode(uint32_t source) override;
  PanelMap StripMap() override;
  PanelMap ChannelMap(bool* known) override;
};
