#include "drivers/interface/devices/ZarnVuvuzara3AudioDevice.h"

namespace {

constexpr uint8_t kX1 = 1, kX2 = 2, kX4 = 4, kAll = 7;

void Write(const char* text, char16_t* buffer, uint32_t count) {
  if (!buffer || count == 0) return;
  uint32_t i = 0;
  for (; text[i] && i + 1 < count; ++i) buffer[i] = static_cast<char16_t>(text[i]);
  buffer[i] = 0;
}

constexpr ZarnMk3AudioDevice::PairRow kVuvuzaraRows[] = {
    {kAll, 0, 0, "Main Out 1-2"}, {kAll, 0, 0, "Analog 1-2"},     {kAll, 0, 0, "Analog 3-4"},
    {kAll, 0, 0, "Analog 5-6"},   {kAll, 0, 0, "Analog 7-8"},     {kX1 | kX2, 0, 0, "AES/EBU"},
    {kX1 | kX2, 0, 0, "S/PDIF"},  {kX1, 0, 0, "Phones"},          {kX1 | kX2, 1, 1, nullptr},
    {kX1 | kX2, 1, 2, nullptr},   {kX1, 1, 3, nullptr},           {kX1, 1, 4, nullptr},
    {kX1 | kX2, 2, 1, nullptr},   {kX1 | kX2, 2, 2, nullptr},     {kX1, 2, 3, nullptr},
    {kX1, 2, 4, nullptr},
};

constexpr ZarnMk3AudioDevice::PairRow kVavarazoRows[] = {
    {kAll, 0, 0, "Analog 1-2"}, {kAll, 0, 0, "Analog 3-4"},    {kAll, 0, 0, "Analog 5-6"},
    {kAll, 0, 0, "Analog 7-8"}, {kX1 | kX2, 0, 0, "AES/EBU"},   {kX1 | kX2, 0, 0, "S/PDIF"},
    {kAll, 0, 0, "Phones"},     {kX1 | kX2, 1, 1, nullptr},     {kX1 | kX2, 1, 2, nullptr},
    {kX1, 1, 3, nullptr},       {kX1, 1, 4, nullptr},           {kX1 | kX2, 2, 1, nullptr},
    {kX1 | kX2, 2, 2, nullptr}, {kX1, 2, 3, nullptr},           {kX1, 2, 4, nullptr},
};

struct SrcMode {
  const char* name;
  uint32_t value;
};
constexpr SrcMode kSrcModes[] = {{"None", 0},           {"AES/EBU In", 1},       {"AES Out Slave to AES In", 2},
                                 {"AES/EBU Out 44.1", 3}, {"AES/EBU Out 48", 4}, {"AES/EBU Out 88.2", 5},
                                 {"AES/EBU Out 96", 6}};

// The Vuvuzara3 and Vavarazo3 inputs.
void AesInputs(ZarnMk3AudioDevice::Segments& out, uint32_t m) {
  out.Add(ZarnMk3AudioDevice::kNameReturn, 6, 2, 2);
  out.Add(ZarnMk3AudioDevice::kNameAnalog, 0, 8, 8);
  if (m == 4) return;
  out.Add(ZarnMk3AudioDevice::kNameAes, 4, 2, 2);
  out.Add(ZarnMk3AudioDevice::kNameSpdif, 2, 2, 2);
  if (m == 1) {
    out.Add(ZarnMk3AudioDevice::kNameUnused, 12, 2, 2);
    out.Add(ZarnMk3AudioDevice::kNameReverb, 11, 2, 2);
  }
}

}  // namespace

// ---- the Vuvuzara3 ----

void ZarnVuvuzara3AudioDevice::BuildSegments(bool input, uint32_t m, Segments& out) {
  if (input) {
    AesInputs(out, m);
  } else {
    out.Add(kNameMainOut, 5, 2, 2);
    out.Add(kNameAnalog, 0, 8, 8);
    if (m == 4) return;
    out.Add(kNameAes, 4, 2, 2, true);
    out.Add(kNameSpdif, 2, 2, 2);
    if (m == 1) {
      out.Add(kNamePhones, 7, 2, 2, true);
      out.Add(kNameUnused, 7, 2, 2, true);
    }
  }
  if (m == 4) return;
  AddBankSegment(out, input, false, m);
  AddBankSegment(out, input, true, m);
}

uint32_t ZarnVuvuzara3AudioDevice::CountFor(bool input, uint32_t m) {
  if (m == 4) return 10;
  const uint32_t banks = BankChannels(input, false, m) + BankChannels(input, true, m);
  if (m == 2) return 14 + banks;
  // Over USB with both output banks off the unused pair behind the phones
  // is not carried.
  if (!input && OnUsb() && banks == 0) return 16;
  return 18 + banks;
}

uint32_t ZarnVuvuzara3AudioDevice::SlotsFor(bool, uint32_t, uint32_t count) {
  return (count + (OnUsb() ? 4 : 2) + 3) & ~3u;
}

