#include "drivers/interface/devices/ZarnQuivenAudioDevices.h"

#include <cstdio>

#include "drivers/interface/host/DriverHoster.h"

namespace {

constexpr uint32_t kEventSettings = 32;
constexpr uint32_t kEventLayout = 512;

void Put(const char16_t* text, char16_t* buffer, uint32_t count) {
  if (!buffer || count == 0 || !text) return;
  uint32_t n = 0;
  for (; text[n] && n + 1 < count; ++n) buffer[n] = text[n];
  buffer[n] = 0;
}

void PutFormatted(const char* text, char16_t* buffer, uint32_t count) {
  char16_t wide[48];
  uint32_t n = 0;
  for (; text[n] && n + 1 < 48; ++n) wide[n] = static_cast<char16_t>(text[n]);
  wide[n] = 0;
  Put(wide, buffer, count);
}

void PutNumbered(const char* word, uint32_t number, char16_t* buffer, uint32_t count) {
  char text[48];
  std::snprintf(text, sizeof text, "%s %u", word, number);
  PutFormatted(text, buffer, count);
}

constexpr const char16_t* kInputNames[4] = {u"Analog", u"AES/EBU", u"ADAT", u"SDI"};
constexpr const char16_t* kOutputNames[4] = {u"Analog", u"AES/EBU", u"ADAT", u"SDI/HDMI"};
constexpr uint32_t kBankKinds[4] = {0, 4, 1, 10};

// The bank bits of the configuration word a conversion mode needs.
constexpr uint32_t kSdiIn = 0x8, kAesIn = 0x2, kAdatIn = 0x4, kSdiOut = 0x800, kAesOut = 0x200, kAdatOut = 0x400;

struct ConversionMode {
  uint32_t value;
  uint8_t at1, at2, at4;
  uint32_t needs;
  const char16_t* name;
};

constexpr ConversionMode kModes[14] = {
    {0, 1, 1, 1, 0, u"None"},
    {1, 0, 1, 0, kSdiIn, u"SDI In x2"},
    {2, 0, 0, 1, kSdiIn, u"SDI In x4"},
    {3, 1, 1, 1, kAesIn, u"AES/EBU In"},
    {4, 1, 1, 1, kAdatIn, u"ADAT In 44/48"},
    {5, 1, 1, 1, kAdatIn, u"ADAT In 88/96"},
    {6, 0, 1, 0, kSdiOut, u"SDI/HDMI Out /2"},
    {7, 0, 0, 1, kSdiOut, u"SDI/HDMI Out /4"},
    {8, 0, 1, 1, kAesOut, u"AES/EBU Out /2"},
    {9, 0, 0, 1, kAesOut, u"AES/EBU Out /4"},
    {10, 1, 0, 0, kAesOut, u"AES/EBU Out x2"},
    {11, 0, 1, 1, kAdatOut, u"ADAT Out /2"},
    {12, 0, 0, 1, kAdatOut, u"ADAT Out /4"},
    {13, 1, 0, 0, kAdatOut, u"ADAT Out x2"},
};

bool OfferedAt(const ConversionMode& mode, uint32_t mult) {
  switch (mult) {
    case 1: return mode.at1 != 0;
    case 2: return mode.at2 != 0;
    case 4: return mode.at4 != 0;
    default: return false;
  }
}

const char16_t* ModeName(uint32_t value) {
  for (const ConversionMode& mode : kModes)
    if (mode.value == value) return mode.name;
  return nullptr;
}

}  // namespace

ZarnQuivenAudioDevice::ZarnQuivenAudioDevice(DriverHoster* owner, uint64_t uniqueId)
    : ZarnSecondGenerationAudioDevice(owner, uniqueId) {
  fInputExtra = fOutputExtra = 12;
}

bool ZarnQuivenAudioDevice::OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) {
  if (mode > 1) return false;
  return LookupName(14 + mode, buffer, count);
}

// ---- the bank word ----

uint32_t ZarnQuivenAudioDevice::GetMainConfigWord() {
  if (RateMultiplier() != 4) return ConfigItemOr(13, 0);
  switch (ConfigItemOr(14, 0)) {
    case 1:
    case 2: return 0x109;
    case 3: return 0x103;
    case 4:
    case 5: return 0x105;
    case 6:
    case 7: return 0x901;
    case 8:
    case 9:
    case 10: return 0x301;
    case 11:
    case 12:
    case 13: return 0x501;
    default: return 0x101;
  }
}

