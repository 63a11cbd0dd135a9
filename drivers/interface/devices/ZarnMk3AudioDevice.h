// What the audio devices of the mk3 units share: two optical banks A and B
// per direction (off, ADAT or TOSLINK) read from the driver model's main
// configuration word instead of one optical mode per direction; channel
// descriptions built by walking the model's segments for the current
// multiplier; identity channel codes; the bank-mode, word-clock-output and
// output-pair (generic item) operations; no monitor routing; the unit's
// reports posted to the clients.
#pragma once

#include <cstdint>

#include "drivers/interface/models/FWAudioDevice.h"

class ZarnMk3AudioDevice : public FWAudioDevice {
 public:
  // Names-table codes of the segments.
  enum NameCode : uint32_t {
    kNameInternal = 0,
    kNameSpdif = 2,
    kNameAes = 5,
    kNamePhones = 7,
    kNameAnalog = 9,
    kNameMainOut = 100,
    kNameMicInstrument = 101,
    kNameAdatA = 108,
    kNameAdatB = 109,
    kNameToslinkA = 110,
    kNameToslinkB = 111,
    kNameReverb = 112,
    kNameReturn = 113,
    kNameUnused = 115,
  };
  enum Bank : uint32_t { kBankOff = 0, kBankADAT = 1, kBankTOSLINK = 2 };
  // Answers of GetGenericItemName.
  static constexpr uint32_t kItemInvalid = 10;
  static constexpr uint32_t kItemNamed = 11;
  static constexpr uint32_t kItemNotAvailable = 12;

  struct ChannelDescription {
    uint32_t group;
    uint32_t nameCode;
    uint32_t bankKind;
    uint32_t position;
  };
  // One run of channels: its name, bank kind, group size and length; a
  // flat segment reports position 0 for every channel.
  struct Segment {
    uint32_t nameCode;
    uint32_t bankKind;
    uint32_t group;
    uint32_t length;
    bool flat;
  };
  struct Segments {
    Segment items[16];
    uint32_t size = 0;
    void Add(uint32_t name, uint32_t kind, uint32_t group, uint32_t length, bool flat = false) {
      if (size < 16) items[size++] = {name, kind, group, length, flat};
    }
  };
  // One output pair of the generic items: availability per multiplier
  // (bit 0 x1, bit 1 x2, bit 2 x4), its optical bank (0, 1 A, 2 B) and its
  // pair number there (1-4), or its fixed name.
  struct PairRow {
    uint8_t multipliers;
    uint8_t bank;
    uint8_t bankPair;
    const char* name;
  };

  ZarnMk3AudioDevice(DriverHoster* owner, uint64_t uniqueId, uint32_t modelCode);
  ~ZarnMk3AudioDevice() override;

