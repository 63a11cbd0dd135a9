// The audio device of the Tavrikmk3 (model code 12), the Tavrikmk3 Hybrid
// (18, FireWire or USB) and the Tavrikx (24, also Thunderbolt).
#pragma once

#include "drivers/interface/devices/ZarnMk3AudioDevice.h"

class ZarnTavrikmk3AudioDevice final : public ZarnMk3AudioDevice {
 public:
  static constexpr uint32_t kModelCode = 12;
  static constexpr uint32_t kHybridModelCode = 18;
  static constexpr uint32_t kTavrikxModelCode = 24;

  ZarnTavrikmk3AudioDevice(DriverHoster* owner, uint64_t uniqueId, uint32_t modelCode)
      : ZarnMk3AudioDevice(owner, uniqueId, modelCode) {}

  const char16_t* DeviceName() override;
  uint32_t HasCapability(uint32_t value) override { return value <= 3 || value == 5; }
  bool HasPedal() override { return true; }
  uint32_t GetDeviceParameter(uint32_t index) override { return index < 8 ? 1 : 0; }

  // No options: every request is refused.
  bool GetOptionName(uint32_t, char16_t*, uint32_t) override { return false; }
  bool GetOptionChoiceName(StatusBlock* status, uint32_t, uint32_t, char16_t*, uint32_t) override;
  uint32_t GetOption(StatusBlock* status, uint32_t) override;
  void SetOption(StatusBlock* status, uint32_t, uint32_t) override;

  // SMPTE: the connector, then analog 1-8.
  void SelectTimecodeSource(uint32_t number) override;
  void SelectTimecodeDestination(uint32_t number) override;
  uint32_t TimecodeSourceCount() override { return 9; }
  uint32_t TimecodeSourceAt(uint32_t index) override { return index; }
  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t TimecodeDestinationCount() override { return 9; }
  uint32_t TimecodeDestinationAt(uint32_t index) override { return index; }
  void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) override;

 protected:
  void BuildSegments(bool input, uint32_t multiplier, Segments& out) override;
  uint32_t CountFor(bool input, uint32_t multiplier) override;
  uint32_t SlotsFor(bool input, uint32_t multiplier, uint32_t count) override;
  uint32_t ExtraFor(bool input, uint32_t multiplier) override;
  const uint8_t* ClockHead(uint32_t* length) override;
  const PairRow* PairRows(uint32_t* count) override;
  bool OffersMixes() override;
  const char* SourceName() override { return "ZarnTavrikmk3AudioDevice"; }

 private:
  bool IsHybrid() const { return fModelCode == kHybridModelCode || fModelCode == kTavrikxModelCode; }
};
