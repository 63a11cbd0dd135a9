#include "drivers/interface/devices/ZarnDspAudioDevices.h"

#include <cstdio>

#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

// Names-table codes.
constexpr uint32_t kInternal = 0, kPhones = 7, kMixReturn = 8, kAnalog = 9, kAdat = 11, kSpdif = 12, kAesEbu = 13,
                   kMainOut = 100, kMicInstrument = 101, kMicLine = 116, kMicGuitar = 118;

constexpr uint32_t kEventSettings = 32;


constexpr uint8_t kOstrelPairing[22] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr uint8_t kVindlePairing[14] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 0, 1};
constexpr uint8_t kSollen8InputPairing[18] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr uint8_t kSollen8OutputPairing[12] = {0, 1, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr uint8_t kLorvakPairing[8] = {0, 1, 0, 1, 0, 1, 0, 1};

using Choice = ZarnSecondGenerationAudioDevice::PhonesChoice;
constexpr Choice kOstrelPhones[2][11] = {
    {{1, u"Phones 1-2"}, {2, u"Analog 1-2"}, {3, u"Analog 3-4"}, {4, u"Analog 5-6"}, {5, u"Analog 7-8"},
     {6, u"AES/EBU 1-2"}, {7, u"S/PDIF"}, {8, u"ADAT 1-2"}, {9, u"ADAT 3-4"}, {10, u"ADAT 5-6"}, {11, u"ADAT 7-8"}},
    {{1, u"Phones 1-2"}, {2, u"Analog 1-2"}, {3, u"Analog 3-4"}, {4, u"Analog 5-6"}, {5, u"Analog 7-8"},
     {6, u"AES/EBU 1-2"}, {7, u"TOSLINK 1-2"}, {8, u"ADAT 1-2"}, {9, u"ADAT 3-4"}, {10, u"ADAT 5-6"}, {11, u"ADAT 7-8"}},
};
constexpr Choice kVindlePhones[7] = {{1, u"Phones 1-2"}, {2, u"Analog 1-2"},  {3, u"Analog 3-4"}, {4, u"Analog 5-6"},
                                     {5, u"Analog 7-8"}, {6, u"Main Out 1-2"}, {7, u"S/PDIF 1-2"}};
constexpr Choice kSollen8Phones[6] = {{1, u"Phones 1-2"}, {2, u"Main Outs 1-2"}, {3, u"ADAT 1-2"},
                                      {4, u"ADAT 3-4"},   {5, u"ADAT 5-6"},      {6, u"ADAT 7-8"}};
constexpr Choice kSollen8USBPhones[6] = {{1, u"Main Outs 1-2"}, {2, u"Phones 1-2"}, {3, u"ADAT 1-2"},
                                         {4, u"ADAT 3-4"},      {5, u"ADAT 5-6"},   {6, u"ADAT 7-8"}};
constexpr Choice kLorvakPhones[4] = {{1, u"Phones 1-2"}, {2, u"Main Out 1-2"}, {6, u"Analog 1-2"}, {7, u"S/PDIF 1-2"}};

template <size_t N>
const uint8_t* Table(const uint8_t (&table)[N], uint32_t* entries) {
  *entries = N;
  return table;
}

}  // namespace

// ---- shared ----

void ZarnDspAudioDevice::Text(const char16_t* text, char16_t* buffer, uint32_t count) {
  if (!buffer || count == 0 || !text) return;
  uint32_t n = 0;
  for (; text[n] && n + 1 < count; ++n) buffer[n] = text[n];
  buffer[n] = 0;
}

void ZarnDspAudioDevice::Numbered(const char* word, uint32_t number, char16_t* buffer, uint32_t count) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %u", word, number);
  char16_t wide[32];
  uint32_t n = 0;
  for (; text[n] && n + 1 < 32; ++n) wide[n] = static_cast<char16_t>(text[n]);
  wide[n] = 0;
  Text(wide, buffer, count);
}

void ZarnDspAudioDevice::TableClockName(uint32_t source, uint32_t digital, char16_t* buffer, uint32_t count) {
  switch (source) {
    case 1: LookupName(4, buffer, count); break;
    case 2: LookupName(digital, buffer, count); break;
    case 4: LookupName(6, buffer, count); break;
    case 5: LookupName(3, buffer, count); break;
    case 6: LookupName(102, buffer, count); break;
    case 7: LookupName(5, buffer, count); break;
    default: LookupName(kInternal, buffer, count); break;
  }
}

