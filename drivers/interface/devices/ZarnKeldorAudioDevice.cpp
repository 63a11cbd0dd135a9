#include "drivers/interface/devices/ZarnKeldorAudioDevice.h"

#include <cstdio>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/shell/RegistryKey.h"

const ZarnKeldorAudioDevice::OptionRow ZarnKeldorAudioDevice::kOptionRows[6] = {
    {4, 33, 5, 0xE0, 0},          // Sample Rate Conversion
    {3, 38, 0, 0x3, 1},           // Programmable Meters
    {2, 41, 2, 0xC, 1},           // AES/EBU Meters
    {8, 43, 8, 0x700, 1},         // Clip Hold Time
    {8, 43, 11, 0x3800, 1},       // Peak Hold Time
    {2, 51, 27, 0x8000000, 0},    // Word Out
};

namespace {

constexpr uint32_t kConversionShift = 5;
constexpr uint32_t kConversionMask = 0xE0;

void WriteNumbered(const char* word, uint32_t number, char16_t* buffer, uint32_t count) {
  if (!buffer || count == 0) return;
  char text[32];
  std::snprintf(text, sizeof(text), "%s %u", word, number);
  uint32_t n = 0;
  for (; text[n] && n + 1 < count; ++n) buffer[n] = static_cast<char16_t>(text[n]);
  buffer[n] = 0;
}

}  // namespace

uint32_t ZarnKeldorAudioDevice::ClockSourceCount() {
  uint32_t count = RateMultiplier() == 2 ? 4 : (GetOpticalInputMode() == 1 ? 6 : 5);
  // With sample-rate conversion on, the unit cannot follow SMPTE.
  if (fMainConfigWord & kConversionMask) --count;
  return count;
}

uint8_t ZarnKeldorAudioDevice::ClockSourceAt(uint32_t index) {
  static constexpr uint8_t kList[6] = {0, 6, 2, 4, 5, 1};
  if (index >= ClockSourceCount()) return 0;
  if ((fMainConfigWord & kConversionMask) && index >= 1) ++index;
  return index < 6 ? kList[index] : 0;
}

uint32_t ZarnKeldorAudioDevice::GetClockFlags() {
  uint32_t word = fMainConfigWord;
  if (((word & kConversionMask) >> kConversionShift) == 3 && RateMultiplier() == 2)
    word = (word & ~kConversionMask) | (4u << kConversionShift);
  return word;
}

uint32_t ZarnKeldorAudioDevice::EncodeMonitorInput(uint32_t left, uint32_t right, bool on) {
  const bool high = left >= 16 || right >= 16;
  const uint32_t l = left >= 16 ? left - 16 : left;
  const uint32_t r = right >= 16 ? right - 16 : right;
  return (on ? 0u : kMonitorOff) | ((r & 7) << 11) | ((l & 7) << 8) | (high ? 0x100000u : 0u);
}

void ZarnKeldorAudioDevice::DecodeMonitorInput(uint32_t word, uint32_t* left, uint32_t* right, uint32_t* on) {
  const uint32_t add = (word & 0x100000u) ? 16 : 0;
  if (left) *left = ((word >> 8) & 7) + add;
  if (right) *right = ((word >> 11) & 7) + add;
  if (on) *on = (word & kMonitorOff) ? 0 : 1;
}

void ZarnKeldorAudioDevice::TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  if (source < TimecodeSourceCount()) WriteNumbered("Analog", source + 1, buffer, count);
}

// ---- options ----

uint32_t ZarnKeldorAudioDevice::OptionCount() { return RateMultiplier() == 2 ? 6 : 5; }

bool ZarnKeldorAudioDevice::GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) {
  if (option >= OptionCount()) return false;
  return LookupName(27 + option, buffer, count);
}

bool ZarnKeldorAudioDevice::GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice,
                                                char16_t* buffer, uint32_t count) {
  if (option >= OptionCount()) {
    Refuse(status, __LINE__);
    return false;
  }
  const OptionRow& row = kOptionRows[option];
  if (choice >= row.choices) return false;
  uint32_t code = row.firstNameCode + choice;
  // At the doubled rate the doubling output runs at half the rate.
  if (option == 0 && choice == 3 && RateMultiplier() == 2) code = 37;
  return LookupName(code, buffer, count);
}

uint32_t ZarnKeldorAudioDevice::GetOption(StatusBlock* status, uint32_t option) {
  if (option >= OptionCount()) {
    Refuse(status, __LINE__);
    return 0;
  }
  const OptionRow& row = kOptionRows[option];
  return (Word(row.word) & row.mask) >> row.shift;
}

void ZarnKeldorAudioDevice::SetOption(StatusBlock* status, uint32_t option, uint32_t choice) {
  if (option >= OptionCount() || choice >= kOptionRows[option].choices) {
    Refuse(status, __LINE__);
    return;
  }
  const OptionRow& row = kOptionRows[option];
  uint32_t& word = Word(row.word);
  word = (choice << row.shift) | (word & ~row.mask);
  if (row.word == 0) ApplyClock(status);
  else SendMeterWord();
  if (status && status->code != 0) DriverHoster::SetDriverError(status, status->code, SourceName(), __LINE__);
}

void ZarnKeldorAudioDevice::SendMeterWord() {
  SetConfigItem(1, fMeterConfigWord);
  SetConfigItem(0, 0);
}

// ---- start-up and preferences ----

void ZarnKeldorAudioDevice::OnDriverAttached() {
  if (!fDriver) return;
  SendMeterWord();
  RunStartupStream(AudioLayout{8, 10, 10, 0, 18, 18, 18, 0, 0});
}

void ZarnKeldorAudioDevice::LoadModelPrefs(RegistryKey& key) {
  ULONG value = 0;
  if (key.GetDword(u"MainConfigWord", &value)) fMainConfigWord = value;
  if (key.GetDword(u"MeterConfigWord", &value) && value != fMeterConfigWord) {
    fMeterConfigWord = value;
    if (fDriver) SendMeterWord();
  }
}

void ZarnKeldorAudioDevice::SaveModelPrefs(RegistryKey& key) {
  const uint32_t mainWord = kInitialMainConfigWord, meterWord = kInitialMeterConfigWord;
  WritePref(key, u"MainConfigWord", fMainConfigWord, &mainWord);
  WritePref(key, u"MeterConfigWord", fMeterConfigWord, &meterWord);
}

// ---- the updater ----

uint32_t ZarnUpdaterAudioDevice::InputIndexOf(uint32_t channel, uint8_t* flag) {
  if (flag) *flag = channel < fInputChannels ? 1 : 0;
  return channel;
}

uint32_t ZarnUpdaterAudioDevice::OutputIndexOf(uint32_t channel, uint8_t* flag) {
  if (flag) *flag = channel < fOutputChannels ? 1 : 0;
  return channel;
}
