#include "drivers/interface/devices/ZarnSecondGenerationAudioDevices.h"

#include <cstdio>

#include "drivers/interface/devices/ZarnKeldorAudioDevice.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

constexpr uint32_t kNoSelection = 4095;
constexpr uint32_t kEventSettings = 32;
constexpr uint32_t kEventHardware = 256;
constexpr uint32_t kEventLayout = 512;

void WriteText(const char16_t* text, char16_t* buffer, uint32_t count) {
  if (!buffer || count == 0 || !text) return;
  uint32_t n = 0;
  for (; text[n] && n + 1 < count; ++n) buffer[n] = text[n];
  buffer[n] = 0;
}

void WriteNumbered(const char* word, uint32_t number, char16_t* buffer, uint32_t count) {
  char text[32];
  std::snprintf(text, sizeof(text), "%s %u", word, number);
  char16_t wide[32];
  uint32_t n = 0;
  for (; text[n] && n + 1 < 32; ++n) wide[n] = static_cast<char16_t>(text[n]);
  wide[n] = 0;
  WriteText(wide, buffer, count);
}

// Names-table codes.
constexpr uint32_t kMixReturn = 8, kPhones = 7, kAnalog = 9, kMicInstrument = 101, kMainOut = 100, kAdat = 11,
                   kAesEbu = 13;

constexpr ZarnSecondGenerationAudioDevice::PhonesChoice kTavrikmk2Phones[2][11] = {
    {{1, u"Phones 1-2"},
     {2, u"Analog 1-2"},
     {3, u"Analog 3-4"},
     {4, u"Analog 5-6"},
     {5, u"Analog 7-8"},
     {6, u"Main Outs 1-2"},
     {7, u"S/PDIF"},
     {8, u"ADAT 1-2"},
     {9, u"ADAT 3-4"},
     {10, u"ADAT 5-6"},
     {11, u"ADAT 7-8"}},
    {{1, u"Phones 1-2"},
     {2, u"Analog 1-2"},
     {3, u"Analog 3-4"},
     {4, u"Analog 5-6"},
     {5, u"Analog 7-8"},
     {6, u"Main Outs 1-2"},
     {7, u"TOSLINK"},
     {8, u"ADAT 1-2"},
     {9, u"ADAT 3-4"},
     {10, u"ADAT 5-6"},
     {11, u"ADAT 7-8"}},
};

constexpr ZarnSecondGenerationAudioDevice::PhonesChoice kKeldorHDPhones[11] = {
    {1, u"Phones 1-2"}, {2, u"Analog 1-2"},  {3, u"Analog 3-4"}, {4, u"Analog 5-6"},
    {5, u"Analog 7-8"}, {6, u"Main Outs 1-2"}, {7, u"AES/EBU 1-2"}, {8, u"ADAT 1-2"},
    {9, u"ADAT 3-4"},   {10, u"ADAT 5-6"},   {11, u"ADAT 7-8"}};

constexpr uint8_t kTavrikmk2Pairing[22] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr uint8_t kKeldorHDInputPairing[20] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr uint8_t kKeldorHDOutputPairing[22] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7};

// The KeldorHD's option fields: the Keldor's rows with the conversion mode
// in bits 8-10 of word 0.
constexpr ZarnKeldorAudioDevice::OptionRow kKeldorHDRows[6] = {
    {4, 33, 8, 0x700, 0}, {3, 38, 0, 0x3, 1}, {2, 41, 2, 0xC, 1},
    {8, 43, 8, 0x700, 1}, {8, 43, 11, 0x3800, 1}, {2, 51, 27, 0x8000000, 0},
};

void Clock(FWAudioDevice& device, uint32_t source, uint32_t digitalCode, char16_t* buffer, uint32_t count) {
  switch (source) {
    case 0:
    case 3:
    case 7: FWAudioDevice::LookupName(0, buffer, count); break;
    case 1: FWAudioDevice::LookupName(4, buffer, count); break;
    case 2: FWAudioDevice::LookupName(digitalCode, buffer, count); break;
    case 4: FWAudioDevice::LookupName(6, buffer, count); break;
    case 5: FWAudioDevice::LookupName(3, buffer, count); break;
    case 6: FWAudioDevice::LookupName(102, buffer, count); break;
    default: break;
  }
  (void)device;
}

}  // namespace

// ---- shared ----

ZarnSecondGenerationAudioDevice::ZarnSecondGenerationAudioDevice(DriverHoster* owner, uint64_t uniqueId)
    : FWAudioDevice(owner, uniqueId) {
  fInputExtra = fOutputExtra = 6;
  CreateMixer();
}

