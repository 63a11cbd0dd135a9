// The audio devices of the older DSP units beside the Tavrikmk2 and the
// KeldorHD: the Ostrel (model code 4), the Vindle (7), the Sollen8 (8) and
// its USB form (9), the Lorvak (6) and the Sollen4 (21). They number their
// channels by index and describe each code from a short list of rows
// (first code, length, name, group, bank kind) built for the current
// optical modes; codes beyond the rows have the empty name, group 0,
// bank 0 at position 0 and pairing 0.
#pragma once

#include "drivers/interface/devices/ZarnSecondGenerationAudioDevices.h"

class ZarnDspAudioDevice : public ZarnSecondGenerationAudioDevice {
 public:
  struct Row {
    uint32_t first;
    uint32_t count;
    uint32_t nameCode;
    uint32_t group;
    uint32_t bank;
    bool flat;  // every channel at position 0
  };
  struct Rows {
    Row items[8];
    uint32_t size = 0;
    void Add(uint32_t first, uint32_t count, uint32_t name, uint32_t group, uint32_t bank, bool flat = false) {
      if (size < 8) items[size++] = {first, count, name, group, bank, flat};
    }
  };

  ZarnDspAudioDevice(DriverHoster* owner, uint64_t uniqueId) : ZarnSecondGenerationAudioDevice(owner, uniqueId) {}

  void InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  void OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  uint32_t InputChannelKind(uint32_t channel) override;
  uint32_t OutputChannelKind(uint32_t channel) override;
  void GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) override;
  uint32_t GetChannelPairing(uint32_t input, uint32_t channel) override;
  uint32_t GetOpticalBankNameCode(uint32_t mode) override { return (void)mode, 12; }
  uint32_t GetClockFlags() override { return fStreamsConfigured ? 0x1000000u : 0; }
  bool HasPedal() override { return false; }
  bool SupportsInputSwitch(uint32_t) override { return false; }
  bool RateChangeNeedsRestart() override { return true; }
  void OnFrontPanelEvent(uint32_t) override { PostEvent(256); }
  void ReconfigureChannels() override { RefreshChannelLayout(); }
  // An index within the model's count but past the choices answers 1 and
  // writes nothing.
  uint32_t GetReturnAssignName(uint32_t index, char16_t* buffer, uint32_t count) override;
  uint32_t TimecodeSourceCount() override { return 8; }
  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t TimecodeDestinationCount() override { return 8; }
  void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) override;
  void UpdateInputChannelCount() override { Count(true); }
  void UpdateOutputChannelCount() override { Count(false); }

 protected:
  // The rows of a direction as the codes are numbered now (after any
  // shift of the code).
  virtual void BuildRows(bool input, Rows& out) = 0;
  // The code the rows are looked up with.
  virtual uint32_t RowCode(uint32_t code) { return code; }
  virtual const uint8_t* PairingTable(bool input, uint32_t* entries) = 0;
  virtual void CountFor(bool input, uint32_t* channels, uint32_t* slots) = 0;
  const Row* Find(uint32_t code, bool input, uint32_t* position);
  void Count(bool input);
  // "%s %d" into the buffer.
  static void Numbered(const char* word, uint32_t number, char16_t* buffer, uint32_t count);
  static void Text(const char16_t* text, char16_t* buffer, uint32_t count);
  // The names-table text of the common clock source numbers (other
  // numbers "Internal"); `digital` is the name code of source 2.
  static void TableClockName(uint32_t source, uint32_t digital, char16_t* buffer, uint32_t count);
  // Slots of the rule "count plus 2, plus 4 over USB, rounded up to 4".
  uint32_t RoundedSlots(uint32_t count);
};

