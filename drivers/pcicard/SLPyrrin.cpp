#include "drivers/pcicard/SLPyrrin.h"

#include "drivers/pcicard/SLDriver.h"
#include <cstring>

#include "drivers/pcicard/SLStatus.h"

namespace sl {

namespace {
constexpr const char* kSource = "..\\SLPyrrin";
constexpr uint8_t kQuery[7] = {0xF0, 0x00, 0x00, 0x33, 0x23, 0x01, 0xF7};
constexpr uint8_t kState[16] = {0xF0, 0x00, 0x00, 0x33, 0x22, 0x01, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0xF7};
}  // namespace

SLPyrrin::SLPyrrin() {
  std::memcpy(fMessage.Message(), kState, sizeof kState);
  fMessage.SetLength(sizeof kState);
}

void SLPyrrin::Attach(SLDriver* driver, LinkManager* links, uint32_t link, uint32_t family, uint32_t modelType,
                      const uint8_t* identity, uint32_t identityLength) {
  SLInterface::Attach(driver, links, link, family, modelType, identity, identityLength);
  fMessage.Init(links, kQuery, sizeof kQuery);
}

void SLPyrrin::Recompute(uint32_t rate) {
  const bool locked = !fDriver || fDriver->IsClockLocked();
  if ((Morvath() && fAesMode && fSyncBank == 2) || fSyncBank == 0)
    fClockCode = (rate == 44100 || rate == 88200 || rate == 176400) ? 3 : 4;
  else if (fSyncBank == 255) fClockCode = 1;
  else if (fSyncBank == 1) fClockCode = 2;
  else if (fSyncBank == 2) fClockCode = 0;
  const uint8_t r = fRateOption;
  if (r == 0) fRateAnswer = 0;
  else if (r == 1) fRateAnswer = fClockCode != 0;
  else if (r == 2) fRateAnswer = 2;
  else if (r <= 10) {
    static constexpr uint32_t kRates[4] = {44100, 48000, 88200, 96000};
    const bool lockRequired = r <= 6;
    const uint32_t wanted = kRates[(r - 3) % 4];
    fRateAnswer = (rate != wanted || (lockRequired && !locked)) ? r : 0;
  }
}

void SLPyrrin::Build(bool sendFlag) {
  uint8_t* m = fMessage.Message();
  m[7] = static_cast<uint8_t>((fClockCode & 7) | (fOption7 == 0) << 3 | (fAesMode & 1) << 4 |
                              ((Morvath() ? fDoubleLink : fAesMode) & 1) << 5 | (fReset & 1) << 6);
  m[8] = static_cast<uint8_t>((fAesOutputPair & 15) | ((Morvath() && fAesMode) ? 0 : fAesInputPair & 7) << 4);
  m[9] = static_cast<uint8_t>((fRateAnswer & 15) | (sendFlag ? 1 : 0) << 4 | (fDoubleLink & 1) << 5);
  m[10] = static_cast<uint8_t>((fOption9 & 7) | (fOption8 & 7) << 3);
}

void SLPyrrin::Send(bool sendFlag, bool confirmed) {
  Recompute(fDriver ? fDriver->GetSampleRate() : 48000);
  Build(sendFlag);
  if (confirmed) fMessage.Send(fLink);
  else fMessage.SendOnce(fLink);
}

void SLPyrrin::SaveState(ByteStream& out) {
  const uint32_t start = BeginRecord(out, 3);
  for (uint8_t b : {fAesMode, fClockCode, fSyncBank, fAesInputPair, fAesOutputPair, fRateOption, fRateAnswer, fOption7,
                    fOption8, fOption9})
    out.WriteByte(b);
  EndRecord(out, start);
}

void SLPyrrin::LoadState(ByteStream& in) {
  const uint32_t start = in.GetPosition();
  const uint32_t length = in.ReadU32();
  const uint8_t version = in.ReadByte();
  uint8_t* first[8] = {&fAesMode, &fClockCode, &fSyncBank, &fAesInputPair, &fAesOutputPair, &fRateOption,
                       &fRateAnswer, &fOption7};
  for (uint8_t* b : first) *b = in.ReadByte();
  if (version > 1) fOption8 = in.ReadByte();
  if (version > 2) fOption9 = in.ReadByte();
  SkipRecord(in, start, length);
  Send(true, true);
}

void SLPyrrin::ResetState() {
  fReset = 0;
  fAesMode = 0;
  fClockCode = 0;
  fSyncBank = 0;
  Send(false, true);
}

void SLPyrrin::Resync() {
  fMessage.Stop();
  Recompute(fDriver ? fDriver->GetSampleRate() : 48000);
  Build(true);
  fMessage.Message()[7] = 0xF7;
  fMessage.SendOnce(fLink);
}

void SLPyrrin::SetRateMultiple(StatusBlock*, uint32_t m) {
  fDoubleLink = Morvath() && m > 1;
  fAesMode = (m >> fDoubleLink) == 2;
  Send(true, false);
}

void SLPyrrin::SetSyncBank(int32_t bank) {
  fSyncBank = static_cast<uint8_t>(bank);
  Send(false, true);
}

void SLPyrrin::ClearSyncBank() {
  fSyncBank = 255;
  Send(false, true);
}

void SLPyrrin::SetSampleRate(uint32_t rate, bool flag) {
  Recompute(rate);
  Build(flag);
  fMessage.Send(fLink);
}

void SLPyrrin::AccessOption(StatusBlock* status, bool get, uint32_t type, uint32_t* values, uint32_t valueBytes) {
  if (!values || valueBytes < 4) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  uint8_t* byte = nullptr;
  bool ok = true;
  const uint32_t v = values[0];
  switch (type) {
    case 4: byte = &fAesOutputPair; ok = v <= 5 || (v >= 8 && v <= 13); break;
    case 5: byte = &fAesInputPair; ok = v <= 6; break;
    case 6: byte = &fRateOption; ok = v <= 10; break;
    case 7: byte = &fOption7; break;
    case 8: byte = &fOption8; break;
    case 9: byte = &fOption9; break;
    default:
      SetDriverError(status, 14, kSource, __LINE__);
      return;
  }
  if (get) {
    values[0] = *byte;
    return;
  }
  if (!ok) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  *byte = static_cast<uint8_t>(v);
  if ((type == 4 || type == 5) && fDriver) fDriver->MarkChannelListsDirty();
  Send(type <= 7, true);
}

bool SLPyrrin::GetClockSourceName(uint32_t index, char16_t* buffer) const {
  static constexpr const char* kNames[3] = {"Internal", "Word Clock In", "AES-EBU"};
  if (index > 2 || (index == 2 && Morvath() && fAesMode)) return false;
  CopyName(buffer, kNames[index]);
  return true;
}

bool SLPyrrin::GetBankFormatName(uint32_t bank, uint32_t format, char16_t* buffer) const {
  if (bank != 0 || format != 0) return false;
  CopyName(buffer, "Analog");
  return true;
}

bool SLPyrrin::GetChannelConnectorName(uint32_t channel, uint32_t direction, char16_t* buffer) const {
  if (Morvath() && fAesMode) return false;
  if (direction == 1) {
    if (channel / 2 != fAesOutputPair) return false;
    CopyName(buffer, "Analog-AES");
    return true;
  }
  if (fAesInputPair == 0 || fAesInputPair != channel / 2 + 1) return false;
  CopyName(buffer, "AES-EBU");
  return true;
}

bool SLPyrrin::IsChannelAnalog(uint32_t channel) const {
  if (Morvath() && fAesMode) return true;
  return !(fAesInputPair != 0 && fAesInputPair == channel / 2 + 1);
}

}  // namespace sl
