#include "drivers/interface/devices/ZarnPlenn16AudioDevice.h"

#include <cstdio>

#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

void Write(const char* text, char16_t* buffer, uint32_t count) {
  if (!buffer || count == 0) return;
  uint32_t i = 0;
  for (; text[i] && i + 1 < count; ++i) buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  buffer[i] = 0;
}

constexpr uint32_t kNameToslink = 10;
constexpr uint32_t kNameAdatOptical = 4;
constexpr uint32_t kNameGuitar = 117;
constexpr uint32_t kNameMic = 119;

// Bank kinds of the Plenn16's own inputs.
constexpr uint32_t kBankGuitar = 14;
constexpr uint32_t kBankMic = 15;

constexpr uint8_t kX1 = 1, kX2 = 2, kX4 = 4;

// One output pair: availability, optical pair (0xFF: none), its values for
// generic items 0, 1 and 2, and its text.
struct OutputPairRow {
  uint8_t multipliers;
  uint8_t opticalPair;
  uint32_t values[3];
  const char* text;
};
constexpr uint8_t kNotOptical = 0xFF;
constexpr OutputPairRow kOutputPairs[] = {
    {kX1 | kX2 | kX4, kNotOptical, {0, 0, 0}, "Main Out 1-2"},
    {kX1 | kX2 | kX4, kNotOptical, {16, 256, 1}, "Phones 1-2"},
    {kX1 | kX2 | kX4, kNotOptical, {32, 512, 2}, "Analog 1-2"},
    {kX1 | kX2, 0, {48, 768, 3}, nullptr},
    {kX1 | kX2, 1, {64, 1024, 4}, nullptr},
    {kX1, 2, {80, 1280, 5}, nullptr},
    {kX1, 3, {96, 1536, 6}, nullptr},
};
constexpr uint32_t kOutputPairCount = sizeof kOutputPairs / sizeof kOutputPairs[0];

// The mk3 machinery's pair rows are not used by this device's names; the
// table only tells it how many rows there are.
constexpr ZarnMk3AudioDevice::PairRow kPairRows[kOutputPairCount] = {};

}  // namespace

bool ZarnPlenn16AudioDevice::GetOptionChoiceName(StatusBlock* status, uint32_t, uint32_t, char16_t*, uint32_t) {
  Refuse(status, 1);
  return false;
}

uint32_t ZarnPlenn16AudioDevice::GetOption(StatusBlock* status, uint32_t) {
  Refuse(status, 2);
  return 0;
}

void ZarnPlenn16AudioDevice::SetOption(StatusBlock* status, uint32_t, uint32_t) { Refuse(status, 3); }

uint32_t ZarnPlenn16AudioDevice::GetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction) {
  if (bank != 1) return 0;
  return ZarnMk3AudioDevice::GetBankMode(status, bank, direction);
}

void ZarnPlenn16AudioDevice::SetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction, uint32_t mode) {
  if (bank == 1 && mode <= 2) {
    ZarnMk3AudioDevice::SetBankMode(status, bank, direction, mode);
    return;
  }
  // The word goes to the unit again unchanged.
  uint32_t word = 0;
  GetConfigItem(13, &word);
  SetConfigItem(13, word);
}

uint32_t ZarnPlenn16AudioDevice::BankAChannels(bool input, uint32_t m) {
  if (m == 4) return 0;
  switch (BankOf(input, false)) {
    case kBankADAT:
      return m == 1 ? 8 : 4;
    case kBankTOSLINK:
      return 2;
    default:
      return 0;
  }
}

void ZarnPlenn16AudioDevice::BuildSegments(bool input, uint32_t m, Segments& out) {
  const uint32_t g = m == 1 ? 8 : 4;
  const Bank bank = BankOf(input, false);
  if (input) {
    out.Add(kNameMic, kBankMic, 2, 2);
    out.Add(kNameGuitar, kBankGuitar, 2, 2);
    out.Add(kNameAnalog, 0, 4, 4);
    out.Add(kNameReturn, 6, 2, 2);
    out.Add(kNameUnused, 12, 2, 2);
    if (m == 4) return;
    out.Add(m == 1 ? kNameReverb : kNameUnused, 11, 2, 2);
  } else {
    out.Add(kNameMainOut, 5, 2, 2);
    out.Add(kNamePhones, 7, 2, 2, true);
    out.Add(kNameAnalog, 0, 2, 2);
    if (m == 4) return;
  }
  if (bank == kBankTOSLINK) out.Add(kNameToslink, 3, 2, 2);
  if (bank == kBankADAT) out.Add(kNameAdatOptical, 1, g, g);
}