uint32_t ZarnSecondGenerationAudioDevice::InputIndexOf(uint32_t channel, uint8_t* flag) {
  if (flag) *flag = channel < fInputChannels ? 1 : 0;
  return channel;
}

uint32_t ZarnSecondGenerationAudioDevice::OutputIndexOf(uint32_t channel, uint8_t* flag) {
  if (flag) *flag = channel < fOutputChannels ? 1 : 0;
  return channel;
}

bool ZarnSecondGenerationAudioDevice::OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) {
  if (mode >= OpticalModeCount()) return false;
  return LookupName(14 + mode, buffer, count);
}

void ZarnSecondGenerationAudioDevice::PostEvent(uint32_t code) {
  if (fOwner) fOwner->PostDeviceEvent(fDeviceId, code);
}

void ZarnSecondGenerationAudioDevice::OnHardwareEvent(uint32_t) { PostEvent(kEventHardware); }

void ZarnSecondGenerationAudioDevice::OnOpticalModesReported(uint32_t inputMode, uint32_t outputMode) {
  SetOpticalInputMode(inputMode);
  SetOpticalOutputMode(outputMode);
  PostEvent(kEventLayout);
  RefreshChannelLayout();
}

uint32_t ZarnSecondGenerationAudioDevice::GetPhonesAssignName(uint32_t index, char16_t* buffer, uint32_t count) {
  uint32_t entries = 0;
  const PhonesChoice* table = PhonesTable(&entries);
  // Both the model's count and the table bound the client's index.
  if (!table || index >= GetReturnAssign() || index >= entries) return 0;
  WriteText(table[index].text, buffer, count);
  return table[index].value;
}

uint32_t ZarnSecondGenerationAudioDevice::GetReturnAssignName(uint32_t index, char16_t* buffer, uint32_t count) {
  if (index >= GetFeatureWord()) return 0;
  const char16_t* text = ReturnChoice(index);
  if (!text) return 0;
  WriteText(text, buffer, count);
  return 1;
}

void ZarnSecondGenerationAudioDevice::Refuse(StatusBlock* status, long line) {
  DriverHoster::SetDriverError(status, kErrorBadParameter, SourceName(), line);
}

void ZarnSecondGenerationAudioDevice::SelectTimecode(bool source, uint32_t number, uint32_t connectorIndexes,
                                                      uint32_t offset) {
  TimecodeEngine* engine = Timecode();
  if (!engine) return;
  uint32_t channel = number + offset, mode = 1;
  if (number == kNoSelection) {
    channel = 0;
    mode = 2;
  } else if (connectorIndexes && number == 0) {
    channel = 0;
    mode = 0;
  }
  if (source) engine->SetReaderSource(channel, mode);
  else engine->SetWriterDestination(channel, mode);
}

// ---- the Tavrikmk2 ----

uint32_t ZarnTavrikmk2AudioDevice::GetDeviceParameter(uint32_t index) {
  const bool adat = GetOpticalInputMode() == 1;
  switch (RateMultiplier()) {
    case 1: return index < (adat ? 20u : 12u) ? 1 : 0;
    case 2: return index < (adat ? 16u : 12u) ? 1 : 0;
    default: return 0;
  }
}

void ZarnTavrikmk2AudioDevice::InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  uint32_t code = kAnalog;
  if (channel < 2) code = kMixReturn;
  else if (channel >= 10 && channel < 12) code = kMicInstrument;
  else if (channel >= 12 && channel < 14) code = DigitalName(GetOpticalInputMode());
  else if (channel >= 14 && channel < 22) code = kAdat;
  LookupName(code, buffer, count);
}

void ZarnTavrikmk2AudioDevice::OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  uint32_t code = kAnalog;
  if (channel < 2) code = kPhones;
  else if (channel >= 10 && channel < 12) code = kMainOut;
  else if (channel >= 12 && channel < 14) code = DigitalName(GetOpticalOutputMode());
  else if (channel >= 14 && channel < 22) code = kAdat;
  LookupName(code, buffer, count);
}

uint32_t ZarnTavrikmk2AudioDevice::Kind(uint32_t channel, uint32_t mode) {
  if (channel < 2 || (channel >= 10 && channel < 14)) return 2;
  if (channel < 10) return 8;
  if (channel < 22 && mode == 1) {
    if (RateMultiplier() == 2) return channel < 18 ? 4 : 0;
    return 8;
  }
  return 0;
}