  // Timecode on the eight analog inputs and outputs: the reader's source
  // from the third channel on, the writer's destination from the model's
  // first timecode output; "Analog n" names.
  void SelectTimecodeSource(uint32_t number) override;
  void SelectTimecodeDestination(uint32_t number) override;
  uint32_t TimecodeSourceCount() override { return 8; }
  uint32_t TimecodeSourceAt(uint32_t index) override { return index; }
  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override {
    AnalogListName(source, buffer, count, TimecodeSourcePlaceholder());
  }
  uint32_t TimecodeDestinationCount() override { return 8; }
  uint32_t TimecodeDestinationAt(uint32_t index) override { return index; }
  void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) override;

  uint32_t GetModelCode() const override { return fModelCode; }
  bool SupportsRateMult(uint32_t mult) override { return mult == 1 || mult == 2 || mult == 4; }
  bool RateChangeNeedsRestart() override { return true; }
  bool ClockChangeNeedsRestart() override { return true; }
  uint32_t OpticalModeCount() override { return 0; }
  bool OpticalModeName(uint32_t, char16_t*, uint32_t) override { return false; }
  bool IsValidOpticalMode(uint32_t) override { return false; }
  uint32_t GetOpticalBankNameCode(uint32_t) override { return 12; }
  uint32_t GetClockFlags() override { return fStreamsConfigured ? 0x1000000u : 0; }
  // The driver model reports TOSLINK as mode 3.
  uint32_t GetOpticalInputMode() override;
  uint32_t GetOpticalOutputMode() override;
  void SetOpticalInputMode(uint32_t mode) override;
  void SetOpticalOutputMode(uint32_t mode) override;

  // No monitor routing.
  uint32_t EncodeMonitorInput(uint32_t, uint32_t, bool) override { return kMonitorOff; }
  void DecodeMonitorInput(uint32_t, uint32_t*, uint32_t*, uint32_t*) override {}
  bool SetMonitorInput(StatusBlock*, bool, uint8_t, uint8_t, bool) override { return false; }
  void GetMonitorInput(bool, uint32_t*, uint32_t*, uint32_t*) override {}
  bool CanMonitorInput(uint32_t) override { return false; }

  // Identity codes and the segment descriptions.
  uint8_t InputChannelAt(uint32_t index) override { return static_cast<uint8_t>(index); }
  uint8_t OutputChannelAt(uint32_t index) override { return static_cast<uint8_t>(index); }
  uint32_t InputIndexOf(uint32_t channel, uint8_t* flag) override;
  uint32_t OutputIndexOf(uint32_t channel, uint8_t* flag) override;
  void InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  void OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  uint32_t InputChannelKind(uint32_t channel) override { return Describe(channel, true).group; }
  uint32_t OutputChannelKind(uint32_t channel) override { return Describe(channel, false).group; }
  void GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) override;
  uint32_t GetChannelPairing(uint32_t input, uint32_t channel) override { return Describe(channel, input != 0).position; }
  ChannelDescription Describe(uint32_t code, bool input);

  // Optical banks: bank 1 A, 2 B; direction 0 input.
  uint32_t GetBankModeName(StatusBlock* status, uint32_t bank, uint8_t direction, char16_t* buffer, uint32_t count,
                           uint32_t mode) override;
  uint32_t GetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction) override;
  void SetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction, uint32_t mode) override;

  uint32_t GetWordOut(StatusBlock* status) override;
  uint32_t GetWordOutName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) override;
  void SetWordOut(StatusBlock* status, uint32_t value) override;

  uint32_t GetGenericItem(uint32_t item) override;
  uint32_t SetGenericItem(uint32_t item, uint32_t value) override;
  uint32_t GetGenericItemName(uint32_t item, uint32_t index, char16_t* buffer, uint32_t count,
                              uint32_t* result) override;

  // The unit's reports.
  void OnHardwareEvent(uint32_t value) override;
  void OnFrontPanelEvent(uint32_t value) override;
  void OnChannelLayoutChanged(uint32_t word) override;
  void ReconfigureChannels() override { RefreshChannelLayout(); }
  void OnDriverAttached() override;
  void UpdateInputChannelCount() override;
  void UpdateOutputChannelCount() override;

  // Clock sources: the model's list (bank sources by the banks that are on).
  uint32_t ClockSourceCount() override;
  uint8_t ClockSourceAt(uint32_t index) override;
  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;

  // The main configuration word's banks.
  Bank BankOf(bool input, bool second);
  uint32_t Multiplier();
  bool OnUsb();

 protected:
  // What each model supplies.
  virtual void BuildSegments(bool input, uint32_t multiplier, Segments& out) = 0;
  virtual uint32_t CountFor(bool input, uint32_t multiplier) = 0;
  virtual uint32_t SlotsFor(bool input, uint32_t multiplier, uint32_t count) = 0;
  virtual uint32_t ExtraFor(bool input, uint32_t multiplier) = 0;
  // The fixed head of the clock list (before the bank sources) and its
  // length at multiplier 4.
  virtual const uint8_t* ClockHead(uint32_t* length) = 0;
  virtual uint32_t ClockHeadAtX4() { return 3; }
  virtual const PairRow* PairRows(uint32_t* count) = 0;
  // Whether item 1 offers the eight mixes at the current multiplier.
  virtual bool OffersMixes() { return false; }
  // How many generic items there are (items 0 .. n - 1).
  virtual uint32_t GenericItems() { return 3; }
  virtual const char* SourceName() = 0;
  // The timecode selection of none.
  static constexpr uint32_t kNoSelection = 4095;
  // The writer's channel of analog output 1 and the placeholder flag of
  // the timecode source names.
  virtual uint32_t FirstTimecodeDestination() { return OnUsb() ? 6 : 4; }
  virtual bool TimecodeSourcePlaceholder() { return true; }
  // The TOSLINK width of a bank in the channel counts.
  uint32_t ToslinkWidth() const { return (fModelCode == 12 || fModelCode == 13 || fModelCode == 15) ? 4 : 2; }
  // Channels a bank adds to a direction's count.
  uint32_t BankChannels(bool input, bool second, uint32_t multiplier);
  void AddBankSegment(Segments& out, bool input, bool second, uint32_t multiplier);
  void Post(uint32_t code);
  void Refuse(StatusBlock* status, long line);
  // The meter hold-time options of the Vuvuzara3 and Vavarazo3 (option 0
  // clip hold in bits 8-10, option 1 peak hold in bits 11-13 of the
  // model's copy of configuration item 1); `reread` reads item 1 first.
  bool HoldOptionName(uint32_t option, char16_t* buffer, uint32_t count);
  bool HoldOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice, char16_t* buffer,
                            uint32_t count);
  uint32_t HoldOption(StatusBlock* status, uint32_t option, bool reread);
  void SetHoldOption(StatusBlock* status, uint32_t option, uint32_t choice);
  // The SMPTE lists of the Analog-only models: "Analog n", n = index + 1.
  void AnalogListName(uint32_t index, char16_t* buffer, uint32_t count, bool placeholder);

  uint32_t fModelCode;
  uint32_t fMeterConfigWord = 0;
};
