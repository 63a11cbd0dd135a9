// The Vavarazo3 (model code 15): a mixer-message unit with two optical
// banks, AES/EBU, programmable meters (item 1), the stream-mode register
// and meter capture at the single rates only.
#pragma once

#include "drivers/interface/devices/DriverMk3.h"

class DriverVavarazo3 final : public DriverMk3 {
 public:
  static constexpr uint32_t kModelCode = 15;

  DriverVavarazo3(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                  const ModelDescriptor* descriptor, uint32_t busKind);
  ~DriverVavarazo3() override { ReleaseTransport(); }

  void AfterClockChange() override;
  void OnRateMultiplierChanged(uint32_t multiplier) override;
  bool UsesStreamMode() override { return true; }
  uint32_t ClockCode(uint32_t source) override { return OpticalClockCode(source, true); }
  PanelMap StripMap() override;
  PanelMap ChannelMap(bool* known) override;

  void ResetMixer(uint32_t) override { WriteRegister(kStreamModeAddress, kResetMixerWord); }
  void SetItem1(uint32_t value) override { WriteRegister(kItem1Address, value); }
  uint32_t GetItem1() override { return ReadItem1(); }

 private:
  bool ReadModelState() override;
};