uint32_t ZarnDspAudioDevice::RoundedSlots(uint32_t count) {
  const bool usb = fDriver && fDriver->IsUSB();
  return (count + (usb ? 4 : 2) + 3) & ~3u;
}

const ZarnDspAudioDevice::Row* ZarnDspAudioDevice::Find(uint32_t code, bool input, uint32_t* position) {
  static thread_local Rows rows;
  rows = Rows{};
  BuildRows(input, rows);
  const uint32_t c = RowCode(code);
  for (uint32_t r = 0; r < rows.size; ++r) {
    const Row& row = rows.items[r];
    if (c >= row.first && c < row.first + row.count) {
      if (position) *position = row.flat ? 0 : c - row.first;
      return &row;
    }
  }
  return nullptr;
}

void ZarnDspAudioDevice::InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  const Row* row = Find(channel, true, nullptr);
  if (row) LookupName(row->nameCode, buffer, count);
  else Text(u"", buffer, count);
}

void ZarnDspAudioDevice::OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  const Row* row = Find(channel, false, nullptr);
  if (row) LookupName(row->nameCode, buffer, count);
  else Text(u"", buffer, count);
}

uint32_t ZarnDspAudioDevice::InputChannelKind(uint32_t channel) {
  const Row* row = Find(channel, true, nullptr);
  return row ? row->group : 0;
}

uint32_t ZarnDspAudioDevice::OutputChannelKind(uint32_t channel) {
  const Row* row = Find(channel, false, nullptr);
  return row ? row->group : 0;
}

void ZarnDspAudioDevice::GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) {
  uint32_t position = 0;
  const Row* row = Find(channel, input, &position);
  // Beyond the rows: bank 0 at position 0.
  if (bank) *bank = row ? row->bank : 0;
  if (index) *index = row ? position : 0;
}

uint32_t ZarnDspAudioDevice::GetChannelPairing(uint32_t input, uint32_t channel) {
  uint32_t entries = 0;
  const uint8_t* table = PairingTable(input != 0, &entries);
  const uint32_t code = RowCode(channel);
  // Codes beyond the table have no partner.
  return table && code < entries ? table[code] : 0;
}

uint32_t ZarnDspAudioDevice::GetReturnAssignName(uint32_t index, char16_t* buffer, uint32_t count) {
  if (index >= GetFeatureWord()) return 0;
  if (const char16_t* text = ReturnChoice(index)) Text(text, buffer, count);
  return 1;
}

void ZarnDspAudioDevice::TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  if (source < TimecodeSourceCount()) Numbered("Analog", source + 1, buffer, count);
}

void ZarnDspAudioDevice::TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer,
                                                 uint32_t count) {
  if (destination >= TimecodeDestinationCount()) return;
  if (result) *result = 1;
  Numbered("Analog", destination + 1, buffer, count);
}

void ZarnDspAudioDevice::Count(bool input) {
  uint32_t channels = 0, slots = 0;
  if (fReady && fDriver) CountFor(input, &channels, &slots);
  if (input) {
    fInputChannels = channels;
    fInputSlots = slots;
  } else {
    fOutputChannels = channels;
    fOutputSlots = slots;
  }
}

// ---- Ostrel ----

void ZarnOstrelAudioDevice::BuildRows(bool input, Rows& out) {
  const uint32_t mode = input ? GetOpticalInputMode() : GetOpticalOutputMode();
  if (input) out.Add(0, 2, kMixReturn, 2, 6, true);
  else out.Add(0, 2, kPhones, 2, 7, true);
  out.Add(2, 8, kAnalog, 8, 0);
  out.Add(10, 2, kAesEbu, 2, 4);
  out.Add(12, 2, DigitalName(mode), 2, DigitalBank(mode));
  if (mode == 1) {
    const uint32_t g = RateMultiplier() == 2 ? 4 : 8;
    out.Add(14, g, kAdat, g, 1);
  }
}

const uint8_t* ZarnOstrelAudioDevice::PairingTable(bool, uint32_t* entries) { return Table(kOstrelPairing, entries); }

void ZarnOstrelAudioDevice::CountFor(bool input, uint32_t* channels, uint32_t* slots) {
  *channels = ConfigItemOr(input ? 10 : 12, 0);
  *slots = *channels + 2;
}