void ZarnTavrikmk2AudioDevice::GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) {
  const uint32_t mode = input ? GetOpticalInputMode() : GetOpticalOutputMode();
  uint32_t kind, position;
  if (channel < 2) {
    kind = input ? 6 : 7;
    position = 0;
  } else if (channel < 10) {
    kind = 0;
    position = channel - 2;
  } else if (channel < 12) {
    kind = input ? 8 : 5;
    position = channel - 10;
  } else if (channel < 14) {
    kind = DigitalBank(mode);
    position = 0;
  } else if (channel < 22 && mode == 1) {
    kind = 1;
    position = channel - 14;
  } else {
    return;
  }
  if (bank) *bank = kind;
  if (index) *index = position;
}

uint32_t ZarnTavrikmk2AudioDevice::GetChannelPairing(uint32_t, uint32_t channel) {
  return channel < kPairingCodes ? kTavrikmk2Pairing[channel] : 0;
}

void ZarnTavrikmk2AudioDevice::Count(bool input) {
  uint32_t count = 0;
  if (fReady && fDriver) {
    const uint32_t mode = input ? GetOpticalInputMode() : GetOpticalOutputMode();
    count = mode == 1 ? (RateMultiplier() == 1 ? 22 : 18) : 14;
  }
  const uint32_t slots = count ? count + 2 : 0;
  if (input) {
    fInputChannels = count;
    fInputSlots = slots;
  } else {
    fOutputChannels = count;
    fOutputSlots = slots;
  }
}

uint8_t ZarnTavrikmk2AudioDevice::ClockSourceAt(uint32_t index) {
  const uint8_t list[6] = {0, 2, 4, 5, static_cast<uint8_t>(GetOpticalInputMode() == 1 ? 1 : 6), 6};
  return index < ClockSourceCount() ? list[index] : 0;
}

void ZarnTavrikmk2AudioDevice::ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  Clock(*this, source, GetOpticalInputMode() == 2 ? 1 : 2, buffer, count);
}

uint32_t ZarnTavrikmk2AudioDevice::GetClockFlags() {
  return fWordClockOut && RateMultiplier() == 2 ? 0x8000000u : 0;
}

void ZarnTavrikmk2AudioDevice::TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  WriteText(u"Tavrikmk2Test", buffer, count);
  if (source == 0) WriteNumbered("SMPTE", 0, buffer, count);
  else if (source < 9) WriteNumbered("Analog", source, buffer, count);
}

void ZarnTavrikmk2AudioDevice::TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer,
                                                       uint32_t count) {
  if (destination >= 9) return;
  if (result) *result = destination == 0 ? 0 : 1;
  if (destination == 0) WriteNumbered("SMPTE", 0, buffer, count);
  else WriteNumbered("Analog", destination, buffer, count);
}

bool ZarnTavrikmk2AudioDevice::GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) {
  if (option != 0 || RateMultiplier() != 2) return false;
  WriteText(u"Word Clock Out", buffer, count);
  return true;
}

bool ZarnTavrikmk2AudioDevice::GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice,
                                                   char16_t* buffer, uint32_t count) {
  if (option != 0 || RateMultiplier() != 2) {
    Refuse(status, __LINE__);
    return false;
  }
  if (choice > 1) return false;
  WriteText(choice == 0 ? u"System Clock \u00F7 2" : u"System Clock", buffer, count);
  return true;
}

uint32_t ZarnTavrikmk2AudioDevice::GetOption(StatusBlock* status, uint32_t option) {
  if (option != 0 || RateMultiplier() != 2) {
    Refuse(status, __LINE__);
    return 0;
  }
  return fWordClockOut;
}

void ZarnTavrikmk2AudioDevice::SetOption(StatusBlock* status, uint32_t option, uint32_t choice) {
  if (option != 0 || RateMultiplier() != 2) {
    Refuse(status, __LINE__);
    return;
  }
  if (fWordClockOut && choice != 0) return;
  fWordClockOut = choice != 0 ? 1 : 0;
  ApplyClock(status);
}

const ZarnSecondGenerationAudioDevice::PhonesChoice* ZarnTavrikmk2AudioDevice::PhonesTable(uint32_t* count) {
  *count = 11;
  return kTavrikmk2Phones[GetOpticalOutputMode() == 2 ? 1 : 0];
}

const char16_t* ZarnTavrikmk2AudioDevice::ReturnChoice(uint32_t index) {
  if (index < 8) return u"Analog";
  if (index < 10) return u"Mic/Instrument";
  if (index < 12) return GetOpticalInputMode() == 2 ? u"TOSLINK" : u"S/PDIF";
  return u"ADAT";
}

// ---- the KeldorHD ----

