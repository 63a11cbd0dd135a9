// The audio devices of the two video interfaces, the Quiven3 (model code
// 10) and the Quiven4 (model code 11). Their audio lies in four banks of
// eight channels a direction (analog, AES/EBU, ADAT and the embedded audio
// of the video signal), each switched in the driver model's main
// configuration word; the enabled banks are packed one after another. At
// the fourfold rate the bank word is the one the sample-rate conversion
// mode implies. The video reference is their clock.
//
// A channel code at or beyond the direction's count has the empty name,
// group 0, bank 0 at position 0 and pairing 0.
#pragma once

#include "drivers/interface/devices/ZarnSecondGenerationAudioDevices.h"

class ZarnQuivenAudioDevice : public ZarnSecondGenerationAudioDevice {
 public:
  // The banks in their fixed order.
  enum Bank : uint32_t { kAnalogBank = 0, kAesEbuBank = 1, kAdatBank = 2, kSdiBank = 3, kNoBank = 4 };

  ZarnQuivenAudioDevice(DriverHoster* owner, uint64_t uniqueId);

  uint32_t HasCapability(uint32_t value) override { return value <= 2; }
  bool SupportsRateMult(uint32_t mult) override { return mult == 1 || mult == 2 || mult == 4; }
  bool RateChangeNeedsRestart() override { return true; }
  bool ClockChangeNeedsRestart() override { return false; }
  bool HasPedal() override { return false; }
  bool SupportsInputSwitch(uint32_t) override { return false; }
  uint32_t GetClockFlags() override { return fStreamsConfigured ? 0x1000000u : 0; }
  uint32_t OpticalModeCount() override { return 0; }
  bool OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) override;
  uint32_t GetOpticalBankNameCode(uint32_t) override { return 12; }

  // The bank word: the driver model's main configuration word, or at the
  // fourfold rate the word of the conversion mode.
  uint32_t GetMainConfigWord() override;

  void InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  void OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  uint32_t InputChannelKind(uint32_t channel) override { return channel < Channels(true) ? 8 : 0; }
  uint32_t OutputChannelKind(uint32_t channel) override { return channel < Channels(false) ? 8 : 0; }
  void GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) override;
  uint32_t GetChannelPairing(uint32_t input, uint32_t channel) override;
  void UpdateInputChannelCount() override;
  void UpdateOutputChannelCount() override;
  void ReconfigureChannels() override { RefreshChannelLayout(); }
  uint32_t GetDeviceParameter(uint32_t index) override;

  uint32_t ClockSourceCount() override;
  uint8_t ClockSourceAt(uint32_t index) override;
  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;

  uint32_t TimecodeSourceCount() override;
  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t TimecodeDestinationCount() override;
  void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) override;
  // Source 0 the connector, n channel n - 1; destination 0 the connector,
  // n channel n + 3.
  void SelectTimecodeSource(uint32_t number) override { SelectTimecode(true, number, 1, ~0u); }
  void SelectTimecodeDestination(uint32_t number) override { SelectTimecode(false, number, 1, 3); }

  // No options.
  bool GetOptionName(uint32_t, char16_t*, uint32_t) override { return false; }
  bool GetOptionChoiceName(StatusBlock* status, uint32_t, uint32_t, char16_t*, uint32_t) override;
  uint32_t GetOption(StatusBlock* status, uint32_t) override;
  void SetOption(StatusBlock* status, uint32_t, uint32_t) override;

  uint32_t GetSRCMode(StatusBlock* status, uint32_t raw) override;
  uint32_t GetSRCModeName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) override;
  void SetSRCMode(StatusBlock* status, uint32_t value, uint32_t raw) override;
  uint32_t GetAddAudioDelay(StatusBlock*) override { return ConfigItemOr(17, 0); }
  uint32_t GetAddAudioDelayName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) override;
  void SetAddAudioDelay(StatusBlock*, uint32_t value) override { SetConfigItem(17, value); }
  uint32_t GetPMeters(StatusBlock*) override { return ConfigItemOr(1, 0); }
  uint32_t GetPMetersName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) override;
  void SetPMeters(StatusBlock*, uint32_t value) override { SetConfigItem(1, value); }
  uint32_t GetWordOut(StatusBlock*) override { return ConfigItemOr(16, 0); }
  uint32_t GetWordOutName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) override;
  void SetWordOut(StatusBlock* status, uint32_t value) override;
  uint32_t GetSyncAudioToVideo(StatusBlock*) override { return ConfigItemOr(18, 0); }
  void SetSyncAudioToVideo(StatusBlock*, uint32_t value) override { SetConfigItem(18, value); }
  uint32_t GetBankModeName(StatusBlock* status, uint32_t bank, uint8_t direction, char16_t* buffer, uint32_t count,
                           uint32_t mode) override;
  uint32_t GetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction) override;
  void SetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction, uint32_t on) override;

  uint32_t GetReturnAssignName(uint32_t index, char16_t* buffer, uint32_t count) override;
  uint32_t GetPhonesAssign() override;
  uint32_t GetPhonesAssignName(uint32_t index, char16_t* buffer, uint32_t count) override;

  void OnChannelLayoutChanged(uint32_t) override;
  void OnClockStatusChanged(uint32_t) override;

  // The count of a direction as the bank word gives it now.
  uint32_t Channels(bool input);
  // The bank of a code (kNoBank at or beyond the count) and its position.
  uint32_t BankOf(bool input, uint32_t code, uint32_t* position);

 protected:
  const PhonesChoice* PhonesTable(uint32_t* count) override { return *count = 0, nullptr; }
  const char16_t* ReturnChoice(uint32_t) override { return nullptr; }
  // Whether the class takes bank 5 (the whole word) in SetBankMode.
  virtual bool TakesWholeWord() const { return false; }

 private:
  // The index-th enabled bank of a direction in `word`, kNoBank past them.
  static uint32_t EnabledBank(uint32_t word, bool input, uint32_t index);
  static uint32_t BankCount(uint32_t word, bool input);
  // The conversion modes offered now, in table order; answers their number.
  uint32_t OfferedModes(uint32_t* values);
  bool VideoSync();
};

class ZarnQuiven3AudioDevice final : public ZarnQuivenAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 10;
  using ZarnQuivenAudioDevice::ZarnQuivenAudioDevice;
  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"Quiven3"; }

 protected:
  const char* SourceName() override { return "ZarnQuiven3AudioDevice"; }
};

class ZarnQuiven4AudioDevice final : public ZarnQuivenAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 11;
  using ZarnQuivenAudioDevice::ZarnQuivenAudioDevice;
  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"Quiven4"; }

 protected:
  const char* SourceName() override { return "ZarnQuiven4AudioDevice"; }
  bool TakesWholeWord() const override { return true; }
};
