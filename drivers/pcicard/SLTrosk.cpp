#include "drivers/pcicard/SLTrosk.h"

#include <cstring>

#include "drivers/pcicard/SLStatus.h"
#include "platform/wdm/dbg.h"

namespace sl {

namespace {
constexpr const char* kSource = "..\\SLTrosk";
constexpr uint8_t kQuery[10] = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x00, 0x02, 0x20, 0x01, 0xF7};
constexpr uint8_t kState[17] = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x01, 0x01,
                                0x00, 0x00, 0x00, 0x7F, 0x7F, 0x00, 0x00, 0xF7};
enum : uint32_t { kAdat = 0, kTdif = 1, kAnalog = 2, kSpdif = 3 };
}  // namespace

SLTrosk::SLTrosk() { std::memcpy(fMessage.Message(), kState, sizeof kState); }

void SLTrosk::Attach(SLDriver* driver, LinkManager* links, uint32_t link, uint32_t family, uint32_t modelType,
                     const uint8_t* identity, uint32_t identityLength) {
  SLInterface::Attach(driver, links, link, family, modelType, identity, identityLength);
  fMessage.Init(links, kQuery, sizeof kQuery);
}

void SLTrosk::Build() {
  uint8_t* m = fMessage.Message();
  std::memcpy(m, kState, sizeof kState);
  m[10] = fMode;
  m[11] = fFormat;
  if (!Mk3()) {
    m[12] = 0xF7;
    fMessage.SetLength(13);
    return;
  }
  const bool internal = (fMode & 7) == 2;
  uint8_t w;
  switch (fWordOutRange) {
    case 0: w = internal ? 48 : 16; break;
    case 1: w = internal ? 32 : 0; break;
    case 2: w = internal ? 33 : 1; break;
    default:
      DbgPrintEx(0, 0, "Unknown value for fWordOutRange\n");
      w = internal ? 48 : 16;
      break;
  }
  if (fTimecodeOutput) w = static_cast<uint8_t>(w + 2);
  m[14] = static_cast<uint8_t>(fVideoSync | fOption10);
  m[15] = w;
  fMessage.SetLength(17);
}

void SLTrosk::Send(bool confirmed) {
  Build();
  if (confirmed) fMessage.Send(fLink);
  else fMessage.SendOnce(fLink);
}

void SLTrosk::SendState() { Send(true); }

void SLTrosk::SaveState(ByteStream& out) {
  const uint32_t start = BeginRecord(out, 4);
  for (uint8_t b : {fMode, fFormat, fSyncOption, fOption10, fWordOutRange}) out.WriteByte(b);
  EndRecord(out, start);
}

void SLTrosk::LoadState(ByteStream& in) {
  const uint32_t start = in.GetPosition();
  const uint32_t length = in.ReadU32();
  const uint8_t version = in.ReadByte();
  // The double-rate bit belongs to the card's current rate, not the record.
  fMode = static_cast<uint8_t>((in.ReadByte() & ~0x20) | (fMode & 0x20));
  fFormat = in.ReadByte();
  if (version >= 2) fSyncOption = in.ReadByte();
  if (version >= 3) fOption10 = in.ReadByte();
  if (version >= 4) fWordOutRange = in.ReadByte();
  SkipRecord(in, start, length);
  Send(true);
}

void SLTrosk::ResetState() {
  Build();
  fMessage.Message()[10] = 4;
  fMessage.Message()[11] = 0;
  fMessage.Send(fLink);
}

void SLTrosk::SetRateMultiple(StatusBlock*, uint32_t m) {
  fMode = static_cast<uint8_t>((fMode & ~0x20) | (m == 2 ? 0x20 : 0));
  Send(false);
}

bool SLTrosk::GetClockSourceName(uint32_t index, char16_t* buffer) const {
  static constexpr const char* kNames[5] = {"Word Clock In", "Bank A Optical", "Bank B Optical", "Bank C Optical",
                                            "SPDIF"};
  if (index > 4) return false;
  CopyName(buffer, kNames[index]);
  return true;
}

int32_t SLTrosk::GetSyncBank() {
  switch (fMode & 7) {
    case 0: return 0;
    case 1: return ((fMode >> 3) & 3) + 1;
    case 2: return -1;
    default:
      DbgPrintEx(0, 0, "how did we get in this state?\n");
      ClearSyncBank();
      return -1;
  }
}

