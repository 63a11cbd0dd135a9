#include "drivers/pcicard/SLNanoInterface.h"

#include <cstdio>
#include <cstring>

#include "drivers/pcicard/LinkManager.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/SLStatus.h"

namespace sl {

namespace {
constexpr const char* kSource = "..\\SLNanoInterface";
constexpr uint8_t kQuery[10] = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x00, 0x02, 0x20, 0x01, 0xF7};
constexpr uint8_t kState[12] = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x01, 0x01, 0x00, 0x40, 0xF7};
constexpr const char* kKinds[7] = {"Analog", "ADAT", "TDIF", "SPDIF", "AES-EBU", "Sony", "TOS-Link"};

void CopyText(char* to, const uint8_t* from, uint32_t n) {
  uint32_t i = 0;
  for (; i < n && i + 1 < SLNanoInterface::kTextChars; ++i) to[i] = static_cast<char>(from[i] & 0x7F);
  to[i] = 0;
}
}  // namespace

bool SLNanoInterface::Reader::Ask(LinkManager* manager, uint32_t link, const uint8_t* request, uint32_t length) {
  fManager = manager;
  fLink = link;
  std::memcpy(fRequest, request, length);
  return Register(fRequest, length);
}

SLNanoInterface::SLNanoInterface() {
  std::memcpy(fMessage.Message(), kState, sizeof kState);
  fMessage.SetLength(sizeof kState);
}

void SLNanoInterface::Attach(SLDriver* driver, LinkManager* links, uint32_t link, uint32_t family,
                             uint32_t modelType, const uint8_t* identity, uint32_t identityLength) {
  SLInterface::Attach(driver, links, link, family, modelType, identity, identityLength);
  fMessage.Init(links, kQuery, sizeof kQuery);
  fIdentityValue = identity && identityLength > 11 ? (static_cast<uint32_t>(identity[10]) << 8) | identity[11] : 0;
  fRead = false;
  fListed = 0;
  fSelected = -1;
  fStep = 2;
  fNameIndex = -1;
  fAttempts = 0;
  if (links) Ask();
}

void SLNanoInterface::CancelMessages() {
  fMessage.Stop();
  if (fLinks && fLinks->Waiting(fLink) == &fReader) fLinks->Cancel(fLink);
  fReader.Deactivate();
}

void SLNanoInterface::Ask() {
  uint8_t request[11] = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 0, 0, 0};
  uint32_t length = 10;
  if (fNameIndex >= 0) {
    request[8] = fStep == 3 ? 7 : 8;
    request[9] = static_cast<uint8_t>(fNameIndex);
    request[10] = 0xF7;
    length = 11;
  } else {
    request[8] = static_cast<uint8_t>(fStep);
    request[9] = 0xF7;
  }
  fReader.Ask(fLinks, fLink, request, length);
}

void SLNanoInterface::AskAgain() {
  if (++fAttempts >= kStepAttempts) {
    // The box does not describe itself: it stays the plain interface.
    fStep = 0;
    return;
  }
  Ask();
}

void SLNanoInterface::OnDescriptorReply(const uint8_t* m, uint32_t n) {
  if (fStep == 0) return;
  // The checksum: the data bytes from byte 7 up to the F7, 7 bits.
  uint32_t sum = 0;
  for (uint32_t k = 7; k + 1 < n; ++k) sum += m[k];
  if (n < 8 || (sum & 0x7F) != m[6] || !TakeStep(m + 7, n - 8)) {
    AskAgain();
    return;
  }
  fAttempts = 0;
}

