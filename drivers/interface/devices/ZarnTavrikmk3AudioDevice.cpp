#include "drivers/interface/devices/ZarnTavrikmk3AudioDevice.h"

#include <cstdio>

#include "drivers/interface/transports/TimecodeEngine.h"

namespace {


void Write(const char* text, char16_t* buffer, uint32_t count) {
  if (!buffer || count == 0) return;
  uint32_t i = 0;
  for (; text[i] && i + 1 < count; ++i) buffer[i] = static_cast<char16_t>(text[i]);
  buffer[i] = 0;
}

constexpr uint8_t kX1 = 1, kX2 = 2, kX4 = 4;
// Rows of the output-pair choices; row 0 is offered at x4 only on the
// hybrid and Thunderbolt units (the device adds that).
constexpr ZarnMk3AudioDevice::PairRow kRows[] = {
    {kX1 | kX2, 0, 0, "Main Outs 1-2"}, {kX1 | kX2 | kX4, 0, 0, "Analog 1-2"}, {kX1 | kX2 | kX4, 0, 0, "Analog 3-4"},
    {kX1 | kX2 | kX4, 0, 0, "Analog 5-6"},  {kX1 | kX2 | kX4, 0, 0, "Analog 7-8"}, {kX1 | kX2, 0, 0, "S/PDIF 1-2"},
    {kX1, 0, 0, "Phones 1-2"},              {kX1 | kX2, 1, 1, nullptr},           {kX1 | kX2, 1, 2, nullptr},
    {kX1, 1, 3, nullptr},                   {kX1, 1, 4, nullptr},                 {kX1 | kX2, 2, 1, nullptr},
    {kX1 | kX2, 2, 2, nullptr},             {kX1, 2, 3, nullptr},                 {kX1, 2, 4, nullptr},
};
constexpr ZarnMk3AudioDevice::PairRow kHybridMain = {kX1 | kX2 | kX4, 0, 0, "Main Outs 1-2"};

}  // namespace

const char16_t* ZarnTavrikmk3AudioDevice::DeviceName() {
  if (fModelCode == kHybridModelCode) return u"Tavrikmk3 Hybrid";
  if (fModelCode == kTavrikxModelCode) return u"Tavrikx";
  return u"Tavrikmk3";
}

bool ZarnTavrikmk3AudioDevice::GetOptionChoiceName(StatusBlock* status, uint32_t, uint32_t, char16_t*, uint32_t) {
  Refuse(status, 1);
  return false;
}

uint32_t ZarnTavrikmk3AudioDevice::GetOption(StatusBlock* status, uint32_t) {
  Refuse(status, 2);
  return 0;
}

void ZarnTavrikmk3AudioDevice::SetOption(StatusBlock* status, uint32_t, uint32_t) { Refuse(status, 3); }

void ZarnTavrikmk3AudioDevice::BuildSegments(bool input, uint32_t m, Segments& out) {
  if (input) {
    out.Add(kNameMicInstrument, 8, 2, 2);
    out.Add(kNameAnalog, 0, 8, 8);
    if (m == 4) {
      out.Add(kNameUnused, 11, 2, 2);
      out.Add(kNameReturn, 6, 2, 2);
      return;
    }
    if (m == 1)
      out.Add(kNameReverb, 11, 2, 2);
    else
      out.Add(kNameUnused, 11, 2, 2);
    out.Add(kNameReturn, 6, 2, 2);
    out.Add(kNameSpdif, 2, 2, 2);
    out.Add(kNameUnused, 12, 2, 2);
    AddBankSegment(out, true, false, m);
    AddBankSegment(out, true, true, m);
    return;
  }
  if (m == 4) {
    out.Add(kNameAnalog, 0, 8, 8);
    if (IsHybrid()) out.Add(kNameMainOut, 5, 2, 2);
    return;
  }
  if (m == 1) out.Add(kNamePhones, 7, 2, 2, true);
  out.Add(kNameAnalog, 0, 8, 8);
  out.Add(kNameMainOut, 5, 2, 2);
  out.Add(kNameSpdif, 2, 2, 2);
  AddBankSegment(out, false, false, m);
  AddBankSegment(out, false, true, m);
}

uint32_t ZarnTavrikmk3AudioDevice::CountFor(bool input, uint32_t m) {
  const uint32_t banks = BankChannels(input, false, m) + BankChannels(input, true, m);
  if (input) return m == 4 ? 14 : 18 + banks;
  if (m == 4) return IsHybrid() ? 10 : 8;
  return (m == 1 ? 14 : 12) + banks;
}

uint32_t ZarnTavrikmk3AudioDevice::SlotsFor(bool input, uint32_t m, uint32_t count) {
  const bool usb = OnUsb();
  if (input) return (count + (usb ? 4 : 2) + 3) & ~3u;
  uint32_t slots = count + 4 + (m > 1 ? 2 : 0);
  if (!usb) slots -= 2;
  return (slots + 3) & ~3u;
}

uint32_t ZarnTavrikmk3AudioDevice::ExtraFor(bool input, uint32_t m) {
  const uint32_t base = OnUsb() ? 12 : 6;
  return input ? base : base + (m > 1 ? 6 : 0);
}

const uint8_t* ZarnTavrikmk3AudioDevice::ClockHead(uint32_t* length) {
  static constexpr uint8_t kHead[4] = {0, 4, 6, 7};
  *length = 4;
  return kHead;
}

const ZarnMk3AudioDevice::PairRow* ZarnTavrikmk3AudioDevice::PairRows(uint32_t* count) {
  static ZarnMk3AudioDevice::PairRow hybrid[sizeof kRows / sizeof kRows[0]];
  *count = sizeof kRows / sizeof kRows[0];
  if (!IsHybrid()) return kRows;
  // The hybrid units also offer their main outputs at the quadrupled rate.
  for (uint32_t i = 0; i < *count; ++i) hybrid[i] = kRows[i];
  hybrid[0] = kHybridMain;
  return hybrid;
}

bool ZarnTavrikmk3AudioDevice::OffersMixes() { return IsHybrid() && Multiplier() == 1; }

void ZarnTavrikmk3AudioDevice::SelectTimecodeSource(uint32_t number) {
  TimecodeEngine* engine = Timecode();
  if (!engine) return;
  if (number == kNoSelection) engine->SetReaderSource(0, 2);
  else if (number == 0) engine->SetReaderSource(0, 0);
  else engine->SetReaderSource(number + 1, 1);
}

void ZarnTavrikmk3AudioDevice::SelectTimecodeDestination(uint32_t number) {
  TimecodeEngine* engine = Timecode();
  if (!engine) return;
  if (number == kNoSelection) engine->SetWriterDestination(0, 2);
  else if (number == 0) engine->SetWriterDestination(0, 0);
  else engine->SetWriterDestination(number + (OnUsb() ? 5 : 3), 1);
}

void ZarnTavrikmk3AudioDevice::TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  if (source >= 9) return;
  Write("Tavrikmk2Test", buffer, count);
  char text[16];
  if (source == 0)
    std::snprintf(text, sizeof text, "SMPTE");
  else
    std::snprintf(text, sizeof text, "%s %u", "Analog", source);
  Write(text, buffer, count);
}

void ZarnTavrikmk3AudioDevice::TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer,
                                                      uint32_t count) {
  if (destination >= 9) return;
  if (result) *result = destination == 0 ? 0 : 1;
  char text[16];
  if (destination == 0)
    std::snprintf(text, sizeof text, "SMPTE");
  else
    std::snprintf(text, sizeof text, "%s %u", "Analog", destination);
  Write(text, buffer, count);
}
