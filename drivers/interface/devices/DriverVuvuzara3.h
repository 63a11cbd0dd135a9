// The Vuvuzara3 (model code 13) and its hybrid form (20): a mixer-message
// unit with AES/EBU, a sample-rate converter (item 14), programmable meters
// (item 1) and meter capture at the single rates only.
#pragma once

#include "drivers/interface/devices/DriverMk3.h"

class DriverVuvuzara3 : public DriverMk3 {
 public:
  static constexpr uint32_t kModelCode = 13;

  DriverVuvuzara3(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                  const ModelDescriptor* descriptor, uint32_t busKind);
  ~DriverVuvuzara3() override { ReleaseTransport(); }

  void OnRateMultiplierChanged(uint32_t multiplier) override { SetMeterCapture(multiplier == 1); }
  bool TracksPedal() override { return true; }
  bool UsesStreamMode() override { return false; }
  uint32_t GetTransmitLatency() override { return 4; }
  uint32_t ClockCode(uint32_t source) override { return OpticalClockCode(source, true); }
  PanelMap StripMap() override;
  PanelMap ChannelMap(bool* known) override;
  bool UnknownMultiplierKeepsPair() override { return true; }

  void ResetMixer(uint32_t) override { WriteRegister(kStreamModeAddress, kResetMixerWord); }
  void SetItem1(uint32_t value) override { WriteRegister(kItem1Address, value); }
  uint32_t GetItem1() override { return ReadItem1(); }
  void SetItem14(uint32_t value) override;

 protected:
  bool ReadModelState() override;
  DriverVuvuzara3(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                  uint32_t busKind, uint32_t item22Mask, uint32_t meterOffset);
};

class DriverVuvuzara3Hybrid final : public DriverVuvuzara3 {
 public:
  static constexpr uint32_t kModelCode = 20;
  DriverVuvuzara3Hybrid(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                        const ModelDescriptor* descriptor, uint32_t busKind)
      : DriverVuvuzara3(productId, context, factory, descriptor, busKind, 0x1F00, busKind == kBusUSB ? 54 : 48) {}
  ~DriverVuvuzara3Hybrid() override { ReleaseTransport(); }
};