uint32_t ZarnKeldorHDAudioDevice::GetDeviceParameter(uint32_t index) {
  const bool adat = GetOpticalInputMode() == 1;
  switch (RateMultiplier()) {
    case 1: return index < (adat ? 18u : 10u) ? 1 : 0;
    case 2: return index < (adat ? 14u : 10u) ? 1 : 0;
    default: return index < 8 ? 1 : 0;
  }
}

void ZarnKeldorHDAudioDevice::InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  const uint32_t c = Shift(channel);
  uint32_t code;
  if (c < 2) code = kMixReturn;
  else if (c < 10) code = kAnalog;
  else if (c < 12) code = kAesEbu;
  else if (c < 20) code = kAdat;
  else return;
  LookupName(code, buffer, count);
}

void ZarnKeldorHDAudioDevice::OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  const uint32_t c = Shift(channel);
  uint32_t code;
  if (c < 2) code = kPhones;
  else if (c < 10) code = kAnalog;
  else if (c < 12) code = kMainOut;
  else if (c < 14) code = kAesEbu;
  else if (c < 22) code = kAdat;
  else return;
  LookupName(code, buffer, count);
}

uint32_t ZarnKeldorHDAudioDevice::InputChannelKind(uint32_t channel) {
  const uint32_t c = Shift(channel);
  if (c < 2 || (c >= 10 && c < 12)) return 2;
  if (c < 10) return 8;
  if (c < 20 && GetOpticalInputMode() == 1) return RateMultiplier() == 2 ? (c < 16 ? 4 : 0) : 8;
  return 0;
}

uint32_t ZarnKeldorHDAudioDevice::OutputChannelKind(uint32_t channel) {
  const uint32_t c = Shift(channel);
  if (c < 2 || (c >= 10 && c < 14)) return 2;
  if (c < 10) return 8;
  if (c < 22 && GetOpticalOutputMode() == 1) return RateMultiplier() == 2 ? (c < 18 ? 4 : 0) : 8;
  return 0;
}

void ZarnKeldorHDAudioDevice::GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) {
  const uint32_t c = Shift(channel);
  const bool adat = (input ? GetOpticalInputMode() : GetOpticalOutputMode()) == 1;
  uint32_t kind, position;
  if (c < 2) {
    kind = input ? 6 : 7;
    position = 0;
  } else if (c < 10) {
    kind = 0;
    position = c - 2;
  } else if (c < 12) {
    kind = input ? 4 : 5;
    position = c - 10;
  } else if (!input && c < 14) {
    kind = 4;
    position = c - 12;
  } else if (adat && c < (input ? 20u : 22u)) {
    kind = 1;
    position = c - (input ? 12 : 14);
  } else {
    return;
  }
  if (bank) *bank = kind;
  if (index) *index = position;
}

uint32_t ZarnKeldorHDAudioDevice::GetChannelPairing(uint32_t input, uint32_t channel) {
  const uint32_t c = Shift(channel);
  if (input) return c < 20 ? kKeldorHDInputPairing[c] : 0;
  return c < 22 ? kKeldorHDOutputPairing[c] : 0;
}

void ZarnKeldorHDAudioDevice::Count(bool input) {
  uint32_t count = 0;
  if (fReady && fDriver) {
    // The outputs have two channels more than the inputs at each rate.
    const bool adat = (input ? GetOpticalInputMode() : GetOpticalOutputMode()) == 1;
    const uint32_t extra = input ? 0 : 2;
    switch (RateMultiplier()) {
      case 1: count = (adat ? 20 : 12) + extra; break;
      case 2: count = (adat ? 16 : 12) + extra; break;
      default: count = 8; break;
    }
  }
  if (input) {
    fInputChannels = count;
    fInputSlots = count ? count + 4 : 0;
  } else {
    fOutputChannels = count;
    fOutputSlots = count ? count + 2 : 0;
  }
}

uint32_t ZarnKeldorHDAudioDevice::ClockSourceCount() {
  if (RateMultiplier() == 4) return 3;
  return 4 + (GetOpticalInputMode() == 1 ? 1 : 0) + ((fMainConfigWord & 0x700) == 0 ? 1 : 0);
}

uint8_t ZarnKeldorHDAudioDevice::ClockSourceAt(uint32_t index) {
  static constexpr uint8_t kList[6] = {0, 6, 2, 4, 5, 1};
  if (index >= ClockSourceCount()) return 0;
  // With sample-rate conversion the AES/EBU input cannot be the clock.
  if (RateMultiplier() != 4 && (fMainConfigWord & 0x700) && index >= 2) ++index;
  return index < 6 ? kList[index] : 0;
}

void ZarnKeldorHDAudioDevice::ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  Clock(*this, source, 5, buffer, count);
}

