// The audio devices of the Vuvuzara3 (model code 13) and its hybrid form
// (20), and of the Vavarazo3 (15): AES/EBU beside S/PDIF, two optical banks,
// meter hold-time options; the Vuvuzara3 also offers its programmable
// meters (generic item 3) and its sample-rate conversion modes.
#pragma once

#include "drivers/interface/devices/ZarnMk3AudioDevice.h"

class ZarnVuvuzara3AudioDevice final : public ZarnMk3AudioDevice {
 public:
  static constexpr uint32_t kModelCode = 13;
  static constexpr uint32_t kHybridModelCode = 20;

  ZarnVuvuzara3AudioDevice(DriverHoster* owner, uint64_t uniqueId, uint32_t modelCode)
      : ZarnMk3AudioDevice(owner, uniqueId, modelCode) {}

  const char16_t* DeviceName() override { return fModelCode == kHybridModelCode ? u"Vuvuzara3 Hybrid" : u"Vuvuzara3"; }
  uint32_t HasCapability(uint32_t value) override { return value <= 2 || value == 5; }
  bool HasPedal() override { return true; }
  uint32_t GetDeviceParameter(uint32_t) override { return 0; }

  bool GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) override {
    return HoldOptionName(option, buffer, count);
  }
  bool GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice, char16_t* buffer,
                           uint32_t count) override {
    return HoldOptionChoiceName(status, option, choice, buffer, count);
  }
  uint32_t GetOption(StatusBlock* status, uint32_t option) override { return HoldOption(status, option, false); }
  void SetOption(StatusBlock* status, uint32_t option, uint32_t choice) override {
    SetHoldOption(status, option, choice);
  }

  uint32_t GetSRCMode(StatusBlock* status, uint32_t raw) override;
  uint32_t GetSRCModeName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) override;
  void SetSRCMode(StatusBlock* status, uint32_t value, uint32_t raw) override;

  uint32_t GetGenericItem(uint32_t item) override;
  uint32_t SetGenericItem(uint32_t item, uint32_t value) override;
  uint32_t GetGenericItemName(uint32_t item, uint32_t index, char16_t* buffer, uint32_t count,
                              uint32_t* result) override;

 protected:
  void BuildSegments(bool input, uint32_t multiplier, Segments& out) override;
  uint32_t CountFor(bool input, uint32_t multiplier) override;
  uint32_t SlotsFor(bool input, uint32_t multiplier, uint32_t count) override;
  uint32_t ExtraFor(bool, uint32_t) override { return OnUsb() ? 12 : 6; }
  const uint8_t* ClockHead(uint32_t* length) override;
  const PairRow* PairRows(uint32_t* count) override;
  bool OffersMixes() override { return fModelCode == kHybridModelCode && Multiplier() == 1; }
  const char* SourceName() override { return "ZarnVuvuzara3AudioDevice"; }
};

class ZarnVavarazo3AudioDevice final : public ZarnMk3AudioDevice {
 public:
  static constexpr uint32_t kModelCode = 15;

  ZarnVavarazo3AudioDevice(DriverHoster* owner, uint64_t uniqueId) : ZarnMk3AudioDevice(owner, uniqueId, kModelCode) {}

  const char16_t* DeviceName() override { return u"Ostrel mk3"; }
  uint32_t HasCapability(uint32_t value) override { return value <= 3; }
  uint32_t GetDeviceParameter(uint32_t) override { return 0; }

  bool GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) override {
    return HoldOptionName(option, buffer, count);
  }
  bool GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice, char16_t* buffer,
                           uint32_t count) override {
    return HoldOptionChoiceName(status, option, choice, buffer, count);
  }
  uint32_t GetOption(StatusBlock* status, uint32_t option) override { return HoldOption(status, option, true); }
  void SetOption(StatusBlock* status, uint32_t option, uint32_t choice) override {
    SetHoldOption(status, option, choice);
  }
  // Neither a recount on attaching nor a bus-dependent extra.
  void OnDriverAttached() override {}

 protected:
  void BuildSegments(bool input, uint32_t multiplier, Segments& out) override;
  uint32_t CountFor(bool input, uint32_t multiplier) override;
  uint32_t SlotsFor(bool, uint32_t, uint32_t count) override { return count + 2; }
  uint32_t ExtraFor(bool, uint32_t) override { return 6; }
  const uint8_t* ClockHead(uint32_t* length) override;
  const PairRow* PairRows(uint32_t* count) override;
  bool OffersMixes() override { return Multiplier() == 1; }
  const char* SourceName() override { return "ZarnVavarazo3AudioDevice"; }
  uint32_t FirstTimecodeDestination() override { return 4; }
};
