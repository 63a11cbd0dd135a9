// The audio devices of the Tavrik and Keldor lines' second generation, the
// units with an on-board mixer: the Tavrikmk2 (model code 2) and the
// KeldorHD (model code 3). They number their channels by index (the code
// is the index), have a mixer object, no monitor routing of their own, and
// the phones and return choices of their mixers.
#pragma once

#include "drivers/interface/models/FWAudioDevice.h"

// What both share.
class ZarnSecondGenerationAudioDevice : public FWAudioDevice {
 public:
  // One phones choice: the value SetPhonesAssign takes and its text.
  struct PhonesChoice {
    uint32_t value;
    const char16_t* text;
  };

  ZarnSecondGenerationAudioDevice(DriverHoster* owner, uint64_t uniqueId);

  bool HasPedal() override { return true; }
  bool SupportsInputSwitch(uint32_t input) override { return input < 8; }
  // Identity codes: present while below the direction's count.
  uint8_t InputChannelAt(uint32_t index) override { return static_cast<uint8_t>(index); }
  uint8_t OutputChannelAt(uint32_t index) override { return static_cast<uint8_t>(index); }
  uint32_t InputIndexOf(uint32_t channel, uint8_t* flag) override;
  uint32_t OutputIndexOf(uint32_t channel, uint8_t* flag) override;
  bool OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) override;
  // No monitor routing.
  uint32_t EncodeMonitorInput(uint32_t, uint32_t, bool) override { return kMonitorOff; }
  void DecodeMonitorInput(uint32_t, uint32_t*, uint32_t*, uint32_t*) override {}
  bool SetMonitorInput(StatusBlock*, bool, uint8_t, uint8_t, bool) override { return false; }
  void GetMonitorInput(bool, uint32_t*, uint32_t*, uint32_t*) override {}
  bool CanMonitorInput(uint32_t) override { return false; }
  // The unit reports.
  void OnHardwareEvent(uint32_t value) override;
  void OnOpticalModesReported(uint32_t inputMode, uint32_t outputMode) override;
  // Phones choices: bounded by the driver model's count and by the table.
  uint32_t GetPhonesAssignName(uint32_t index, char16_t* buffer, uint32_t count) override;
  uint32_t GetReturnAssignName(uint32_t index, char16_t* buffer, uint32_t count) override;
  uint32_t TimecodeSourceAt(uint32_t index) override { return index; }
  uint32_t TimecodeDestinationAt(uint32_t index) override { return index; }

 protected:
  void PostEvent(uint32_t code);
  // The model's tables.
  virtual const PhonesChoice* PhonesTable(uint32_t* count) = 0;
  // The return choice's text at an index (null past the choices).
  virtual const char16_t* ReturnChoice(uint32_t index) = 0;
  // The digital pair's names-table code and bank in optical mode `mode`.
  static uint32_t DigitalName(uint32_t mode) { return mode == 2 ? 10 : 12; }
  static uint32_t DigitalBank(uint32_t mode) { return mode == 2 ? 3 : 2; }
  void Refuse(StatusBlock* status, long line);
  virtual const char* SourceName() = 0;
  // Sets the reader's or writer's channel (4095: none, (0, 2)).
  void SelectTimecode(bool source, uint32_t number, uint32_t connectorIndexes, uint32_t offset);
};

