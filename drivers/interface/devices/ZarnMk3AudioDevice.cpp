#include "drivers/interface/devices/ZarnMk3AudioDevice.h"

#include <cstdio>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

constexpr uint32_t kEventHardware = 256;
constexpr uint32_t kEventLayout = 512;
constexpr uint32_t kOpticalToslinkDriver = 3;

void Write(const char* text, char16_t* buffer, uint32_t count) {
  if (!buffer || count == 0) return;
  uint32_t i = 0;
  for (; text[i] && i + 1 < count; ++i) buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  buffer[i] = 0;
}

// The bits of a bank in the main configuration word: on, TOSLINK.
void BankBits(bool input, bool second, uint32_t* on, uint32_t* toslink) {
  if (input) {
    *on = second ? 1u << 1 : 1u << 0;
    *toslink = second ? 1u << 20 : 1u << 16;
  } else {
    *on = second ? 1u << 9 : 1u << 8;
    *toslink = second ? 1u << 22 : 1u << 18;
  }
}

}  // namespace

ZarnMk3AudioDevice::ZarnMk3AudioDevice(DriverHoster* owner, uint64_t uniqueId, uint32_t modelCode)
    : FWAudioDevice(owner, uniqueId), fModelCode(modelCode) {
  fInputExtra = fOutputExtra = 6;
  CreateMixer();
}

ZarnMk3AudioDevice::~ZarnMk3AudioDevice() = default;

void ZarnMk3AudioDevice::Post(uint32_t code) {
  if (Owner()) Owner()->PostDeviceEvent(GetDeviceId(), code);
}

void ZarnMk3AudioDevice::Refuse(StatusBlock* status, long line) {
  DriverHoster::SetDriverError(status, kErrorBadParameter, SourceName(), line);
}

uint32_t ZarnMk3AudioDevice::Multiplier() {
  const uint32_t m = RateMultiplier();
  return m == 2 || m == 4 ? m : 1;
}

bool ZarnMk3AudioDevice::OnUsb() { return fDriver && fDriver->IsUSB(); }

ZarnMk3AudioDevice::Bank ZarnMk3AudioDevice::BankOf(bool input, bool second) {
  uint32_t word = 0;
  GetConfigItem(13, &word);
  uint32_t on, toslink;
  BankBits(input, second, &on, &toslink);
  if (!(word & on)) return kBankOff;
  return (word & toslink) ? kBankTOSLINK : kBankADAT;
}

uint32_t ZarnMk3AudioDevice::BankChannels(bool input, bool second, uint32_t multiplier) {
  if (multiplier == 4) return 0;
  switch (BankOf(input, second)) {
    case kBankADAT:
      return multiplier == 1 ? 8 : 4;
    case kBankTOSLINK:
      return ToslinkWidth();
    default:
      return 0;
  }
}

void ZarnMk3AudioDevice::AddBankSegment(Segments& out, bool input, bool second, uint32_t multiplier) {
  if (multiplier == 4) return;
  switch (BankOf(input, second)) {
    case kBankADAT: {
      const uint32_t g = multiplier == 1 ? 8 : 4;
      out.Add(second ? kNameAdatB : kNameAdatA, 1, g, g);
      break;
    }
    case kBankTOSLINK:
      out.Add(second ? kNameToslinkB : kNameToslinkA, 3, 2, 2);
      // The FireWire-only units keep the rest of the bank's four places.
      if (ToslinkWidth() == 4) out.Add(kNameUnused, 3, 2, 2);
      break;
    default:
      break;
  }
}

ZarnMk3AudioDevice::ChannelDescription ZarnMk3AudioDevice::Describe(uint32_t code, bool input) {
  const uint32_t count = input ? fInputChannels : fOutputChannels;
  if (code >= count) return {0, kNameInternal, 0, 0};
  Segments segments;
  BuildSegments(input, Multiplier(), segments);
  uint32_t rest = code;
  for (uint32_t s = 0; s < segments.size; ++s) {
    const Segment& seg = segments.items[s];
    if (rest < seg.length) return {seg.group, seg.nameCode, seg.bankKind, seg.flat ? 0 : rest};
    rest -= seg.length;
  }
  return {0, kNameInternal, 0, 0};
}

