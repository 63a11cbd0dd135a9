// The Zudovadu3 (model code 14) and its hybrid form (16, FireWire or USB):
// a mixer-message unit without optical banks, whose item 22 has four bits
// on code 14 and five on code 16, with meter capture at the single and
// double rates.
#pragma once

#include "drivers/interface/devices/DriverMk3.h"

class DriverZudovadu3 final : public DriverMk3 {
 public:
  static constexpr uint32_t kModelCode = 14;
  static constexpr uint32_t kHybridModelCode = 16;

  DriverZudovadu3(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                  const ModelDescriptor* descriptor, uint32_t busKind);
  ~DriverZudovadu3() override { ReleaseTransport(); }

  void OnRateMultiplierChanged(uint32_t multiplier) override;
  bool UsesStreamMode() override { return false; }
  uint32_t ClockCode(uint32_t source) override;
  PanelMap StripMap() override;
  PanelMap ChannelMap(bool* known) override;
};