bool SLNanoInterface::TakeStep(const uint8_t* d, uint32_t n) {
  if (fNameIndex >= 0) {
    CopyText(fStep == 3 ? fBankNames[fNameIndex] : fClockNames[fNameIndex], d, n);
    NextNameOrStep();
    return true;
  }
  switch (fStep) {
    case 2:
      if (n < 2 || d[0] == 0 || d[0] > kBanks || d[1] > kClockSources) return false;
      fBankCount = d[0];
      fClockCount = d[1];
      CopyText(fName, d + 2, n - 2);
      fStep = 3;
      break;
    case 3:
      if (n < fBankCount) return false;
      for (uint32_t b = 0; b < fBankCount; ++b)
        if (d[b] > 6 && d[b] != 127) return false;
      std::memcpy(fBankKinds, d, fBankCount);
      NextNameOrStep();
      return true;
    case 4:
    case 9: {
      if (n < fBankCount) return false;
      uint32_t total = 0;
      for (uint32_t b = 0; b < fBankCount; ++b) total += d[b];
      if (total > kChannels) return false;
      std::memcpy(fChannelCounts, d, fBankCount);
      if (fStep == 9) {
        std::memcpy(fComputedCounts, d, fBankCount);
        Finish();
        return true;
      }
      fStep = 5;
      break;
    }
    case 5:
      if (n < fClockCount) return false;
      for (uint32_t c = 0; c < fClockCount; ++c) {
        const uint8_t k = d[c];
        if (k == 127 || k <= 12) continue;
        // A channel pair of a bank: the bank must be one of the box's.
        if (k > 108 || (k - 12u) / 12 >= fBankCount) return false;
      }
      std::memcpy(fClockKinds, d, fClockCount);
      NextNameOrStep();
      return true;
    case 6: {
      if (n < 8) return false;
      std::memcpy(fBitmaps, d, 8);
      if (fIdentityValue > 768) {
        fStep = 9;
        break;
      }
      uint32_t bit = 0;
      for (uint32_t b = 0; b < fBankCount; ++b) {
        uint32_t set = 0;
        for (uint32_t c = 0; c < fChannelCounts[b] && bit < 56; ++c, ++bit)
          set += (fBitmaps[bit / 7] >> (bit % 7)) & 1;
        const uint8_t kind = fBankKinds[b];
        fComputedCounts[b] = static_cast<uint8_t>(kind == 1 || kind == 2 ? set / 8
                                                  : kind == 5               ? 1
                                                  : kind == 3 || kind == 4 || kind == 6 ? set / 2
                                                                                        : 0);
      }
      Finish();
      return true;
    }
    default:
      return false;
  }
  Ask();
  return true;
}

void SLNanoInterface::NextNameOrStep() {
  const uint32_t count = fStep == 3 ? fBankCount : fClockCount;
  const uint8_t* kinds = fStep == 3 ? fBankKinds : fClockKinds;
  for (uint32_t i = static_cast<uint32_t>(fNameIndex + 1); i < count; ++i)
    if (kinds[i] == 127) {
      fNameIndex = static_cast<int32_t>(i);
      Ask();
      return;
    }
  fNameIndex = -1;
  fStep = fStep == 3 ? 4 : 6;
  Ask();
}

void SLNanoInterface::Finish() {
  fStep = 0;
  fListed = 0;
  fPlainInternal = -1;
  fInternal[0] = fInternal[1] = fInternal[2] = -1;
  bool internalListed = false;
  for (uint32_t c = 0; c < fClockCount; ++c) {
    const uint8_t k = fClockKinds[c];
    if (k == 0) {
      fPlainInternal = static_cast<int32_t>(c);
      continue;
    }
    if (k >= 1 && k <= 3) {
      fInternal[k - 1] = static_cast<int32_t>(c);
      if (internalListed) continue;
      internalListed = true;
    }
    fEntries[fListed++] = static_cast<uint8_t>(c);
  }
  fRead = true;
  if (fDriver) fDriver->MarkChannelListsDirty();
  SendState();
}

void SLNanoInterface::SendState() {
  // While the descriptor is read the link's one waiting slot is the
  // reader's: the state follows when it is done.
  if (fLinks && fStep == 0) fMessage.Send(fLink);
}

void SLNanoInterface::SetRaw(int32_t raw) {
  // The raw index goes out as a data byte: -1 (no such clock) is 0x7F.
  fMessage.Message()[10] = static_cast<uint8_t>((raw | 0x40) & 0x7F);
  SendState();
}

int32_t SLNanoInterface::InternalFor(uint32_t rate) const {
  if (rate == 44100) return fInternal[0];
  if (rate == 48000) return fInternal[1];
  if (rate == 96000) return fInternal[2];
  return -1;
}