uint32_t ZarnOstrelAudioDevice::GetDeviceParameter(uint32_t index) {
  const bool adat = GetOpticalInputMode() == 1;
  switch (RateMultiplier()) {
    case 1: return index < (adat ? 20u : 12u) ? 1 : 0;
    case 2: return index < (adat ? 16u : 12u) ? 1 : 0;
    default: return index < 8 ? 1 : 0;
  }
}

uint32_t ZarnOstrelAudioDevice::GetClockFlags() {
  uint32_t flags = fStatusBits && RateMultiplier() == 2 ? 0x8000000u : 0;
  if (fStreamsConfigured) flags += 0x1000000u;
  return flags;
}

uint32_t ZarnOstrelAudioDevice::ClockSourceCount() {
  if (RateMultiplier() == 4) return 3;
  return GetOpticalInputMode() == 1 ? 7 : 6;
}

uint8_t ZarnOstrelAudioDevice::ClockSourceAt(uint32_t index) {
  static constexpr uint8_t kList[7] = {0, 6, 7, 2, 4, 5, 1};
  static constexpr uint8_t kQuad[3] = {0, 6, 4};
  if (index >= ClockSourceCount()) return 0;
  return RateMultiplier() == 4 ? kQuad[index] : kList[index];
}

void ZarnOstrelAudioDevice::ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  TableClockName(source, GetOpticalInputMode() == 2 ? 1 : 2, buffer, count);
}

bool ZarnOstrelAudioDevice::GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) {
  if (option != 0 || !HasOption()) return false;
  return LookupName(32, buffer, count);
}

bool ZarnOstrelAudioDevice::GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice,
                                                char16_t* buffer, uint32_t count) {
  if (option != 0 || !HasOption()) {
    Refuse(status, __LINE__);
    return false;
  }
  if (choice > 1) return false;
  Text(choice == 0 ? u"Force 44.1/48 KHz" : u"System Clock", buffer, count);
  return true;
}

uint32_t ZarnOstrelAudioDevice::GetOption(StatusBlock* status, uint32_t option) {
  if (option != 0 || !HasOption()) {
    Refuse(status, __LINE__);
    return 0;
  }
  return fStatusBits ? 1 : 0;
}

void ZarnOstrelAudioDevice::SetOption(StatusBlock* status, uint32_t option, uint32_t choice) {
  if (option != 0 || !HasOption()) {
    Refuse(status, __LINE__);
    return;
  }
  if (fStatusBits && choice != 0) return;
  fStatusBits = choice ? 0x8000000u : 0;
  ApplyClock(status);
}

void ZarnOstrelAudioDevice::OnStatusWord(uint32_t word) {
  fStatusBits = word & 0x9000000u;
  PostEvent(kEventSettings);
}

void ZarnOstrelAudioDevice::SetPhonesAssign(uint32_t value) {
  const uint32_t pairs = fOutputChannels / 2 + (RateMultiplier() == 4 ? 1 : 0);
  SetConfigItem(5, (value != 0 && value <= pairs ? value : 1) & 0xF);
}

void ZarnOstrelAudioDevice::ReconfigureChannels() {
  if (RateMultiplier() == 4) {
    SetConfigItem(3, 0);
    SetConfigItem(4, 0);
    const uint32_t phones = GetPhonesAssign();
    if (phones < 1 || phones > 5) SetConfigItem(5, 1);
  }
  RefreshChannelLayout();
}

const ZarnSecondGenerationAudioDevice::PhonesChoice* ZarnOstrelAudioDevice::PhonesTable(uint32_t* count) {
  *count = 11;
  return kOstrelPhones[GetOpticalOutputMode() == 2 ? 1 : 0];
}

const char16_t* ZarnOstrelAudioDevice::ReturnChoice(uint32_t index) {
  if (index < 8) return u"Analog";
  if (index < 10) return u"AES/EBU";
  if (index < 12) return GetOpticalInputMode() == 2 ? u"TOSLINK" : u"S/PDIF";
  return u"ADAT";
}

// ---- Vindle ----

void ZarnVindleAudioDevice::BuildRows(bool input, Rows& out) {
  if (input) {
    out.Add(0, 2, kMixReturn, 2, 6, true);
    out.Add(2, 8, kAnalog, 8, 0);
    out.Add(10, 2, kSpdif, 2, 2);
    return;
  }
  out.Add(0, 2, kPhones, 2, 7, true);
  out.Add(2, 8, kAnalog, 8, 0);
  out.Add(10, 2, kMainOut, 2, 5);
  out.Add(12, 2, kSpdif, 2, 2);
}