uint32_t ZarnMk3AudioDevice::InputIndexOf(uint32_t channel, uint8_t* flag) {
  if (flag) *flag = channel < fInputChannels ? 1 : 0;
  return channel;
}

uint32_t ZarnMk3AudioDevice::OutputIndexOf(uint32_t channel, uint8_t* flag) {
  if (flag) *flag = channel < fOutputChannels ? 1 : 0;
  return channel;
}

void ZarnMk3AudioDevice::InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  LookupName(Describe(channel, true).nameCode, buffer, count);
}

void ZarnMk3AudioDevice::OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  LookupName(Describe(channel, false).nameCode, buffer, count);
}

void ZarnMk3AudioDevice::GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) {
  const ChannelDescription d = Describe(channel, input);
  if (bank) *bank = d.bankKind;
  if (index) *index = d.position;
}

void ZarnMk3AudioDevice::UpdateInputChannelCount() {
  if (!fReady || !fDriver) {
    fInputChannels = fInputSlots = 0;
    return;
  }
  const uint32_t m = Multiplier();
  fInputChannels = CountFor(true, m);
  fInputSlots = SlotsFor(true, m, fInputChannels);
  fInputExtra = ExtraFor(true, m);
}

void ZarnMk3AudioDevice::UpdateOutputChannelCount() {
  if (!fReady || !fDriver) {
    fOutputChannels = fOutputSlots = 0;
    return;
  }
  const uint32_t m = Multiplier();
  fOutputChannels = CountFor(false, m);
  fOutputSlots = SlotsFor(false, m, fOutputChannels);
  fOutputExtra = ExtraFor(false, m);
}

void ZarnMk3AudioDevice::OnDriverAttached() {
  UpdateInputChannelCount();
  UpdateOutputChannelCount();
}

// ---- optical modes (the driver model's TOSLINK is 3) ----

uint32_t ZarnMk3AudioDevice::GetOpticalInputMode() {
  const uint32_t mode = FWAudioDevice::GetOpticalInputMode();
  return mode == kOpticalToslinkDriver ? 2 : mode;
}

uint32_t ZarnMk3AudioDevice::GetOpticalOutputMode() {
  const uint32_t mode = FWAudioDevice::GetOpticalOutputMode();
  return mode == kOpticalToslinkDriver ? 2 : mode;
}

void ZarnMk3AudioDevice::SetOpticalInputMode(uint32_t mode) {
  FWAudioDevice::SetOpticalInputMode(mode == 2 ? kOpticalToslinkDriver : mode);
}

void ZarnMk3AudioDevice::SetOpticalOutputMode(uint32_t mode) {
  FWAudioDevice::SetOpticalOutputMode(mode == 2 ? kOpticalToslinkDriver : mode);
}

// ---- banks ----

uint32_t ZarnMk3AudioDevice::GetBankMode(StatusBlock*, uint32_t bank, uint8_t direction) {
  if (bank != 1 && bank != 2) return 0;
  return BankOf(direction == 0, bank == 2);
}

void ZarnMk3AudioDevice::SetBankMode(StatusBlock*, uint32_t bank, uint8_t direction, uint32_t mode) {
  if ((bank != 1 && bank != 2) || mode > 2) return;
  uint32_t word = 0;
  GetConfigItem(13, &word);
  uint32_t on, toslink;
  BankBits(direction == 0, bank == 2, &on, &toslink);
  if (mode == kBankOff) word &= ~on;
  if (mode == kBankADAT) word = (word | on) & ~toslink;
  if (mode == kBankTOSLINK) word |= on | toslink;
  SetConfigItem(13, word);
}

