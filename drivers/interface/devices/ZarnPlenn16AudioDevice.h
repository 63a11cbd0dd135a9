// The audio device of the Plenn16 (model code 22, FireWire or USB): fixed
// mic, guitar, analog and return inputs, one optical bank A per direction
// (off, ADAT or TOSLINK) from the main configuration word, the output-pair
// choices of its three generic items, and its two analog timecode
// connections. It shares the mk3 units' bank, report and channel
// description machinery; its own layout, clocks and choices are here.
#pragma once

#include "drivers/interface/devices/ZarnMk3AudioDevice.h"

class ZarnPlenn16AudioDevice final : public ZarnMk3AudioDevice {
 public:
  static constexpr uint32_t kModelCode = 22;

  ZarnPlenn16AudioDevice(DriverHoster* owner, uint64_t uniqueId) : ZarnMk3AudioDevice(owner, uniqueId, kModelCode) {}

  const char16_t* DeviceName() override { return u"Plenn16"; }
  uint32_t HasCapability(uint32_t value) override { return value < 4; }
  uint32_t GetDeviceParameter(uint32_t) override { return 0; }

  // No options: every request is refused.
  bool GetOptionName(uint32_t, char16_t*, uint32_t) override { return false; }
  bool GetOptionChoiceName(StatusBlock* status, uint32_t, uint32_t, char16_t*, uint32_t) override;
  uint32_t GetOption(StatusBlock* status, uint32_t) override;
  void SetOption(StatusBlock* status, uint32_t, uint32_t) override;

  // Only optical bank A exists; other banks read 0 and leave the word as
  // it stands (it is still written).
  uint32_t GetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction) override;
  void SetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction, uint32_t mode) override;

  // Internal, SMPTE, then the optical input while bank A's input is on.
  uint32_t ClockSourceCount() override;
  uint8_t ClockSourceAt(uint32_t index) override;
  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;

  // Timecode on analog inputs 1-2 and analog outputs 1-2.
  void SelectTimecodeSource(uint32_t number) override;
  void SelectTimecodeDestination(uint32_t number) override;
  uint32_t TimecodeSourceCount() override { return 2; }
  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t TimecodeDestinationCount() override { return 2; }
  void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) override;

  uint32_t GetGenericItemName(uint32_t item, uint32_t index, char16_t* buffer, uint32_t count,
                              uint32_t* result) override;

 protected:
  void BuildSegments(bool input, uint32_t multiplier, Segments& out) override;
  uint32_t CountFor(bool input, uint32_t multiplier) override;
  uint32_t SlotsFor(bool input, uint32_t multiplier, uint32_t count) override;
  uint32_t ExtraFor(bool, uint32_t) override { return OnUsb() ? 12 : 6; }
  const uint8_t* ClockHead(uint32_t* length) override;
  const PairRow* PairRows(uint32_t* count) override;
  const char* SourceName() override { return "ZarnPlenn16AudioDevice"; }

 private:
  // Channels of optical bank A in a direction at multiplier m.
  uint32_t BankAChannels(bool input, uint32_t m);
};