class ZarnTavrikmk2AudioDevice final : public ZarnSecondGenerationAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 2;
  static constexpr uint32_t kPairingCodes = 22;

  using ZarnSecondGenerationAudioDevice::ZarnSecondGenerationAudioDevice;

  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"TavrikmkII"; }
  uint32_t HasCapability(uint32_t value) override { return value <= 3 || value == 5; }
  bool SupportsRateMult(uint32_t mult) override { return mult == 1 || mult == 2; }
  uint32_t OpticalModeCount() override { return 3; }
  uint32_t GetOpticalBankNameCode(uint32_t mode) override { return DigitalName(mode); }
  uint32_t GetDeviceParameter(uint32_t index) override;

  void InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  void OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  uint32_t InputChannelKind(uint32_t channel) override { return Kind(channel, GetOpticalInputMode()); }
  uint32_t OutputChannelKind(uint32_t channel) override { return Kind(channel, GetOpticalOutputMode()); }
  void GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) override;
  uint32_t GetChannelPairing(uint32_t input, uint32_t channel) override;

  uint32_t ClockSourceCount() override { return GetOpticalInputMode() == 1 ? 6 : 5; }
  uint8_t ClockSourceAt(uint32_t index) override;
  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t GetClockFlags() override;

  void SelectTimecodeSource(uint32_t number) override { SelectTimecode(true, number, 1, 1); }
  void SelectTimecodeDestination(uint32_t number) override { SelectTimecode(false, number, 1, 3); }
  uint32_t TimecodeSourceCount() override { return 9; }
  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t TimecodeDestinationCount() override { return 9; }
  void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) override;

  // At the doubled rate only: "Word Clock Out".
  bool GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) override;
  bool GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice, char16_t* buffer,
                           uint32_t count) override;
  uint32_t GetOption(StatusBlock* status, uint32_t option) override;
  void SetOption(StatusBlock* status, uint32_t option, uint32_t choice) override;

  void OnStatusWord(uint32_t word) override { fWordClockOut = (word >> 27) & 1; }
  void ReconfigureChannels() override { RefreshChannelLayout(); }
  void UpdateInputChannelCount() override { Count(true); }
  void UpdateOutputChannelCount() override { Count(false); }

  bool WordClockOut() const { return fWordClockOut != 0; }

 protected:
  const PhonesChoice* PhonesTable(uint32_t* count) override;
  const char16_t* ReturnChoice(uint32_t index) override;
  const char* SourceName() override { return "ZarnTavrikmk2AudioDevice"; }

 private:
  uint32_t Kind(uint32_t channel, uint32_t mode);
  void Count(bool input);

  uint8_t fWordClockOut = 0;
};

class ZarnKeldorHDAudioDevice final : public ZarnSecondGenerationAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 3;

  using ZarnSecondGenerationAudioDevice::ZarnSecondGenerationAudioDevice;

  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"KeldorHD"; }
  uint32_t HasCapability(uint32_t value) override { return value <= 2 || value == 5; }
  bool SupportsRateMult(uint32_t mult) override { return mult == 1 || mult == 2 || mult == 4; }
  uint32_t OpticalModeCount() override { return RateMultiplier() == 4 ? 1 : 2; }
  uint32_t GetOpticalBankNameCode(uint32_t) override { return 13; }
  uint32_t GetDeviceParameter(uint32_t index) override;

  void InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  void OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  uint32_t InputChannelKind(uint32_t channel) override;
  uint32_t OutputChannelKind(uint32_t channel) override;
  void GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) override;
  uint32_t GetChannelPairing(uint32_t input, uint32_t channel) override;

  uint32_t ClockSourceCount() override;
  uint8_t ClockSourceAt(uint32_t index) override;
  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t GetClockFlags() override;

  void SelectTimecodeSource(uint32_t number) override { SelectTimecode(true, number, 0, 2); }
  void SelectTimecodeDestination(uint32_t number) override {
    SelectTimecode(false, number, 0, RateMultiplier() == 4 ? 2 : 4);
  }
  uint32_t TimecodeSourceCount() override { return 8; }
  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t TimecodeDestinationCount() override { return 8; }
  void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) override;

  // The Keldor's option rows in the KeldorHD's fields.
  uint32_t OptionCount();
  bool GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) override;
  bool GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice, char16_t* buffer,
                           uint32_t count) override;
  uint32_t GetOption(StatusBlock* status, uint32_t option) override;
  void SetOption(StatusBlock* status, uint32_t option, uint32_t choice) override;

  void OnStatusWord(uint32_t word) override { fMainConfigWord = word & 0x8000700u; }
  void OnStatusValue(uint32_t value) override;
  void SetOpticalInputMode(uint32_t mode) override;
  void ReconfigureChannels() override;
  void UpdateInputChannelCount() override { Count(true); }
  void UpdateOutputChannelCount() override { Count(false); }

  uint32_t MainConfigWordOption() const { return fMainConfigWord; }

 protected:
  const PhonesChoice* PhonesTable(uint32_t* count) override;
  const char16_t* ReturnChoice(uint32_t index) override;
  const char* SourceName() override { return "ZarnKeldorHDAudioDevice"; }

 private:
  // At the quadruple rate the per-channel operations see the code 2 on.
  uint32_t Shift(uint32_t channel) { return RateMultiplier() == 4 ? channel + 2 : channel; }
  // The option row of an option index in force (-1: none).
  int RowOf(uint32_t option);
  uint32_t& Word(uint32_t index) { return index == 0 ? fMainConfigWord : fMeterConfigWord; }
  // A direction's channels by rate and optical mode, and its slots.
  void Count(bool input);

  uint32_t fMainConfigWord = 0;
  uint32_t fMeterConfigWord = 0;
};