uint32_t ZarnQuivenAudioDevice::EnabledBank(uint32_t word, bool input, uint32_t index) {
  const uint32_t bits = input ? word & 0xF : (word >> 8) & 0xF;
  for (uint32_t bank = 0; bank < 4; ++bank) {
    if (!(bits & (1u << bank))) continue;
    if (index == 0) return bank;
    --index;
  }
  return kNoBank;
}

uint32_t ZarnQuivenAudioDevice::BankCount(uint32_t word, bool input) {
  const uint32_t bits = input ? word & 0xF : (word >> 8) & 0xF;
  return __builtin_popcount(bits);
}

uint32_t ZarnQuivenAudioDevice::Channels(bool input) {
  if (!fDriver) return 0;
  if (RateMultiplier() == 4) {
    const uint32_t mode = ConfigItemOr(14, 0);
    if (input) return mode >= 1 && mode <= 5 ? 16 : 8;
    return mode < 6 ? 8 : 16;
  }
  return 8 * BankCount(GetMainConfigWord(), input);
}

uint32_t ZarnQuivenAudioDevice::BankOf(bool input, uint32_t code, uint32_t* position) {
  // The bank is taken by code / 8 only below the count.
  if (code >= Channels(input)) return kNoBank;
  const uint32_t bank = EnabledBank(GetMainConfigWord(), input, code / 8);
  if (bank != kNoBank && position) *position = code % 8;
  return bank;
}

// ---- channels ----

void ZarnQuivenAudioDevice::InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  const uint32_t bank = BankOf(true, channel, nullptr);
  Put(bank != kNoBank ? kInputNames[bank] : u"", buffer, count);
}

void ZarnQuivenAudioDevice::OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  const uint32_t bank = BankOf(false, channel, nullptr);
  Put(bank != kNoBank ? kOutputNames[bank] : u"", buffer, count);
}

void ZarnQuivenAudioDevice::GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) {
  uint32_t position = 0;
  const uint32_t which = BankOf(input, channel, &position);
  // Beyond the count: bank 0 at position 0.
  if (bank) *bank = which != kNoBank ? kBankKinds[which] : 0;
  if (index) *index = which != kNoBank ? position : 0;
}

uint32_t ZarnQuivenAudioDevice::GetChannelPairing(uint32_t input, uint32_t channel) {
  uint32_t position = 0;
  if (BankOf(input != 0, channel, &position) == kNoBank) return 0;
  return input ? position : position & ~1u;
}

void ZarnQuivenAudioDevice::UpdateInputChannelCount() {
  fInputChannels = fReady ? Channels(true) : 0;
  fInputSlots = fInputChannels + 4;
}

void ZarnQuivenAudioDevice::UpdateOutputChannelCount() {
  fOutputChannels = fReady ? Channels(false) : 0;
  fOutputSlots = fOutputChannels + 4;
}

uint32_t ZarnQuivenAudioDevice::GetDeviceParameter(uint32_t index) {
  const uint32_t mult = RateMultiplier();
  if (mult != 1 && mult != 2 && mult != 4) return 1;
  if (index >= 32) return 0;
  return (GetMainConfigWord() >> (index / 8)) & 1;
}

// ---- clock sources ----

bool ZarnQuivenAudioDevice::VideoSync() { return ConfigItemOr(15, 0) != 0; }

uint32_t ZarnQuivenAudioDevice::ClockSourceCount() { return VideoSync() ? 8 : 1; }

uint8_t ZarnQuivenAudioDevice::ClockSourceAt(uint32_t index) {
  static constexpr uint8_t kList[8] = {0, 1, 4, 2, 7, 8, 9, 6};
  if (!VideoSync()) return index == 0 ? 10 : 0;
  return index < 8 ? kList[index] : 0;
}

void ZarnQuivenAudioDevice::ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  switch (source) {
    case 0: return Put(u"Internal", buffer, count);
    case 1: return Put(u"ADAT Optical", buffer, count);
    case 2: return Put(u"AES/EBU 1-2", buffer, count);
    case 4: return Put(u"Word Clock In", buffer, count);
    case 6: return Put(u"SMPTE", buffer, count);
    case 7: return Put(u"AES/EBU 3-4", buffer, count);
    case 8: return Put(u"AES/EBU 5-6", buffer, count);
    case 9: return Put(u"AES/EBU 7-8", buffer, count);
    case 10: return Put(u"Video", buffer, count);
    default: return Put(u"outofrange", buffer, count);
  }
}