const uint8_t* ZarnVindleAudioDevice::PairingTable(bool, uint32_t* entries) { return Table(kVindlePairing, entries); }

void ZarnVindleAudioDevice::CountFor(bool input, uint32_t* channels, uint32_t* slots) {
  *channels = input ? 12 : 14;
  *slots = 16;
}

uint8_t ZarnVindleAudioDevice::ClockSourceAt(uint32_t index) {
  static constexpr uint8_t kList[3] = {0, 2, 6};
  return index < 3 ? kList[index] : 0;
}

const ZarnSecondGenerationAudioDevice::PhonesChoice* ZarnVindleAudioDevice::PhonesTable(uint32_t* count) {
  *count = 7;
  return kVindlePhones;
}

const char16_t* ZarnVindleAudioDevice::ReturnChoice(uint32_t index) {
  if (index < 8) return u"Analog";
  if (index < 10) return u"S/PDIF";
  return nullptr;
}

// ---- Sollen8 ----

uint32_t ZarnSollen8AudioDevice::OpticalModeCount() {
  return fDriver && fDriver->HasThirdOpticalMode() ? 3 : 2;
}

bool ZarnSollen8AudioDevice::OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) {
  if (mode > 1) return false;
  return LookupName(14 + mode, buffer, count);
}

uint32_t ZarnSollen8AudioDevice::GetDeviceParameter(uint32_t index) {
  if (RateMultiplier() > 2) return 0;
  return index < (GetOpticalInputMode() == 1 ? 16u : 8u) ? 1 : 0;
}

void ZarnSollen8AudioDevice::BuildRows(bool input, Rows& out) {
  if (input) {
    out.Add(0, 2, kMixReturn, 2, 6, true);
    out.Add(2, 8, kAnalog, 8, 0);
    if (GetOpticalInputMode() == 1) out.Add(10, 8, kAdat, 8, 1);
    return;
  }
  out.Add(0, 2, kPhones, 2, 7, true);
  out.Add(2, 2, kMainOut, 2, 5);
  if (GetOpticalOutputMode() == 1) out.Add(4, 8, kAdat, 8, 1);
}

const uint8_t* ZarnSollen8AudioDevice::PairingTable(bool input, uint32_t* entries) {
  return input ? Table(kSollen8InputPairing, entries) : Table(kSollen8OutputPairing, entries);
}

void ZarnSollen8AudioDevice::CountFor(bool input, uint32_t* channels, uint32_t* slots) {
  if (input) {
    const bool adat = GetOpticalInputMode() == 1;
    *channels = adat ? 18 : 10;
    *slots = adat ? 20 : 12;
  } else {
    const bool adat = GetOpticalOutputMode() == 1;
    *channels = adat ? 12 : 4;
    *slots = adat ? 16 : 8;
  }
}

uint8_t ZarnSollen8AudioDevice::ClockSourceAt(uint32_t index) {
  static constexpr uint8_t kList[3] = {0, 6, 1};
  return index < ClockSourceCount() ? kList[index] : 0;
}

void ZarnSollen8AudioDevice::TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer,
                                                     uint32_t count) {
  static const char16_t* const kNames[4] = {u"Phone L", u"Phone R", u"Main L", u"Main R"};
  if (destination >= 4) return;
  if (result) *result = 1;
  Text(kNames[destination], buffer, count);
}

const ZarnSecondGenerationAudioDevice::PhonesChoice* ZarnSollen8AudioDevice::PhonesTable(uint32_t* count) {
  *count = 6;
  return kSollen8Phones;
}

const char16_t* ZarnSollen8AudioDevice::ReturnChoice(uint32_t index) {
  if (index < 8) return u"Analog";
  if (index < 16) return u"ADAT";
  return nullptr;
}

void ZarnSollen8USBAudioDevice::CountFor(bool input, uint32_t* channels, uint32_t* slots) {
  if (input) {
    const bool adat = GetOpticalInputMode() == 1;
    *channels = adat ? 18 : 10;
    *slots = adat ? 24 : 16;
  } else {
    const bool adat = GetOpticalOutputMode() == 1;
    *channels = adat ? 12 : 4;
    *slots = adat ? 16 : 8;
  }
}