uint32_t ZarnMk3AudioDevice::GetBankModeName(StatusBlock*, uint32_t, uint8_t, char16_t* buffer, uint32_t count,
                                             uint32_t mode) {
  static const char* const kNames[3] = {"Disabled", "ADAT Optical", "TOSLINK"};
  if (mode > 2) {
    Write("No supported", buffer, count);
    return 0;
  }
  Write(kNames[mode], buffer, count);
  return 1;
}

// ---- word clock output ----

uint32_t ZarnMk3AudioDevice::GetWordOut(StatusBlock*) { return ConfigItemOr(16, 0); }

uint32_t ZarnMk3AudioDevice::GetWordOutName(StatusBlock*, char16_t* buffer, uint32_t count, uint32_t index) {
  if (index > 1) return 0;
  Write(index == 0 ? "Force 44.1/48 kHz" : "System Clock", buffer, count);
  return 1;
}

void ZarnMk3AudioDevice::SetWordOut(StatusBlock* status, uint32_t value) {
  SetConfigItem(16, value);
  StatusBlock scratch = {};
  FWAudioDevice::ApplyClock(status ? status : &scratch);
}

// ---- output-pair choices ----

uint32_t ZarnMk3AudioDevice::GetGenericItem(uint32_t item) {
  static constexpr uint32_t kItems[3] = {21, 22, 5};
  uint32_t value = 0;
  if (item < 3) GetConfigItem(kItems[item], &value);
  return value;
}

uint32_t ZarnMk3AudioDevice::SetGenericItem(uint32_t item, uint32_t value) {
  static constexpr uint32_t kItems[3] = {21, 22, 5};
  if (item < 3) SetConfigItem(kItems[item], value);
  return 1;
}

uint32_t ZarnMk3AudioDevice::GetGenericItemName(uint32_t item, uint32_t index, char16_t* buffer, uint32_t count,
                                                uint32_t* result) {
  if (item > 2) return kItemInvalid;
  uint32_t rows = 0;
  const PairRow* table = PairRows(&rows);
  const uint32_t m = Multiplier();
  const uint8_t bit = m == 1 ? 1 : m == 2 ? 2 : 4;
  char text[40];
  if (index >= rows) {
    // Item 1 also offers the eight mixes after the last pair.
    const uint32_t mix = index - rows;
    if (item != 1 || mix >= 8 || !OffersMixes()) return kItemInvalid;
    std::snprintf(text, sizeof text, "Mix %u", mix + 1);
    Write(text, buffer, count);
    if (result) *result = (mix | 0x10) << 8;
    return kItemNamed;
  }
  const PairRow& row = table[index];
  if (!(row.multipliers & bit)) return kItemNotAvailable;
  if (row.bank == 0) {
    std::snprintf(text, sizeof text, "%s", row.name);
  } else {
    const bool second = row.bank == 2;
    const Bank mode = BankOf(false, second);
    if (mode == kBankOff || (mode == kBankTOSLINK && row.bankPair != 1)) return kItemNotAvailable;
    char prefix[24];
    std::snprintf(prefix, sizeof prefix, "%s%c", mode == kBankADAT ? "ADAT Optical " : "TOSLINK ", second ? 'B' : 'A');
    std::snprintf(text, sizeof text, "%s %d-%d", prefix, 2 * row.bankPair - 1, 2 * row.bankPair);
  }
  Write(text, buffer, count);
  if (result) *result = item == 2 ? index : item == 0 ? index << 4 : index << 8;
  return kItemNamed;
}

// ---- reports ----

void ZarnMk3AudioDevice::OnHardwareEvent(uint32_t) { Post(kEventHardware); }
void ZarnMk3AudioDevice::OnFrontPanelEvent(uint32_t) { Post(kEventHardware); }

void ZarnMk3AudioDevice::OnChannelLayoutChanged(uint32_t) {
  RefreshChannelLayout();
  Post(kEventLayout);
}

// ---- clock sources ----

uint32_t ZarnMk3AudioDevice::ClockSourceCount() {
  uint32_t head = 0;
  ClockHead(&head);
  if (Multiplier() == 4) return ClockHeadAtX4();
  return head + (BankOf(true, false) != kBankOff ? 1 : 0) + (BankOf(true, true) != kBankOff ? 1 : 0);
}