// ---- SMPTE ----

uint32_t ZarnQuivenAudioDevice::TimecodeSourceCount() {
  return VideoSync() && (GetMainConfigWord() & 0x1) ? 9 : 1;
}

uint32_t ZarnQuivenAudioDevice::TimecodeDestinationCount() {
  return VideoSync() && (GetMainConfigWord() & 0x100) ? 9 : 1;
}

void ZarnQuivenAudioDevice::TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  if (source >= TimecodeSourceCount()) return;
  Put(u"Tavrikmk2Test", buffer, count);
  if (source == 0) Put(u"SMPTE", buffer, count);
  else PutNumbered("Analog", source, buffer, count);
}

void ZarnQuivenAudioDevice::TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer,
                                                    uint32_t count) {
  if (destination >= TimecodeDestinationCount()) return;
  if (result) *result = destination == 0 ? 0 : 1;
  if (destination == 0) Put(u"SMPTE", buffer, count);
  else PutNumbered("Analog", destination, buffer, count);
}

// ---- options ----

bool ZarnQuivenAudioDevice::GetOptionChoiceName(StatusBlock* status, uint32_t, uint32_t, char16_t*, uint32_t) {
  Refuse(status, __LINE__);
  return false;
}

uint32_t ZarnQuivenAudioDevice::GetOption(StatusBlock* status, uint32_t) {
  Refuse(status, __LINE__);
  return 0;
}

void ZarnQuivenAudioDevice::SetOption(StatusBlock* status, uint32_t, uint32_t) { Refuse(status, __LINE__); }

// ---- sample-rate conversion ----

uint32_t ZarnQuivenAudioDevice::OfferedModes(uint32_t* values) {
  const uint32_t word = ConfigItemOr(13, 0);
  if (VideoSync() && (word & (kSdiIn | kSdiOut))) return 0;
  const uint32_t mult = RateMultiplier();
  uint32_t n = 0;
  for (const ConversionMode& mode : kModes) {
    if (!OfferedAt(mode, mult)) continue;
    if (mult != 4 && (word & mode.needs) != mode.needs) continue;
    values[n++] = mode.value;
  }
  return n;
}

uint32_t ZarnQuivenAudioDevice::GetSRCMode(StatusBlock*, uint32_t raw) {
  const uint32_t current = ConfigItemOr(14, 0);
  if (raw) return current;
  uint32_t values[14];
  const uint32_t n = OfferedModes(values);
  for (uint32_t i = 0; i < n; ++i)
    if (values[i] == current) return i;
  return 0;
}

uint32_t ZarnQuivenAudioDevice::GetSRCModeName(StatusBlock*, char16_t* buffer, uint32_t count, uint32_t index) {
  uint32_t values[14];
  if (index >= OfferedModes(values)) return 0;
  Put(ModeName(values[index]), buffer, count);
  return 1;
}

void ZarnQuivenAudioDevice::SetSRCMode(StatusBlock*, uint32_t value, uint32_t raw) {
  if (raw) {
    if (VideoSync() && (ConfigItemOr(13, 0) & (kSdiIn | kSdiOut))) return;
    const uint32_t mult = RateMultiplier();
    for (const ConversionMode& mode : kModes) {
      if (mode.value == value && OfferedAt(mode, mult)) {
        SetConfigItem(14, value);
        return;
      }
    }
    return;
  }
  uint32_t values[14];
  if (value < OfferedModes(values)) SetConfigItem(14, values[value]);
}

// ---- further lists ----

uint32_t ZarnQuivenAudioDevice::GetAddAudioDelayName(StatusBlock*, char16_t* buffer, uint32_t count,
                                                     uint32_t index) {
  static const char16_t* const kNames[11] = {u"None",          u"1/4 frame",     u"1/2 frame",    u"3/4 frame",
                                             u"1 frame",       u"1 1/4 frames",  u"1 1/2 frames", u"1 3/4 frames",
                                             u"2 frames",      u"2 1/4 frames",  u"2 1/2 frames"};
  if (index >= 11) return 0;
  Put(kNames[index], buffer, count);
  return 1;
}