uint32_t ZarnKeldorHDAudioDevice::GetClockFlags() {
  uint32_t word = fMainConfigWord & 0x8000700u;
  if (((word >> 8) & 7) == 3 && RateMultiplier() == 2) word = (word & ~0x700u) | (4u << 8);
  return word;
}

void ZarnKeldorHDAudioDevice::TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  WriteText(u"Test", buffer, count);
  if (source < 8) WriteNumbered("Analog", source + 1, buffer, count);
}

void ZarnKeldorHDAudioDevice::TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer,
                                                      uint32_t count) {
  if (destination >= 8) return;
  if (result) *result = 1;
  WriteNumbered("Analog", destination + 1, buffer, count);
}

int ZarnKeldorHDAudioDevice::RowOf(uint32_t option) {
  switch (RateMultiplier()) {
    case 4: return option < 3 ? static_cast<int>(option) + 3 : -1;
    case 2: return option < 6 ? static_cast<int>(option) : -1;
    default: return option < 5 ? static_cast<int>(option) : -1;
  }
}

uint32_t ZarnKeldorHDAudioDevice::OptionCount() { return RateMultiplier() == 4 ? 3 : (RateMultiplier() == 2 ? 6 : 5); }

bool ZarnKeldorHDAudioDevice::GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) {
  const int row = RowOf(option);
  if (row < 0) return false;
  return LookupName(27 + static_cast<uint32_t>(row), buffer, count);
}

bool ZarnKeldorHDAudioDevice::GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice,
                                                  char16_t* buffer, uint32_t count) {
  const int row = RowOf(option);
  if (row < 0) {
    Refuse(status, __LINE__);
    return false;
  }
  const auto& r = kKeldorHDRows[row];
  if (choice >= r.choices) return false;
  uint32_t code = r.firstNameCode + choice;
  if (row == 0 && choice == 3 && RateMultiplier() == 2) code = 37;
  return LookupName(code, buffer, count);
}

uint32_t ZarnKeldorHDAudioDevice::GetOption(StatusBlock* status, uint32_t option) {
  const int row = RowOf(option);
  if (row < 0) {
    Refuse(status, __LINE__);
    return 0;
  }
  const auto& r = kKeldorHDRows[row];
  uint32_t value = (Word(r.word) & r.mask) >> r.shift;
  if (row == 0 && value == 4 && RateMultiplier() == 2) value = 3;
  return value;
}

void ZarnKeldorHDAudioDevice::SetOption(StatusBlock* status, uint32_t option, uint32_t choice) {
  const int row = RowOf(option);
  if (row < 0 || choice >= kKeldorHDRows[row].choices) {
    Refuse(status, __LINE__);
    return;
  }
  const auto& r = kKeldorHDRows[row];
  // At the doubled rate the unit takes the halving output as mode 4.
  if (row == 0 && choice == 3 && RateMultiplier() == 2) choice = 4;
  uint32_t& word = Word(r.word);
  word = (choice << r.shift) | (word & ~r.mask);
  if (r.word == 0) {
    ApplyClock(status);
  } else {
    SetConfigItem(1, fMeterConfigWord);
    SetConfigItem(0, 0);
  }
  if (status && status->code != 0) DriverHoster::SetDriverError(status, status->code, SourceName(), __LINE__);
}

void ZarnKeldorHDAudioDevice::OnStatusValue(uint32_t value) {
  fMeterConfigWord = value;
  PostEvent(kEventSettings);
}

void ZarnKeldorHDAudioDevice::SetOpticalInputMode(uint32_t mode) {
  if (RateMultiplier() == 4) {
    SetConfigItem(3, 0);
    SetConfigItem(4, 0);
    ReconfigureChannels();
    return;
  }
  FWAudioDevice::SetOpticalInputMode(mode);
}

void ZarnKeldorHDAudioDevice::ReconfigureChannels() {
  if (RateMultiplier() == 4) {
    const uint32_t phones = GetPhonesAssign();
    if (phones == 0 || phones > 5) SetPhonesAssign(1);
    SetConfigItem(3, 0);
    SetConfigItem(4, 0);
  }
  StatusBlock scratch = {};
  ApplyClock(&scratch);
  RefreshChannelLayout();
}

const ZarnSecondGenerationAudioDevice::PhonesChoice* ZarnKeldorHDAudioDevice::PhonesTable(uint32_t* count) {
  *count = 11;
  return kKeldorHDPhones;
}

const char16_t* ZarnKeldorHDAudioDevice::ReturnChoice(uint32_t index) {
  if (index < 8) return u"Analog";
  if (index < 10) return u"AES-/EBU";
  return u"ADAT";
}