class ZarnOstrelAudioDevice final : public ZarnDspAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 4;

  using ZarnDspAudioDevice::ZarnDspAudioDevice;

  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"Ostrel"; }
  uint32_t HasCapability(uint32_t value) override { return value <= 3; }
  bool SupportsRateMult(uint32_t mult) override { return mult == 1 || mult == 2 || mult == 4; }
  bool RateChangeNeedsRestart() override { return false; }
  bool OffersOpticalModes() override { return RateMultiplier() != 4; }
  uint32_t OpticalModeCount() override { return OffersOpticalModes() ? 3 : 1; }
  uint32_t GetOpticalBankNameCode(uint32_t mode) override { return mode == 2 ? 10 : 12; }
  uint32_t GetDeviceParameter(uint32_t index) override;
  uint32_t GetClockFlags() override;
  bool SupportsInputSwitch(uint32_t input) override { return input >= 4 && input <= 7; }
  bool SupportsInputTrim(uint32_t input) override { return input <= 3; }
  bool SupportsInputFlagC(uint32_t input) override { return input <= 3; }

  uint32_t ClockSourceCount() override;
  uint8_t ClockSourceAt(uint32_t index) override;
  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  void SelectTimecodeSource(uint32_t number) override { SelectTimecode(true, number, 0, 2); }
  void SelectTimecodeDestination(uint32_t number) override {
    SelectTimecode(false, number, 0, RateMultiplier() == 4 ? 2 : 4);
  }

  // At the doubled and quadrupled rates: option 0 "Word Out".
  bool GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) override;
  bool GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice, char16_t* buffer,
                           uint32_t count) override;
  uint32_t GetOption(StatusBlock* status, uint32_t option) override;
  void SetOption(StatusBlock* status, uint32_t option, uint32_t choice) override;

  void OnStatusWord(uint32_t word) override;
  void SetPhonesAssign(uint32_t value) override;
  void ReconfigureChannels() override;

  uint32_t StatusBits() const { return fStatusBits; }

 protected:
  void BuildRows(bool input, Rows& out) override;
  uint32_t RowCode(uint32_t code) override { return RateMultiplier() == 4 ? code + 2 : code; }
  const uint8_t* PairingTable(bool input, uint32_t* entries) override;
  void CountFor(bool input, uint32_t* channels, uint32_t* slots) override;
  const PhonesChoice* PhonesTable(uint32_t* count) override;
  const char16_t* ReturnChoice(uint32_t index) override;
  const char* SourceName() override { return "ZarnOstrelAudioDevice"; }

 private:
  bool HasOption() { return RateMultiplier() == 2 || RateMultiplier() == 4; }
  uint32_t fStatusBits = 0;
};

class ZarnVindleAudioDevice final : public ZarnDspAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 7;

  using ZarnDspAudioDevice::ZarnDspAudioDevice;

  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"Vindle"; }
  uint32_t HasCapability(uint32_t value) override { return value <= 4; }
  bool SupportsRateMult(uint32_t mult) override { return mult == 1 || mult == 2; }
  uint32_t OpticalModeCount() override { return 0; }
  uint32_t GetDeviceParameter(uint32_t index) override { return RateMultiplier() <= 2 && index < 10 ? 1 : 0; }
  bool SupportsInputFlagD(uint32_t) override { return true; }
  bool SupportsInputTrim(uint32_t) override { return true; }

  uint32_t ClockSourceCount() override { return 3; }
  uint8_t ClockSourceAt(uint32_t index) override;
  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override {
    TableClockName(source, 2, buffer, count);
  }
  void SelectTimecodeSource(uint32_t number) override { SelectTimecode(true, number, 0, 2); }
  void SelectTimecodeDestination(uint32_t number) override {
    SelectTimecode(false, number, 0, RateMultiplier() == 4 ? 2 : 4);
  }

 protected:
  void BuildRows(bool input, Rows& out) override;
  const uint8_t* PairingTable(bool input, uint32_t* entries) override;
  void CountFor(bool input, uint32_t* channels, uint32_t* slots) override;
  const PhonesChoice* PhonesTable(uint32_t* count) override;
  const char16_t* ReturnChoice(uint32_t index) override;
  const char* SourceName() override { return "ZarnVindleAudioDevice"; }
};

class ZarnSollen8AudioDevice : public ZarnDspAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 8;

  using ZarnDspAudioDevice::ZarnDspAudioDevice;

  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"Sollen8"; }
  uint32_t HasCapability(uint32_t value) override { return value <= 3; }
  bool SupportsRateMult(uint32_t mult) override { return mult == 1 || mult == 2; }
  bool ClockChangeNeedsRestart() override { return true; }
  uint32_t OpticalModeCount() override;
  // "Off" and "ADAT" whatever the count.
  bool OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) override;
  // The driver model takes TOSLINK as 3.
  void SetOpticalInputMode(uint32_t mode) override { FWAudioDevice::SetOpticalInputMode(mode == 2 ? 3 : mode); }
  void SetOpticalOutputMode(uint32_t mode) override { FWAudioDevice::SetOpticalOutputMode(mode == 2 ? 3 : mode); }
  uint32_t GetDeviceParameter(uint32_t index) override;
  void OnModelEvent(uint32_t) override { PostEvent(4096); }

  uint32_t ClockSourceCount() override { return GetOpticalInputMode() == 1 ? 3 : 2; }
  uint8_t ClockSourceAt(uint32_t index) override;
  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override {
    TableClockName(source, 2, buffer, count);
  }
  void SelectTimecodeSource(uint32_t number) override { SelectTimecode(true, number, 0, 2); }
  void SelectTimecodeDestination(uint32_t number) override { SelectTimecode(false, number, 0, 2); }
  uint32_t TimecodeDestinationCount() override { return 4; }
  void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) override;

 protected:
  void BuildRows(bool input, Rows& out) override;
  const uint8_t* PairingTable(bool input, uint32_t* entries) override;
  void CountFor(bool input, uint32_t* channels, uint32_t* slots) override;
  const PhonesChoice* PhonesTable(uint32_t* count) override;
  const char16_t* ReturnChoice(uint32_t index) override;
  const char* SourceName() override { return "ZarnSollen8AudioDevice"; }
};