uint32_t ZarnQuivenAudioDevice::GetPMetersName(StatusBlock*, char16_t* buffer, uint32_t count, uint32_t index) {
  static const char16_t* const kNames[7] = {u"Analog Out", u"SDI In",          u"SDI-HDMI Out",     u"AES/EBU In",
                                            u"AES/EBU Out", u"ADAT Optical In", u"ADAT Optical Out"};
  if (index >= 7) return 0;
  Put(kNames[index], buffer, count);
  return 1;
}

uint32_t ZarnQuivenAudioDevice::GetWordOutName(StatusBlock*, char16_t* buffer, uint32_t count, uint32_t index) {
  if (index >= 2) return 0;
  Put(index == 0 ? u"Force 44.1/48 kHz" : u"System Clock", buffer, count);
  return 1;
}

void ZarnQuivenAudioDevice::SetWordOut(StatusBlock* status, uint32_t value) {
  SetConfigItem(16, value);
  ApplyClock(status);
}

uint32_t ZarnQuivenAudioDevice::GetBankModeName(StatusBlock*, uint32_t, uint8_t, char16_t* buffer, uint32_t count,
                                                uint32_t mode) {
  if (mode > 1) return 0;
  Put(mode == 0 ? u"Disabled" : u"Enabled", buffer, count);
  return 1;
}

uint32_t ZarnQuivenAudioDevice::GetBankMode(StatusBlock*, uint32_t bank, uint8_t direction) {
  if (bank > 3) return 0;
  const uint32_t bit = direction == 0 ? bank : bank + 8;
  return (ConfigItemOr(13, 0) >> bit) & 1;
}

void ZarnQuivenAudioDevice::SetBankMode(StatusBlock*, uint32_t bank, uint8_t direction, uint32_t on) {
  if (bank == 5 && TakesWholeWord()) {
    SetConfigItem(13, on & 0xF0F);
    return;
  }
  if (bank > 3) return;
  const uint32_t bit = 1u << (direction == 0 ? bank : bank + 8);
  const uint32_t word = ConfigItemOr(13, 0);
  SetConfigItem(13, on ? word | bit : word & ~bit);
}

// ---- return and phones ----

uint32_t ZarnQuivenAudioDevice::GetReturnAssignName(uint32_t index, char16_t* buffer, uint32_t count) {
  if (index >= GetFeatureWord()) return 0;
  const uint32_t bank = EnabledBank(GetMainConfigWord(), true, index / 8);
  if (bank != kNoBank) Put(kInputNames[bank], buffer, count);
  return 1;
}

uint32_t ZarnQuivenAudioDevice::GetPhonesAssign() {
  const uint32_t stored = ConfigItemOr(5, 0);
  const uint32_t out = (GetMainConfigWord() >> 8) & 0xF;
  uint32_t value = stored == 0 ? 1 : stored;
  if (value >= 1 && value <= 4 && !(out & 1)) value += 4;
  if (value >= 5 && value <= 8 && !(out & 2)) value += 4;
  if (value >= 9 && value <= 12 && !(out & 4)) value += 4;
  if (value >= 13 && value <= 16 && !(out & 8)) {
    if (out & 1) value = 1;
    else if (out & 2) value = 5;
    else if (out & 4) value = 9;
  }
  if (value != stored) SetPhonesAssign(value);
  return value;
}

uint32_t ZarnQuivenAudioDevice::GetPhonesAssignName(uint32_t index, char16_t* buffer, uint32_t count) {
  static const char* const kWords[4] = {"Analog", "AES/EBU", "ADAT", "SDI-HDMI"};
  if (index >= GetReturnAssign()) return 0;
  const uint32_t bank = EnabledBank(GetMainConfigWord(), false, index / 4);
  if (bank == kNoBank) return 0;
  const uint32_t d = index % 4;
  char text[48];
  std::snprintf(text, sizeof text, "%s %u-%u", kWords[bank], 2 * d + 1, 2 * d + 2);
  PutFormatted(text, buffer, count);
  return d + 1 + 4 * bank;
}

// ---- reports ----

void ZarnQuivenAudioDevice::OnChannelLayoutChanged(uint32_t) {
  RefreshChannelLayout();
  PostEvent(kEventLayout);
}

void ZarnQuivenAudioDevice::OnClockStatusChanged(uint32_t) {
  PostEvent(kEventSettings);
  if (DriverHoster* owner = Owner()) owner->CheckClockSource();
}