void SLNanoInterface::SetSyncBank(int32_t entry) {
  if (entry < 0 || static_cast<uint32_t>(entry) >= fListed) return;
  fSelected = entry;
  const uint8_t raw = fEntries[entry];
  const uint8_t kind = fClockKinds[raw];
  SetRaw(kind >= 1 && kind <= 3 ? InternalFor(fDriver ? fDriver->GetSampleRate() : 48000) : raw);
}

void SLNanoInterface::ClearSyncBank() {
  fSelected = -1;
  SetRaw(fPlainInternal);
}

void SLNanoInterface::SetSampleRate(uint32_t rate, bool) {
  if (fSelected < 0) return;
  const uint8_t kind = fClockKinds[fEntries[fSelected]];
  if (kind >= 1 && kind <= 3) SetRaw(InternalFor(rate));
}

bool SLNanoInterface::IsLocked() const {
  if (fSelected < 0) return true;
  const uint8_t kind = fClockKinds[fEntries[fSelected]];
  return kind >= 1 && kind <= 3;
}

const char* SLNanoInterface::KindName(uint32_t kind, uint32_t bank) const {
  if (kind <= 6) return kKinds[kind];
  if (kind == 127 && bank < kBanks) return fBankNames[bank];
  return "";
}

void SLNanoInterface::GetName(char16_t* buffer) const { CopyName(buffer, fRead ? fName : "interface"); }

uint32_t SLNanoInterface::GetBankChannelCount(uint32_t bank) const {
  if (!fRead) return bank == 0 ? kChannels : 0;
  return bank < fBankCount ? fChannelCounts[bank] : 0;
}

bool SLNanoInterface::GetBankFormatName(uint32_t bank, uint32_t format, char16_t* buffer) const {
  if (format != 0) return false;
  if (!fRead) {
    if (bank != 0) return false;
    CopyName(buffer, "bank");
    return true;
  }
  if (bank >= fBankCount) return false;
  CopyName(buffer, KindName(fBankKinds[bank], bank));
  return true;
}

bool SLNanoInterface::GetClockSourceName(uint32_t index, char16_t* buffer) const {
  if (index >= fListed) return false;
  const uint32_t raw = fEntries[index];
  const uint32_t kind = fClockKinds[raw];
  if (kind >= 1 && kind <= 3) CopyName(buffer, "Internal");
  else if (kind == 4) CopyName(buffer, "Word Clock");
  else if (kind <= 12) {
    const uint32_t bank = kind - 5;
    FormatName(buffer, "Bank %c %s", static_cast<char>('A' + bank), bank < fBankCount ? KindName(fBankKinds[bank], bank) : "");
  } else if (kind <= 108) {
    const uint32_t bank = (kind - 12) / 12, p = (kind - 12) % 12;
    FormatName(buffer, "%s %ld-%ld", KindName(fBankKinds[bank], bank), static_cast<long>(2 * p) - 1,
               static_cast<long>(2 * p));
  } else {
    CopyName(buffer, fClockNames[raw]);
  }
  return true;
}

bool SLNanoInterface::IsChannelPresent(uint32_t channel, uint32_t direction) const {
  if (channel >= kChannels) return false;
  if (!fRead) return true;
  const uint8_t byte = fBitmaps[(direction ? 4 : 0) + channel / 7];
  return (byte >> (channel % 7)) & 1;
}

bool SLNanoInterface::IsChannelAnalog(uint32_t channel) const {
  const uint32_t bank = channel / 8;
  return fRead && bank < fBankCount && fBankKinds[bank] == 0;
}

void SLNanoInterface::AccessOption(StatusBlock* status, bool get, uint32_t type, uint32_t* values,
                                   uint32_t valueBytes) {
  if (!get || !values || valueBytes < 4 || type < 1 || type > 3) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  const uint32_t i = values[0];
  if ((type < 3 && i >= fBankCount) || (type == 3 && i >= fClockCount)) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  values[0] = type == 1 ? fComputedCounts[i] : type == 2 ? fBankKinds[i] : fClockKinds[i];
}

}  // namespace sl
