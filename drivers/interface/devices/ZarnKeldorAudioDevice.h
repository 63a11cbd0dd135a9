// The Keldor's audio device (model code 1): the first generation's layout
// with an AES/EBU pair at codes 16-17, a monitor word that reaches inputs
// 16 and up, and six options kept in two option words (word 0 the main
// configuration word, sent with the clock; word 1 the meter configuration,
// sent as configuration item 1).
#pragma once

#include "drivers/interface/devices/ZarnTavrikAudioDevice.h"

class ZarnKeldorAudioDevice final : public ZarnFirstGenerationAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 1;
  static constexpr uint32_t kInitialMainConfigWord = 0x8000000;
  static constexpr uint32_t kInitialMeterConfigWord = 0xA00;

  // One option: its choices, the names-table code of its first choice, and
  // its field in option word 0 or 1.
  struct OptionRow {
    uint32_t choices;
    uint32_t firstNameCode;
    uint32_t shift;
    uint32_t mask;
    uint32_t word;
  };
  static const OptionRow kOptionRows[6];

  using ZarnFirstGenerationAudioDevice::ZarnFirstGenerationAudioDevice;

  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"Keldor"; }
  bool SupportsRateMult(uint32_t mult) override { return mult == 1 || mult == 2; }
  uint32_t OpticalModeCount() override { return RateMultiplier() == 1 ? 2 : 1; }
  uint32_t GetOpticalBankNameCode(uint32_t) override { return 13; }
  bool ClockChangeNeedsRestart() override { return true; }
  bool NeedsStopDrain() override { return fStreamsConfigured != 0; }

  uint32_t ClockSourceCount() override;
  uint8_t ClockSourceAt(uint32_t index) override;
  uint32_t GetClockFlags() override;

  uint32_t EncodeMonitorInput(uint32_t left, uint32_t right, bool on) override;
  void DecodeMonitorInput(uint32_t word, uint32_t* left, uint32_t* right, uint32_t* on) override;
  bool CanMonitorInput(uint32_t channel) override { return channel < 8 || channel > 15; }

  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;

  // The options in force: rows 0-4, and 0-5 at the doubled rate.
  uint32_t OptionCount();
  bool GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) override;
  bool GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice, char16_t* buffer,
                           uint32_t count) override;
  uint32_t GetOption(StatusBlock* status, uint32_t option) override;
  void SetOption(StatusBlock* status, uint32_t option, uint32_t choice) override;

  void OnDriverAttached() override;
  void LoadModelPrefs(RegistryKey& key) override;
  void SaveModelPrefs(RegistryKey& key) override;

  uint32_t MainConfigWordOption() const { return fMainConfigWord; }
  uint32_t MeterConfigWord() const { return fMeterConfigWord; }

 protected:
  uint32_t DigitalBank(uint32_t) override { return 4; }
  uint32_t DigitalClockNameCode() override { return 5; }
  const char* SourceName() override { return "ZarnKeldorAudioDevice"; }

 private:
  uint32_t& Word(uint32_t index) { return index == 0 ? fMainConfigWord : fMeterConfigWord; }
  // Sends the meter word as item 1, then item 0 (the reset word) as 0.
  void SendMeterWord();

  uint32_t fMainConfigWord = kInitialMainConfigWord;
  uint32_t fMeterConfigWord = kInitialMeterConfigWord;
};

// The updater's device (model code 5): no channels, clock sources, timecode
// lists or monitor routing; it only names itself.
class ZarnUpdaterAudioDevice final : public FWAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 5;

  using FWAudioDevice::FWAudioDevice;

  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"Updater"; }
  bool SupportsRateMult(uint32_t) override { return false; }
  uint32_t OpticalModeCount() override { return 1; }
  uint32_t GetOpticalBankNameCode(uint32_t) override { return 10; }
  uint32_t GetClockFlags() override { return 0; }
  uint32_t GetDeviceParameter(uint32_t) override { return 0; }
  uint32_t GetChannelPairing(uint32_t, uint32_t) override { return 0; }
  uint32_t ClockSourceCount() override { return 0; }
  uint8_t ClockSourceAt(uint32_t) override { return 0; }
  void ClockSourceName(uint32_t, char16_t*, uint32_t) override {}
  void GetChannelBank(uint32_t, bool, uint32_t*, uint32_t*) override {}
  // Identity numbering: with no channels no code is present.
  uint8_t InputChannelAt(uint32_t index) override { return static_cast<uint8_t>(index); }
  uint8_t OutputChannelAt(uint32_t index) override { return static_cast<uint8_t>(index); }
  uint32_t InputIndexOf(uint32_t channel, uint8_t* flag) override;
  uint32_t OutputIndexOf(uint32_t channel, uint8_t* flag) override;
  void InputChannelName(uint32_t, char16_t* buffer, uint32_t count) override { LookupName(0, buffer, count); }
  void OutputChannelName(uint32_t, char16_t* buffer, uint32_t count) override { LookupName(9, buffer, count); }
  uint32_t InputChannelKind(uint32_t) override { return 0; }
  uint32_t OutputChannelKind(uint32_t) override { return 0; }
  // No monitor routing.
  uint32_t EncodeMonitorInput(uint32_t, uint32_t, bool) override { return kMonitorOff; }
  void DecodeMonitorInput(uint32_t, uint32_t*, uint32_t*, uint32_t*) override {}
  bool SetMonitorInput(StatusBlock*, bool, uint8_t, uint8_t, bool) override { return false; }
  void GetMonitorInput(bool, uint32_t*, uint32_t*, uint32_t*) override {}
  bool CanMonitorInput(uint32_t) override { return false; }
  // What the updater ignores.
  void SetOpticalInputMode(uint32_t) override {}
  void SetOpticalOutputMode(uint32_t) override {}
  void SetPhonesAssign(uint32_t) override {}
  void ReconfigureChannels() override {}
  void UpdateInputChannelCount() override { fInputChannels = fInputSlots = 0; }
  void UpdateOutputChannelCount() override { fOutputChannels = fOutputSlots = 0; }
  void SelectTimecodeSource(uint32_t) override {}
  void SelectTimecodeDestination(uint32_t) override {}
  uint32_t TimecodeSourceCount() override { return 0; }
  uint32_t TimecodeSourceAt(uint32_t) override { return 0; }
  void TimecodeSourceName(uint32_t, char16_t*, uint32_t) override {}
  uint32_t TimecodeDestinationCount() override { return 0; }
  uint32_t TimecodeDestinationAt(uint32_t) override { return 0; }
  void TimecodeDestinationName(uint32_t, uint32_t*, char16_t*, uint32_t) override {}
};
