// The audio devices of the two first-generation units (the Tavrik, model
// code 0, and the Keldor, model code 1), and of the updater (model code 5).
//
// The Tavrik and the Keldor keep the base channel numbering: codes 0-7
// analog, 8-15 ADAT (while the direction's optical mode is 1), 16-17 the
// digital pair. They route the monitor through the clock word and run a
// short stream of their own when a driver model is attached.
#pragma once

#include "drivers/interface/models/FWAudioDevice.h"
#include "drivers/interface/host/EngineSyncBlock.h"

// What the Tavrik and the Keldor share.
class ZarnFirstGenerationAudioDevice : public FWAudioDevice {
 public:
  // The digital pair's codes and the last code of the layout.
  static constexpr uint32_t kDigitalPair = 16;
  static constexpr uint32_t kLayoutCodes = 18;

  using FWAudioDevice::FWAudioDevice;

  uint32_t HasCapability(uint32_t value) override { return value == 0 || value == 5; }
  bool HasPedal() override { return true; }
  uint32_t GetDeviceParameter(uint32_t) override { return 0; }
  bool OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) override;

  // Channels beyond the layout answer kind 0 and pairing 0, and leave the
  // bank untouched.
  uint32_t InputChannelKind(uint32_t channel) override;
  uint32_t OutputChannelKind(uint32_t channel) override;
  void GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) override;
  uint32_t GetChannelPairing(uint32_t input, uint32_t channel) override;

  // Timecode: eight sources and eight destinations, audio channel n for
  // list index n.
  void SelectTimecodeSource(uint32_t number) override;
  void SelectTimecodeDestination(uint32_t number) override;
  uint32_t TimecodeSourceCount() override { return 8; }
  uint32_t TimecodeSourceAt(uint32_t index) override { return index; }
  uint32_t TimecodeDestinationCount() override { return 8; }
  uint32_t TimecodeDestinationAt(uint32_t index) override { return index; }
  void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) override;

  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;

 protected:
  // The digital pair's bank kind in optical mode `mode`.
  virtual uint32_t DigitalBank(uint32_t mode) = 0;
  // The name-table code of clock source 2.
  virtual uint32_t DigitalClockNameCode() = 0;
  uint32_t ModeOf(bool input) { return input ? GetOpticalInputMode() : GetOpticalOutputMode(); }
  uint32_t Kind(uint32_t channel, uint32_t mode);
  // One stream started, prepared and stopped again (the unit's start-up
  // cycle), on a zeroed shared block of the device's own.
  void RunStartupStream(const AudioLayout& layout);
  // Error 11 with this class's source name.
  void Refuse(StatusBlock* status, long line);
  virtual const char* SourceName() = 0;

  EngineSyncBlock fStartupBlock = {};
  AudioLayout fStartupLayout = {};
};

class ZarnTavrikAudioDevice final : public ZarnFirstGenerationAudioDevice {
 public:
  static constexpr uint32_t kModelCode = 0;
  // Units at this firmware or later need no start-up clock.
  static constexpr uint32_t kStartupClockBelow = 0x01020000;
  static constexpr LONGLONG kStartupWait100ns = 13330000;

  using ZarnFirstGenerationAudioDevice::ZarnFirstGenerationAudioDevice;

  uint32_t GetModelCode() const override { return kModelCode; }
  const char16_t* DeviceName() override { return u"Tavrik"; }
  bool SupportsRateMult(uint32_t mult) override { return mult == 1; }
  uint32_t OpticalModeCount() override { return 3; }
  uint32_t GetOpticalBankNameCode(uint32_t mode) override { return mode == 2 ? 10 : 12; }

  uint32_t ClockSourceCount() override;
  uint8_t ClockSourceAt(uint32_t index) override;
  uint32_t GetClockFlags() override;

  uint32_t EncodeMonitorInput(uint32_t left, uint32_t right, bool on) override;
  void DecodeMonitorInput(uint32_t word, uint32_t* left, uint32_t* right, uint32_t* on) override;
  bool CanMonitorInput(uint32_t channel) override { return channel < 8; }

  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;

  // The Tavrik has no options: each request is refused.
  bool GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice, char16_t* buffer,
                           uint32_t count) override;
  uint32_t GetOption(StatusBlock* status, uint32_t option) override;
  void SetOption(StatusBlock* status, uint32_t option, uint32_t choice) override;

  void OnDriverAttached() override;
  void UpdateInputChannelCount() override;

 protected:
  uint32_t DigitalBank(uint32_t mode) override { return mode == 2 ? 3 : 2; }
  uint32_t DigitalClockNameCode() override { return GetOpticalInputMode() == 2 ? 1 : 2; }
  const char* SourceName() override { return "ZarnTavrikAudioDevice"; }
};