void SLTrosk::SetSyncBank(int32_t bank) {
  if (bank >= 1 && bank <= 4) fMode = static_cast<uint8_t>((fMode & ~0x1F) | 1 | ((bank - 1) & 3) << 3);
  else fMode = static_cast<uint8_t>(fMode & ~7);
  fMode |= 0x40;
  Send(true);
}

void SLTrosk::ClearSyncBank() {
  fMode = static_cast<uint8_t>((fMode & ~7) | 0x40 | 2);
  Send(true);
}

bool SLTrosk::GetBankFormatName(uint32_t bank, uint32_t format, char16_t* buffer) const {
  static constexpr const char* kNames[4] = {"ADAT", "TDIF", "Analog", "SPDIF"};
  if (bank > 2 || format > (bank == 2 ? 3u : 2u)) return false;
  CopyName(buffer, kNames[format]);
  return true;
}

void SLTrosk::SetBankFormat(StatusBlock* status, uint32_t bank, uint32_t format) {
  if (bank > 2 || format > (bank == 2 ? 3u : 2u)) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  const bool wasAnalog = IsAnalogBank(bank);
  if (format == kAdat || format == kTdif) {
    fFormat = static_cast<uint8_t>((fFormat & ~(1u << bank)) | (format == kTdif ? 1u << bank : 0));
  } else if (format == kAnalog) {
    fFormat = static_cast<uint8_t>((fFormat & ~0x30) | 0x08 | ((bank + 1) << 4));
  } else {
    fFormat |= 0x40;
  }
  if (bank == 2 && format != kSpdif) fFormat &= static_cast<uint8_t>(~0x40);
  if (wasAnalog && format != kAnalog)
    fFormat = static_cast<uint8_t>((fFormat & ~0x38) | (((fSyncOption + 1) & 3) << 4));
  Send(true);
}

uint32_t SLTrosk::GetBankFormat(uint32_t bank) const {
  if (bank > 2) return 0;
  if (bank == 2 && IsSpdif()) return kSpdif;
  if (IsAnalogBank(bank)) return kAnalog;
  return (fFormat >> bank) & 1;
}

bool SLTrosk::IsBankHalved(uint32_t bank) const {
  const uint32_t f = GetBankFormat(bank);
  return DoubleRate() && (f == kAdat || f == kTdif);
}

bool SLTrosk::IsChannelPresent(uint32_t channel, uint32_t) const {
  if (channel >= 24) return false;
  const uint32_t bank = channel / 8, c = channel % 8;
  if (c < 2) return true;
  if (bank == 2 && IsSpdif()) return false;
  if (DoubleRate() && c >= 4) return IsAnalogBank(bank);
  return true;
}

void SLTrosk::GetSpdifChannels(uint32_t* first, uint32_t* count) const {
  if (first) *first = IsSpdif() ? 16 : 0;
  if (count) *count = IsSpdif() ? 2 : 0;
}

void SLTrosk::SetTimecodeOutput(bool on) {
  if (!Mk3()) {
    SLInterface::SetTimecodeOutput(on);
    return;
  }
  if (on == fTimecodeOutput) return;
  fTimecodeOutput = on;
  Send(true);
}

void SLTrosk::SetVideoSync(uint32_t a, uint32_t b, uint32_t c) {
  const uint8_t bits = static_cast<uint8_t>(((a & 1) | (b & 1) << 1 | (c & 1) << 2) << 4);
  if (bits == fVideoSync) return;
  fVideoSync = bits;
  Send(true);
}

void SLTrosk::AccessOption(StatusBlock* status, bool get, uint32_t type, uint32_t* values, uint32_t valueBytes) {
  if (!values || valueBytes < 4) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  uint8_t* byte = nullptr;
  uint32_t limit = 0;
  switch (type) {
    case 0: byte = &fSyncOption; limit = 3; break;
    case 10: byte = Mk3() ? &fOption10 : nullptr; limit = 16; break;
    case 11: byte = &fWordOutRange; limit = 3; break;
    default: break;
  }
  if (!byte) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  if (get) {
    values[0] = *byte;
    return;
  }
  if (values[0] >= limit) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  *byte = static_cast<uint8_t>(values[0]);
  if (type == 0 && !HasAnalogBank()) fFormat = static_cast<uint8_t>((fFormat & ~0x30) | ((values[0] + 1) & 3) << 4);
  Send(true);
}

}  // namespace sl
