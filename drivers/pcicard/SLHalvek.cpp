#include "drivers/pcicard/SLHalvek.h"

#include <cstring>

#include "drivers/pcicard/SLStatus.h"
#include "platform/wdm/dbg.h"

namespace sl {

namespace {
constexpr const char* kSource = "..\\SLHalvek";
constexpr uint8_t kQuery[10] = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x00, 0x02, 0x20, 0x01, 0xF7};
constexpr uint8_t kState[17] = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x01, 0x01,
                                0x00, 0x00, 0x00, 0x7F, 0x7F, 0x7F, 0x00, 0xF7};
}  // namespace

SLHalvek::SLHalvek() {
  std::memcpy(fMessage.Message(), kState, sizeof kState);
  fMessage.SetLength(sizeof kState);
}

void SLHalvek::Attach(SLDriver* driver, LinkManager* links, uint32_t link, uint32_t family, uint32_t modelType,
                      const uint8_t* identity, uint32_t identityLength) {
  SLInterface::Attach(driver, links, link, family, modelType, identity, identityLength);
  fMessage.Init(links, kQuery, sizeof kQuery);
}

void SLHalvek::Build() {
  uint8_t* m = fMessage.Message();
  m[10] = fMode;
  m[11] = fClockOption & 7;
  switch (fWordOutRange) {
    case 0: m[15] = (fMode >> 5) & 1; break;
    case 1: m[15] = 0; break;
    case 2: m[15] = 1; break;
    default:
      DbgPrintEx(0, 0, "Unknown value for fWordOutRange\n");
      m[15] = (fMode >> 5) & 1;
      break;
  }
}

void SLHalvek::Send(bool confirmed) {
  Build();
  if (confirmed) fMessage.Send(fLink);
  else fMessage.SendOnce(fLink);
}

void SLHalvek::SaveState(ByteStream& out) {
  const uint32_t start = BeginRecord(out, 1);
  for (uint8_t b : {fMode, fClockOption, fWordOutRange}) out.WriteByte(b);
  EndRecord(out, start);
}

void SLHalvek::LoadState(ByteStream& in) {
  const uint32_t start = in.GetPosition();
  const uint32_t length = in.ReadU32();
  in.ReadByte();
  fMode = static_cast<uint8_t>((in.ReadByte() & ~0x20) | (fMode & 0x20));
  fClockOption = in.ReadByte();
  fWordOutRange = in.ReadByte();
  SkipRecord(in, start, length);
  Send(true);
}

void SLHalvek::ResetState() {
  Build();
  fMessage.Message()[10] = 3;
  fMessage.Send(fLink);
}

void SLHalvek::SetRateMultiple(StatusBlock*, uint32_t m) {
  fMode = static_cast<uint8_t>((fMode & ~0x20) | (m == 2 ? 0x20 : 0));
  Send(false);
}

bool SLHalvek::GetClockSourceName(uint32_t index, char16_t* buffer) const {
  if (index != 0) return false;
  CopyName(buffer, "Word Clock In");
  return true;
}

int32_t SLHalvek::GetSyncBank() {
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

void SLHalvek::SetSyncBank(int32_t) {
  fMode = static_cast<uint8_t>((fMode & ~7) | 0x40);
  Send(true);
}

void SLHalvek::ClearSyncBank() {
  fMode = static_cast<uint8_t>((fMode & ~7) | 0x40 | 2);
  Send(true);
}

bool SLHalvek::GetBankFormatName(uint32_t bank, uint32_t format, char16_t* buffer) const {
  if (bank != 0 || format != 0) return false;
  CopyName(buffer, "Analog");
  return true;
}

void SLHalvek::AccessOption(StatusBlock* status, bool get, uint32_t type, uint32_t* values, uint32_t valueBytes) {
  uint8_t* byte = type == 10 ? &fClockOption : type == 11 ? &fWordOutRange : nullptr;
  const uint32_t limit = type == 10 ? 8 : 3;
  if (!values || valueBytes < 4 || !byte) {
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
  if (*byte == values[0]) return;
  *byte = static_cast<uint8_t>(values[0]);
  Send(true);
}

}  // namespace sl