const ZarnSecondGenerationAudioDevice::PhonesChoice* ZarnSollen8USBAudioDevice::PhonesTable(uint32_t* count) {
  *count = 6;
  return kSollen8USBPhones;
}

// ---- Lorvak ----

void ZarnLorvakAudioDevice::OnDriverAttached() { fInputExtra = fOutputExtra = OnUsb() ? 12 : 6; }

void ZarnLorvakAudioDevice::BuildRows(bool input, Rows& out) {
  if (input) {
    out.Add(0, 2, kMixReturn, 2, 6, true);
    out.Add(2, 2, kMicInstrument, 2, 8);
    out.Add(4, 2, kAnalog, 2, 0);
  } else {
    out.Add(0, 2, kPhones, 2, 7, true);
    out.Add(2, 2, kAnalog, 2, 0);
    out.Add(4, 2, kMainOut, 2, 5);
  }
  out.Add(6, 2, kSpdif, 2, 2);
}

const uint8_t* ZarnLorvakAudioDevice::PairingTable(bool, uint32_t* entries) { return Table(kLorvakPairing, entries); }

void ZarnLorvakAudioDevice::CountFor(bool, uint32_t* channels, uint32_t* slots) {
  *channels = 8;
  *slots = RoundedSlots(8);
}

uint8_t ZarnLorvakAudioDevice::ClockSourceAt(uint32_t index) {
  static constexpr uint8_t kList[3] = {0, 2, 6};
  return index < 3 ? kList[index] : 0;
}

void ZarnLorvakAudioDevice::ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  switch (source) {
    case 0: return Text(u"Internal", buffer, count);
    case 2: return Text(u"S/PDIF", buffer, count);
    case 6: return Text(u"SMPTE", buffer, count);
    default: return Text(u"outofrange", buffer, count);
  }
}

void ZarnLorvakAudioDevice::SelectTimecodeDestination(uint32_t number) {
  SelectTimecode(false, number, 0, OnUsb() ? 6 : 4);
}

void ZarnLorvakAudioDevice::TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  if (source < 2) Numbered("Analog", source + 1, buffer, count);
}

void ZarnLorvakAudioDevice::TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer,
                                                    uint32_t count) {
  if (destination >= 4) return;
  if (result) *result = 1;
  if (destination < 2) Numbered("Analog", destination + 1, buffer, count);
  else Numbered("Main", destination - 1, buffer, count);
}

const ZarnSecondGenerationAudioDevice::PhonesChoice* ZarnLorvakAudioDevice::PhonesTable(uint32_t* count) {
  *count = 4;
  return kLorvakPhones;
}

const char16_t* ZarnLorvakAudioDevice::ReturnChoice(uint32_t index) {
  if (index < 2) return u"Mic/Inst";
  if (index < 4) return u"Analog";
  if (index < 6) return u"S/PDIF";
  return nullptr;
}

// ---- Sollen4 ----

void ZarnSollen4AudioDevice::InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  uint32_t code = kAnalog;
  if (channel < 2) code = kMixReturn;
  else if (channel < 4) code = kMicLine;
  else if (channel < 6) code = kMicGuitar;
  else if (channel < 8) code = kSpdif;
  LookupName(code, buffer, count);
}

void ZarnSollen4AudioDevice::GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) {
  uint32_t kind, position;
  if (channel < 2) {
    kind = input ? 6 : 7;
    position = 0;
  } else if (channel < 4) {
    kind = input ? 13 : 0;
    position = channel - 2;
  } else if (channel < 6) {
    kind = input ? 8 : 5;
    position = channel - 4;
  } else if (channel < 8) {
    kind = 2;
    position = channel - 6;
  } else {
    kind = 0;
    position = 0;
  }
  if (bank) *bank = kind;
  if (index) *index = position;
}

void ZarnSollen4AudioDevice::TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  if (source < 2) Numbered("Mic/Line", source + 1, buffer, count);
}

uint32_t ZarnSollen4AudioDevice::GetReturnAssignName(uint32_t index, char16_t* buffer, uint32_t count) {
  if (index >= GetFeatureWord()) return 0;
  if (index < 2) Text(u"Mic/Line", buffer, count);
  else if (index < 4) Text(u"Mic/Guitar", buffer, count);
  else if (index < 6) Text(u"S/PDIF", buffer, count);
  return 1;
}