const uint8_t* ZarnVuvuzara3AudioDevice::ClockHead(uint32_t* length) {
  static constexpr uint8_t kHead[5] = {0, 4, 6, 7, 8};
  *length = 5;
  return kHead;
}

const ZarnMk3AudioDevice::PairRow* ZarnVuvuzara3AudioDevice::PairRows(uint32_t* count) {
  *count = sizeof kVuvuzaraRows / sizeof kVuvuzaraRows[0];
  return kVuvuzaraRows;
}

uint32_t ZarnVuvuzara3AudioDevice::GetGenericItem(uint32_t item) {
  if (item != 3) return ZarnMk3AudioDevice::GetGenericItem(item);
  GetConfigItem(1, &fMeterConfigWord);
  return fMeterConfigWord & 7;
}

uint32_t ZarnVuvuzara3AudioDevice::SetGenericItem(uint32_t item, uint32_t value) {
  if (item != 3) return ZarnMk3AudioDevice::SetGenericItem(item, value);
  fMeterConfigWord = (fMeterConfigWord & ~7u) | (value & 7);
  SetConfigItem(1, fMeterConfigWord);
  return 1;
}

uint32_t ZarnVuvuzara3AudioDevice::GetGenericItemName(uint32_t item, uint32_t index, char16_t* buffer, uint32_t count,
                                                     uint32_t* result) {
  if (item != 3) return ZarnMk3AudioDevice::GetGenericItemName(item, index, buffer, count, result);
  // The programmable meters' choices, by multiplier and bank.
  const uint32_t m = Multiplier();
  const bool inA = BankOf(true, false) != kBankOff, inB = BankOf(true, true) != kBankOff;
  const bool outA = BankOf(false, false) != kBankOff, outB = BankOf(false, true) != kBankOff;
  const char* name = nullptr;
  switch (index) {
    case 0:
      name = "Analog Out";
      break;
    case 1:
      if (m == 1 && inA) name = "Optical A In";
      if (m == 2 && (inA || inB)) name = "Optical In";
      break;
    case 2:
      if (m == 1 && outA) name = "Optical A Out";
      if (m == 2 && (outA || outB)) name = "Optical Out";
      break;
    case 3:
      if (m == 1 && inB) name = "Optical B In";
      break;
    case 4:
      if (m == 1 && outB) name = "Optical B Out";
      break;
    case 5:
      if (m != 4) name = "AES/EBU - S/PDIF";
      break;
    default:
      return kItemInvalid;
  }
  if (!name) return kItemNotAvailable;
  Write(name, buffer, count);
  if (result) *result = index;
  return kItemNamed;
}

uint32_t ZarnVuvuzara3AudioDevice::GetSRCMode(StatusBlock*, uint32_t raw) {
  uint32_t value = 0;
  GetConfigItem(14, &value);
  if (raw) return value;
  if (Multiplier() == 4) return 0;
  for (uint32_t i = 0; i < sizeof kSrcModes / sizeof kSrcModes[0]; ++i)
    if (kSrcModes[i].value == value) return i;
  return 0;
}

uint32_t ZarnVuvuzara3AudioDevice::GetSRCModeName(StatusBlock*, char16_t* buffer, uint32_t count, uint32_t index) {
  if (Multiplier() == 4 || index >= sizeof kSrcModes / sizeof kSrcModes[0]) return 0;
  Write(kSrcModes[index].name, buffer, count);
  return 1;
}

void ZarnVuvuzara3AudioDevice::SetSRCMode(StatusBlock*, uint32_t value, uint32_t) { SetConfigItem(14, value); }


// ---- the Vavarazo3 ----

void ZarnVavarazo3AudioDevice::BuildSegments(bool input, uint32_t m, Segments& out) {
  if (input) {
    AesInputs(out, m);
  } else {
    out.Add(kNamePhones, 7, 2, 2, true);
    out.Add(kNameAnalog, 0, 8, 8);
    if (m == 4) return;
    out.Add(kNameAes, 4, 2, 2, true);
    out.Add(kNameSpdif, 2, 2, 2);
  }
  if (m == 4) return;
  AddBankSegment(out, input, false, m);
  AddBankSegment(out, input, true, m);
}

uint32_t ZarnVavarazo3AudioDevice::CountFor(bool input, uint32_t m) {
  if (m == 4) return 10;
  const uint32_t banks = BankChannels(input, false, m) + BankChannels(input, true, m);
  if (input) return (m == 1 ? 18 : 14) + banks;
  return 14 + banks;
}

const uint8_t* ZarnVavarazo3AudioDevice::ClockHead(uint32_t* length) {
  static constexpr uint8_t kHead[5] = {0, 4, 6, 7, 8};
  *length = 5;
  return kHead;
}

const ZarnMk3AudioDevice::PairRow* ZarnVavarazo3AudioDevice::PairRows(uint32_t* count) {
  *count = sizeof kVavarazoRows / sizeof kVavarazoRows[0];
  return kVavarazoRows;
}