uint32_t ZarnPlenn16AudioDevice::CountFor(bool input, uint32_t m) {
  if (input) return m == 4 ? 12 : 14 + BankAChannels(true, m);
  return 6 + BankAChannels(false, m);
}

uint32_t ZarnPlenn16AudioDevice::SlotsFor(bool, uint32_t, uint32_t count) {
  return (count + (OnUsb() ? 4 : 2) + 3) & ~3u;
}

const uint8_t* ZarnPlenn16AudioDevice::ClockHead(uint32_t* length) {
  static constexpr uint8_t kHead[2] = {0, 6};
  *length = 2;
  return kHead;
}

uint32_t ZarnPlenn16AudioDevice::ClockSourceCount() {
  if (Multiplier() == 4 || BankOf(true, false) == kBankOff) return 2;
  return 3;
}

uint8_t ZarnPlenn16AudioDevice::ClockSourceAt(uint32_t index) {
  if (index >= ClockSourceCount()) return 0;
  switch (index) {
    case 1:
      return 6;
    case 2:
      return BankOf(true, false) != kBankOff ? 1 : 0;
    default:
      return 0;
  }
}

void ZarnPlenn16AudioDevice::ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  switch (source) {
    case 0:
      return Write("Internal", buffer, count);
    case 1:
      return Write(BankOf(true, false) == kBankTOSLINK ? "TOSLINK" : "ADAT Optical", buffer, count);
    case 6:
      return Write("SMPTE", buffer, count);
    default:
      return Write("outofrange", buffer, count);
  }
}

const ZarnMk3AudioDevice::PairRow* ZarnPlenn16AudioDevice::PairRows(uint32_t* count) {
  *count = kOutputPairCount;
  return kPairRows;
}

void ZarnPlenn16AudioDevice::SelectTimecodeSource(uint32_t number) {
  TimecodeEngine* engine = Timecode();
  if (!engine) return;
  if (number == kNoSelection) engine->SetReaderSource(0, 2);
  else engine->SetReaderSource(number + 4, 1);
}

void ZarnPlenn16AudioDevice::SelectTimecodeDestination(uint32_t number) {
  TimecodeEngine* engine = Timecode();
  if (!engine) return;
  if (number == kNoSelection) engine->SetWriterDestination(0, 2);
  else engine->SetWriterDestination(number + (OnUsb() ? 8 : 6), 1);
}

void ZarnPlenn16AudioDevice::TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  if (source >= 2) return;
  char text[16];
  std::snprintf(text, sizeof text, "%s %u", "Analog", source + 1);
  Write(text, buffer, count);
}

void ZarnPlenn16AudioDevice::TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer,
                                                     uint32_t count) {
  if (result) *result = 1;
  if (destination >= 2) return;
  char text[16];
  std::snprintf(text, sizeof text, "%s %u", "Analog", destination + 1);
  Write(text, buffer, count);
}

uint32_t ZarnPlenn16AudioDevice::GetGenericItemName(uint32_t item, uint32_t index, char16_t* buffer, uint32_t count,
                                                    uint32_t* result) {
  if (item > 2) return kItemInvalid;
  char text[40];
  if (index >= kOutputPairCount) {
    // Item 1 also offers the eight mixes after the last pair.
    if (item != 1 || index > 14) return kItemInvalid;
    std::snprintf(text, sizeof text, "Mix %u", index - 6);
    Write(text, buffer, count);
    if (result) *result = 4096 + 256 * (index - 7);
    return kItemNamed;
  }
  const OutputPairRow& row = kOutputPairs[index];
  const uint32_t m = Multiplier();
  const uint8_t bit = m == 1 ? kX1 : m == 2 ? kX2 : kX4;
  if (!(row.multipliers & bit)) return kItemNotAvailable;
  if (row.opticalPair == kNotOptical) {
    Write(row.text, buffer, count);
  } else {
    const Bank mode = BankOf(false, false);
    if (mode == kBankOff || (mode == kBankTOSLINK && row.opticalPair != 0)) return kItemNotAvailable;
    std::snprintf(text, sizeof text, "%s %u-%u", mode == kBankTOSLINK ? "TOSLINK" : "ADAT Optical",
                  2u * row.opticalPair + 1, 2u * row.opticalPair + 2);
    Write(text, buffer, count);
  }
  if (result) *result = row.values[item];
  return kItemNamed;
}