uint8_t ZarnMk3AudioDevice::ClockSourceAt(uint32_t index) {
  uint32_t head = 0;
  const uint8_t* list = ClockHead(&head);
  if (index >= ClockSourceCount()) return 0;
  if (index < head) return list[index];
  // The bank sources follow: A, then B (B first when only B is on).
  const bool a = BankOf(true, false) != kBankOff;
  if (index == head) return a ? 1 : 2;
  return 2;
}

void ZarnMk3AudioDevice::ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) {
  switch (source) {
    case 0:
      return Write("Internal", buffer, count);
    case 4:
      return Write("Word Clock", buffer, count);
    case 6:
      return Write("SMPTE", buffer, count);
    case 7:
      return Write("S/PDIF", buffer, count);
    case 8:
      return Write("AES/EBU", buffer, count);
    case 1:
      return Write(BankOf(true, false) == kBankTOSLINK ? "TOSLINK A" : "ADAT Optical A", buffer, count);
    case 2:
      return Write(BankOf(true, true) == kBankTOSLINK ? "TOSLINK B" : "ADAT Optical B", buffer, count);
    default:
      return Write("outofrange", buffer, count);
  }
}

// ---- meter hold options ----

bool ZarnMk3AudioDevice::HoldOptionName(uint32_t option, char16_t* buffer, uint32_t count) {
  if (option > 1) return false;
  return LookupName(option == 0 ? 30 : 31, buffer, count);
}

bool ZarnMk3AudioDevice::HoldOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice,
                                              char16_t* buffer, uint32_t count) {
  if (option > 1) {
    Refuse(status, 11);
    return false;
  }
  if (choice >= 8) return false;
  return LookupName(43 + choice, buffer, count);
}

uint32_t ZarnMk3AudioDevice::HoldOption(StatusBlock* status, uint32_t option, bool reread) {
  if (option > 1) {
    Refuse(status, 12);
    return 0;
  }
  if (reread) GetConfigItem(1, &fMeterConfigWord);
  return option == 0 ? (fMeterConfigWord & 0x700) >> 8 : (fMeterConfigWord & 0x3800) >> 11;
}

void ZarnMk3AudioDevice::SetHoldOption(StatusBlock* status, uint32_t option, uint32_t choice) {
  if (option > 1) {
    Refuse(status, 13);
    return;
  }
  if (option == 0)
    fMeterConfigWord = (fMeterConfigWord & ~0x700u) | (choice & 7) << 8;
  else
    fMeterConfigWord = (fMeterConfigWord & ~0x3800u) | (choice & 7) << 11;
  SetConfigItem(1, fMeterConfigWord);
}

void ZarnMk3AudioDevice::AnalogListName(uint32_t index, char16_t* buffer, uint32_t count, bool placeholder) {
  if (index >= 8) return;
  if (placeholder) Write("Tavrikmk2Test", buffer, count);
  char text[16];
  std::snprintf(text, sizeof text, "%s %u", "Analog", index + 1);
  Write(text, buffer, count);
}

void ZarnMk3AudioDevice::SelectTimecodeSource(uint32_t number) {
  TimecodeEngine* engine = Timecode();
  if (!engine) return;
  if (number == kNoSelection) engine->SetReaderSource(0, 2);
  else engine->SetReaderSource(number + 2, 1);
}

void ZarnMk3AudioDevice::SelectTimecodeDestination(uint32_t number) {
  TimecodeEngine* engine = Timecode();
  if (!engine) return;
  if (number == kNoSelection) engine->SetWriterDestination(0, 2);
  else engine->SetWriterDestination(number + FirstTimecodeDestination(), 1);
}

void ZarnMk3AudioDevice::TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer,
                                                 uint32_t count) {
  if (destination >= 8) return;
  if (result) *result = 1;
  AnalogListName(destination, buffer, count, false);
}