class ZarnSollen8USBAudioDevice final : public ZarnSollen8AudioDevice {
 public:
  static constexpr uint32_t kModelCode = 9;

  ZarnSollen8USBAudioDevice(DriverHoster* owner, uint64_t uniqueId) : ZarnSollen8AudioDevice(owner, uniqueId) {
    fInputExtra = fOutputExtra = 12;
  }

  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"Sollen8 USB"; }
  void SelectTimecodeDestination(uint32_t number) override { SelectTimecode(false, number, 0, 4); }
  bool SupportsInputFlagD(uint32_t) override { return true; }
  bool SupportsInputTrim(uint32_t) override { return true; }
  bool SupportsInputFlagC(uint32_t input) override { return input <= 7; }
  bool SupportsInputFlagB(uint32_t input) override { return input <= 7; }

 protected:
  void CountFor(bool input, uint32_t* channels, uint32_t* slots) override;
  const PhonesChoice* PhonesTable(uint32_t* count) override;
  const char* SourceName() override { return "ZarnSollen8USBAudioDevice"; }
};

class ZarnLorvakAudioDevice : public ZarnDspAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 6;

  using ZarnDspAudioDevice::ZarnDspAudioDevice;

  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"Lorvak"; }
  uint32_t HasCapability(uint32_t value) override { return value <= 3 || value == 5; }
  bool SupportsRateMult(uint32_t mult) override { return mult == 1 || mult == 2; }
  uint32_t OpticalModeCount() override { return 0; }
  bool HasPedal() override { return true; }
  uint32_t GetDeviceParameter(uint32_t index) override { return RateMultiplier() <= 2 && index < 6 ? 1 : 0; }
  bool SupportsInputFlagD(uint32_t) override { return true; }
  bool SupportsInputTrim(uint32_t) override { return true; }
  bool SupportsInputFlagC(uint32_t input) override { return input <= 1; }
  bool SupportsInputFlagB(uint32_t input) override { return input <= 1; }
  // Extra channels by bus.
  void OnDriverAttached() override;

  uint32_t ClockSourceCount() override { return 3; }
  uint8_t ClockSourceAt(uint32_t index) override;
  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  void SelectTimecodeSource(uint32_t number) override { SelectTimecode(true, number, 0, 4); }
  void SelectTimecodeDestination(uint32_t number) override;
  uint32_t TimecodeSourceCount() override { return 2; }
  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t TimecodeDestinationCount() override { return 4; }
  void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) override;

 protected:
  void BuildRows(bool input, Rows& out) override;
  const uint8_t* PairingTable(bool input, uint32_t* entries) override;
  void CountFor(bool input, uint32_t* channels, uint32_t* slots) override;
  const PhonesChoice* PhonesTable(uint32_t* count) override;
  const char16_t* ReturnChoice(uint32_t index) override;
  const char* SourceName() override { return "ZarnLorvakAudioDevice"; }
  bool OnUsb() { return fDriver && fDriver->IsUSB(); }
};

class ZarnSollen4AudioDevice final : public ZarnLorvakAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 21;

  using ZarnLorvakAudioDevice::ZarnLorvakAudioDevice;

  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"Sollen4"; }
  uint32_t HasCapability(uint32_t value) override { return value < 3; }
  bool HasPedal() override { return false; }
  bool SupportsInputFlagC(uint32_t input) override { return input <= 3; }
  bool SupportsInputFlagB(uint32_t input) override { return input <= 3; }
  void InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  void GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) override;
  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t GetReturnAssignName(uint32_t index, char16_t* buffer, uint32_t count) override;

 protected:
  const char* SourceName() override { return "ZarnSollen4AudioDevice"; }
};
