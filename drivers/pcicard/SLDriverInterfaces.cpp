// The card core's breakout interfaces: what answers on which link, the
// reconnection of lost links, and the channel lists and orders made from
// the attached interfaces.
#include <cstring>

#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/SLHalvek.h"
#include "drivers/pcicard/SLNanoInterface.h"
#include "drivers/pcicard/SLPyrrin.h"
#include "drivers/pcicard/SLStatus.h"
#include "drivers/pcicard/SLTrosk.h"
#include "drivers/pcicard/SLUnknownInterface.h"

namespace sl {

namespace {

constexpr const char* kSource = "..\\SLdrvr";
constexpr uint32_t kSyncLinkNumber = LinkManager::kSyncLink;
constexpr uint8_t kSyncQuery[8] = {0xF0, 0x7F, 0x7F, 0x06, 0x42, 0x01, 0x40, 0xF7};
constexpr uint8_t kSyncReply[53] = {
    0xF0, 0x7F, 0x7F, 0x07, 0x40, 0x2E, 0x01, 0x00, 0x00, 0x00, 0x14, 0x7E, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x1D, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x0A, 0x7E, 0x03, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7};

void SleepOneTick() {
  LARGE_INTEGER t;
  t.QuadPart = -166667;
  KeDelayExecutionThread(KernelMode, FALSE, &t);
}

void CopyText(char16_t* to, const char16_t* from) {
  uint32_t i = 0;
  for (; from[i] && i + 1 < SLInterface::kNameChars; ++i) to[i] = from[i];
  to[i] = 0;
}

}  // namespace

bool SLDriver::IsClockLocked() const { return !fHardware || fHardware->ClockSource() == 0 || fExternalRate != 0; }

SLInterface* SLDriver::InterfaceById(uint64_t id) const {
  for (uint32_t s = 0; s < kSlots; ++s)
    if (fSlotInterface[s] && fSlotInterface[s]->GetId() == id) return fSlotInterface[s];
  return nullptr;
}

bool SLDriver::AnyInterfaceBusy() {
  for (uint32_t s = 0; s < kSlots; ++s)
    if (fSlotInterface[s] && fSlotInterface[s]->IsBusy()) return true;
  return false;
}

void SLDriver::OnLinkMessage(uint32_t link, const uint8_t* m, uint32_t n) {
  // An interface announced itself: ask who it is.
  static constexpr uint8_t kAnnounce[10] = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x00, 0x02, 0x03, 0x52, 0xF7};
  if (n == 10 && std::memcmp(m, kAnnounce, 5) == 0 && std::memcmp(m + 6, kAnnounce + 6, 4) == 0) {
    if (link < kSlots) StartQuery(link);
    return;
  }
  if (n == sizeof kSyncQuery && std::memcmp(m, kSyncQuery, n) == 0) {
    fLinks->Send(link, kSyncReply, sizeof kSyncReply, false);
    fLastKeepAlive = Ticks60();
    return;
  }
  // Machine-control commands.
  if (n >= 6 && m[0] == 0xF0 && m[1] == 0x7F && m[3] == 0x06) {
    const uint8_t command = m[4];
    switch (command) {
      case 1:
      case 9: SetSyncState(0); break;
      case 2:
      case 6: SetSyncState(1); break;
      case 3: fDeferredPlay = true; break;
      case 4:
      case 5:
      case 68:
      case 69:
      case 70:
      case 71:
      case 72:
        fDeferredPlay = false;
        SetSyncState(2);
        break;
      case 66:
        if (fHardware && fHardware->ClockSource() == 1)
          for (uint32_t k = 5; k + 1 < n; ++k)
            if (m[k] == 72) {
              // Copied: the queue keeps it past this call.
              const uint8_t reply[10] = {0xF0, 0x7F, m[2], 0x07, 0x48, 0x03,
                                         static_cast<uint8_t>(fSyncState == 1 ? 2 : 1), 0x7F, 0x11, 0xF7};
              fLinks->Send(kSyncLinkNumber, reply, sizeof reply, true);
            }
        break;
      default: break;
    }
    return;
  }
  if (n > 4 && m[0] == 0xF0 && m[1] == 0x00 && m[2] == 0x00 && m[3] == 0x0E && m[4] == 8 && n > 6) {
    if (m[6] == 8 && fDeferredPlay) SetSyncState(1);
    else if (m[6] == 22) SetSyncState(2);
    if (m[6] == 8 || m[6] == 22) fDeferredPlay = false;
  }
}

void SLDriver::SetSyncState(uint32_t state) {
  fSyncState = state;
  OnSyncStateChanged(state);
  PostEvent(1, state);
}

void SLDriver::SendSyncKeepAlive() {
  static constexpr uint8_t kKeepAlive[24] = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x01, 0x02, 0x03, 0x02, 0x03, 0x40,
                                             0x02, 0x01, 0x01, 0x02, 0x03, 0x02, 0x04, 0x40, 0x02, 0x01, 0x01, 0xF7};
  if (!fLinks || !fHardware || fHardware->ClockSource() != 1) return;
  const int64_t now = Ticks60();
  if (now - fLastKeepAlive <= LinkTransaction::kTickTimeout) return;
  fLinks->Send(kSyncLinkNumber, kKeepAlive, sizeof kKeepAlive, false);
  fLinks->Send(kSyncLinkNumber, kSyncReply, sizeof kSyncReply, false);
  fLastKeepAlive = now;
}

void SLDriver::StartQuery(uint32_t slot) {
  if (!fLinks || slot >= kSlots || fQueries[slot].IsActive()) return;
  fQueries[slot].Start(fLinks, this, slot);
}

void SLDriver::AttachInterface(uint32_t slot, uint32_t family, uint32_t modelType, const uint8_t* identity,
                               uint32_t length) {
  if (slot >= kSlots || !fPyrrins[slot] || !fTrosks[slot] || !fNanos[slot] || !fHalveks[slot] || !fUnknowns[slot]) return;
  SLInterface* chosen = nullptr;
  SLInterface* candidates[] = {fTrosks[slot], fNanos[slot], fPyrrins[slot], fHalveks[slot]};
  for (SLInterface* c : candidates)
    if (c->ClaimsModel(family, modelType)) {
      chosen = c;
      break;
    }
  if (!chosen) chosen = fUnknowns[slot];
  chosen->Attach(this, fLinks, slot, family, modelType, identity, length);
  SLInterface* current = fSlotInterface[slot];
  const bool canRun = IsNativeRateMultiple(2) || !chosen->SupportsLinkMultiple(2);
  if (canRun) {
    fLinkState[slot] = 6;
    fSlotLost[slot] = false;
    if (AnyClientStreams()) {
      if (fQuadRate && chosen->SupportsLinkMultiple(2)) {
        StatusBlock ignored{};
        chosen->SetRateMultiple(&ignored, fRateMultiple);
      } else if (chosen == current) {
        chosen->SendState();
      }
      if (chosen != current) fInterfacesChanged = true;
      return;
    }
    fSlotInterface[slot] = chosen;
    uint32_t a = 0, b = 0;
    chosen->GetLinkPacing(&a, &b);
    fLinks->SetPacing(slot, a, b);
    if (fQuadRate) {
      StatusBlock ignored{};
      chosen->SetRateMultiple(&ignored, chosen->SupportsRateMultiple(fRateMultiple) ? fRateMultiple : 2);
    } else if (chosen != current && fSlotStateLength[slot] && fSlotCodes[slot] == chosen->GetModelNumber()) {
      // A box the stored settings know: it gets the state they hold.
      RestoreInterfaceState(slot);
    } else {
      chosen->SendState();
    }
    if (chosen != current) {
      fListsDirty = true;
      fResyncPending = true;
    }
    return;
  }
  if (!AnyClientStreams()) {
    fSlotInterface[slot] = chosen;
    if (chosen != current) fListsDirty = true;
  }
}

void SLDriver::PollInterfaceConnections(StatusBlock* status) {
  if (!fLinks) return;
  fLinks->FreeQueues();
  if (fResyncPending && !AnyInterfaceBusy() && !AnyClientStreams()) {
    fResyncPending = false;
    PostEvent(4, 0);
  }
  if (!fHardware) return;
  (void)status;
  const uint32_t bits = GetLinkStatus();
  const int64_t now = Ticks60();
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    if (!(bits & (1u << slot))) {
      if (fSlotInterface[slot]) fSlotLost[slot] = true;
      fBackoff[slot] = 0;
      fLastAttempt[slot] = now;
      continue;
    }
    if (fSlotInterface[slot] && !fSlotLost[slot]) continue;
    if (now - fLastAttempt[slot] > (60ll << fBackoff[slot])) {
      StartQuery(slot);
      fLastAttempt[slot] = now;
      if (fBackoff[slot] < 4) ++fBackoff[slot];
    }
  }
}

void SLDriver::DetectInterfaces() {
  if (!fLinks || !fHardware) return;
  const uint32_t source = fHardware->ClockSource();
  fHardware->SelectClockSource(0);
  for (int i = 0; i < 10; ++i) SleepOneTick();
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    fLastAttempt[slot] = Ticks60();
    if (SLInterface* i = fSlotInterface[slot]) {
      i->CancelMessages();
      fSlotInterface[slot] = nullptr;
      fSlotLost[slot] = false;
    }
  }
  fLinks->WaitIdle();
  for (int round = 0; round < 3; ++round) {
    for (uint32_t slot = 0; slot < kSlots; ++slot)
      if (!fSlotInterface[slot]) StartQuery(slot);
    for (;;) {
      bool done = true;
      for (LinkQuery& q : fQueries) done = q.Poll() && done;
      if (done) break;
      SleepOneTick();
    }
    fLinks->WaitIdle();
  }
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    SLInterface* i = fSlotInterface[slot];
    if (i && !IsNativeRateMultiple(2) && i->SupportsLinkMultiple(2)) {
      i->CancelMessages();
      fSlotInterface[slot] = nullptr;
    }
  }
  fHardware->SelectClockSource(source);
  fListsDirty = true;
}

bool SLDriver::CreateInterfaces() {
  for (uint32_t slot = 0; slot < kSlots; ++slot)
    if (fSlotInterface[slot]) return false;
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    const uint32_t code = fSlotCodes[slot];
    SLInterface* chosen = nullptr;
    uint32_t modelType = 0;
    if (code == kTroskCode || code == kTroskmk3Code) {
      chosen = fTrosks[slot];
      modelType = code == kTroskmk3Code ? 4 : 0;
    } else if (code == kNanoCode) {
      chosen = fNanos[slot];
    } else if (code == kPyrrinCode || code == kMorvathCode) {
      chosen = fPyrrins[slot];
      modelType = code == kMorvathCode ? 6 : 0;
    } else if (code == kHalvekCode) {
      chosen = fHalveks[slot];
    }
    if (!chosen) continue;
    chosen->Attach(this, fLinks, slot, 0, modelType, nullptr, 0);
    fSlotInterface[slot] = chosen;
    fSlotLost[slot] = false;
    if (IsNativeRateMultiple(2) || !chosen->SupportsLinkMultiple(2)) {
      uint32_t a = 0, b = 0;
      chosen->GetLinkPacing(&a, &b);
      if (fLinks) fLinks->SetPacing(slot, a, b);
      RestoreInterfaceState(slot);
    }
  }
  // Those that need a double-speed link the card does not have go again.
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    SLInterface* i = fSlotInterface[slot];
    if (i && !IsNativeRateMultiple(2) && i->SupportsLinkMultiple(2)) {
      i->CancelMessages();
      fSlotInterface[slot] = nullptr;
    }
  }
  fInterfacesChanged = true;
  fListsDirty = true;
  return true;
}

uint32_t SLDriver::RefreshInterfaceState(StatusBlock* status, bool force) {
  if (!force && !fInterfacesChanged) return 0;
  DetectInterfaces();
  RebuildChannelLists(status);
  fInterfacesChanged = false;
  return 1;
}

void SLDriver::EnsureChannelLists(StatusBlock* status) {
  if (fListsDirty) RebuildChannelLists(status);
}

void SLDriver::RebuildChannelLists(StatusBlock* status) {
  (void)status;
  if (AnyClientStreams()) return;
  if (fResyncPending && !AnyInterfaceBusy()) {
    fResyncPending = false;
    PostEvent(4, 0);
  }
  fNames.Clear();
  fFormats.Clear();
  char16_t text[SLInterface::kNameChars];
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    SLInterface* i = fSlotInterface[slot];
    if (!i) continue;
    i->GetName(text);
    fNames.Add(text, slot);
    for (uint32_t bank = 0; bank < i->GetBankCount(); ++bank) {
      text[0] = 0;
      i->GetBankFormatName(bank, i->GetBankFormat(bank), text);
      fFormats.Add(text, slot);
    }
  }
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    SLInterface* i = fSlotInterface[slot];
    ChannelRecord* in = fInputs + slot * SLInterface::kChannels;
    ChannelRecord* out = fOutputs + slot * SLInterface::kChannels;
    // The enables are the user's (or the stored settings'): a rebuild keeps
    // them, also for a slot whose box has not answered yet; an empty slot's
    // channels are inactive and so never listed.
    uint8_t inEnabled[SLInterface::kChannels], outEnabled[SLInterface::kChannels];
    for (uint32_t k = 0; k < SLInterface::kChannels; ++k) {
      inEnabled[k] = in[k].enabled;
      outEnabled[k] = out[k].enabled;
    }
    std::memset(in, 0, sizeof(ChannelRecord) * SLInterface::kChannels);
    std::memset(out, 0, sizeof(ChannelRecord) * SLInterface::kChannels);
    for (uint32_t k = 0; k < SLInterface::kChannels; ++k) {
      in[k].enabled = inEnabled[k];
      out[k].enabled = outEnabled[k];
    }
    fSlotNames[slot][0] = 0;
    if (!i) continue;
    char16_t name[SLInterface::kNameChars];
    i->GetName(name);
    char narrow[SLInterface::kNameChars];
    NarrowName(name, narrow, sizeof narrow);
    if (fNames.OnSeveralSlots(name)) FormatName(fSlotNames[slot], "%s-%ld", narrow, static_cast<long>(slot + 1));
    else CopyText(fSlotNames[slot], name);
    char slotName[SLInterface::kNameChars];
    NarrowName(fSlotNames[slot], slotName, sizeof slotName);
    const bool supported = i->SupportsRateMultiple(fRateMultiple);
    uint32_t k = 0;
    for (uint32_t bank = 0; bank < i->GetBankCount() && k < SLInterface::kChannels; ++bank) {
      char16_t format[SLInterface::kNameChars] = {};
      i->GetBankFormatName(bank, i->GetBankFormat(bank), format);
      char formatText[SLInterface::kNameChars];
      NarrowName(format, formatText, sizeof formatText);
      const bool letter = fFormats.SeenTwice(format);
      const bool prefix = fFormats.OnSeveralSlots(format);
      const uint32_t count = i->GetBankChannelCount(bank);
      const bool halved = i->IsBankHalved(bank);
      uint32_t up = 0, down = count;
      for (uint32_t c = 0; c < count && k < SLInterface::kChannels; ++c, ++k) {
        for (uint32_t direction = 0; direction < 2; ++direction) {
          ChannelRecord& r = direction ? out[k] : in[k];
          char16_t own[SLInterface::kNameChars] = {};
          char base[SLInterface::kNameChars];
          const bool hasOwn = i->GetChannelConnectorName(k, direction, own);
          if (hasOwn) NarrowName(own, base, sizeof base);
          else std::memcpy(base, formatText, sizeof base);
          const bool withLetter = !hasOwn && letter;
          const char bankLetter = static_cast<char>('A' + bank);
          if (prefix && withLetter) FormatName(r.name, "%s:%s-%c", slotName, base, bankLetter);
          else if (prefix) FormatName(r.name, "%s:%s", slotName, base);
          else if (withLetter) FormatName(r.name, "%s-%c", base, bankLetter);
          else CopyName(r.name, base);
        }
        if (supported) {
          in[k].active = i->IsChannelPresent(k, 0);
          out[k].active = i->IsChannelPresent(k, 1);
          in[k].analog = i->IsChannelAnalog(k);
          if (fDoubleRate) {
            // Each channel travels as two slots: channel k + 12 carries
            // the odd samples of channel k, in both directions.
            if (k < 12 && in[k].active) in[k].pairRole = 1;
            else if (k >= 12 && i->IsChannelPresent(k - 12, 0)) {
              in[k].pairRole = 2;
              in[k].analog = in[k - 12].analog;
            }
            if (k < 12 && out[k].active) out[k].pairRole = 1;
            else if (k >= 12 && i->IsChannelPresent(k - 12, 1)) out[k].pairRole = 2;
          }
        }
        if (halved) {
          const bool present = i->IsChannelPresent(k, 0);
          in[k].bankPosition = out[k].bankPosition = static_cast<uint8_t>(present ? 2 * up++ : --down);
        } else {
          in[k].bankPosition = out[k].bankPosition = static_cast<uint8_t>(c);
        }
      }
    }
  }
  if (!fEnablesChosen) SetDefaultEnables();
  BuildTimecodeLists();
  fListsDirty = false;
  fInputOrder.valid = fOutputOrder.valid = false;
  UpdateOrders();
}

void SLDriver::BuildTimecodeLists() {
  fTcSourceCount = fTcDestCount = 0;
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    SLInterface* i = fSlotInterface[slot];
    if (!i) continue;
    for (uint32_t c = 0; c < i->HasTimecodeInput() && c < 4; ++c) fTcSources[fTcSourceCount++] = slot << 8 | c | 0x10000;
    for (uint32_t c = 0; c < i->HasTimecodeOutput() && c < 4; ++c) fTcDests[fTcDestCount++] = slot << 8 | c | 0x10000;
    for (uint32_t j = 0; j < SLInterface::kChannels; ++j) {
      if (i->IsChannelPresent(j, 0) && i->IsChannelAnalog(j)) fTcSources[fTcSourceCount++] = slot << 8 | j | 0x20000;
      if (i->IsChannelPresent(j, 1)) fTcDests[fTcDestCount++] = slot << 8 | j | 0x20000;
    }
  }
  auto sort = [](uint32_t* a, uint32_t n) {
    for (uint32_t x = 1; x < n; ++x)
      for (uint32_t y = x; y > 0 && a[y - 1] > a[y]; --y) {
        const uint32_t t = a[y];
        a[y] = a[y - 1];
        a[y - 1] = t;
      }
  };
  sort(fTcSources, fTcSourceCount);
  sort(fTcDests, fTcDestCount);
}

bool SLDriver::IsTimecodeSource(uint32_t code) const {
  for (uint32_t k = 0; k < fTcSourceCount; ++k)
    if (fTcSources[k] == code) return true;
  return false;
}

bool SLDriver::IsTimecodeDestination(uint32_t code) const {
  for (uint32_t k = 0; k < fTcDestCount; ++k)
    if (fTcDests[k] == code) return true;
  return false;
}

void SLDriver::TimecodeName(StatusBlock* status, uint32_t code, bool outputs, char16_t* buffer) const {
  const uint32_t slot = (code >> 8) & 0xFF;
  SLInterface* i = slot < kSlots ? fSlotInterface[slot] : nullptr;
  if (!i) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  char slotName[SLInterface::kNameChars];
  NarrowName(fSlotNames[slot], slotName, sizeof slotName);
  if (code & 0x10000) {
    const uint32_t connectors = outputs ? i->HasTimecodeOutput() : i->HasTimecodeInput();
    if (connectors == 1) FormatName(buffer, "%s:SMPTE", slotName);
    else FormatName(buffer, "%s:SMPTE - %d", slotName, static_cast<int>((code & 0xFF) + 1));
    return;
  }
  // Channels are 0 to 23 within the slot: 24 would be the next slot's
  // first.
  const uint32_t channel = code & 0xFF;
  if (channel >= SLInterface::kChannels) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  const uint32_t number = slot * SLInterface::kChannels + channel;
  char name[SLInterface::kNameChars];
  NarrowName(outputs ? fOutputs[number].name : fInputs[number].name, name, sizeof name);
  FormatName(buffer, "%s - %d", name, ChannelIndexInBank(number) + 1);
}

void SLDriver::SetTimecodeSource(StatusBlock* status, uint32_t code) {
  if (code && !IsTimecodeSource(code)) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  if (code == fTcSource) return;
  fTcSource = code;
  ApplyTimecodeSource();
  PostEvent(6, 0);
}

void SLDriver::SetTimecodeDestination(StatusBlock* status, uint32_t code) {
  if (code && !IsTimecodeDestination(code)) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  if (code == fTcDest) return;
  fTcDest = code;
  ApplyTimecodeOutput();
  PostEvent(6, 0);
}

void SLDriver::SetFreewheel(uint32_t address, uint32_t clock) {
  if (address == fFreewheelAddress && clock == fFreewheelClock) return;
  fFreewheelAddress = address;
  fFreewheelClock = clock;
  ApplyFreewheel();
  PostEvent(6, 0);
}

void SLDriver::SetGenerationMode(uint32_t mode) {
  if (mode == fGenerationMode) return;
  fGenerationMode = static_cast<uint8_t>(mode);
  ApplyTimecodeOutput();
  PostEvent(6, 0);
}

void SLDriver::SetTimecodeLevel(StatusBlock* status, uint32_t level) {
  if ((TimecodeDestination() & 0x10000) || level > 65535) {
    SetDriverError(status, 14, kSource, __LINE__);
    return;
  }
  fTimecodeLevel = level;
  ApplyTimecodeLevel();
  PostEvent(6, 0);
}

void SLDriver::SetDefaultEnables() {
  for (uint32_t c = 0; c < kChannelCount; ++c) {
    fInputs[c].enabled = 0;
    fOutputs[c].enabled = 0xFE;
  }
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    SLInterface* i = fSlotInterface[slot];
    if (!i) continue;
    uint32_t first = 0;
    for (uint32_t bank = 0; bank < i->GetBankCount(); ++bank) {
      const uint32_t count = i->GetBankChannelCount(bank);
      bool pair = false;
      for (uint32_t b = 0; b + 1 < count && !pair; b += 2) {
        const uint32_t k = first + b;
        pair = k + 1 < SLInterface::kChannels && i->IsChannelPresent(k, 0) && i->IsChannelPresent(k + 1, 0) &&
               i->IsChannelPresent(k, 1) && i->IsChannelPresent(k + 1, 1);
      }
      if (pair) {
        for (uint32_t c = first; c < first + count && c < SLInterface::kChannels; ++c) {
          fInputs[slot * SLInterface::kChannels + c].enabled = 1;
          fOutputs[slot * SLInterface::kChannels + c].enabled = 0xFF;
        }
        return;
      }
      first += count;
    }
  }
}

void SLDriver::BuildOrder(Order& order, const ChannelRecord* records, bool outputs) {
  bool listed[kChannelCount] = {};
  uint32_t n = 0;
  for (uint32_t c = 0; c < kChannelCount; ++c) {
    const bool enabled = outputs ? records[c].enabled == 0xFF : records[c].enabled != 0;
    if (records[c].active && enabled) {
      order.channels[n++] = c;
      listed[c] = true;
    }
  }
  order.enabled = n;
  order.extra = 0;
  // Pair roles are given in double-rate DMA mode only; those of an earlier
  // rate stay on the records until the lists are rebuilt.
  if (!UsesPairedOutputs() && fDoubleRate)
    for (uint32_t c = 0; c < kChannelCount; ++c)
      if (!listed[c] && records[c].pairRole == 2 && c % SLInterface::kChannels >= 12 && listed[c - 12]) {
        order.channels[n++] = c;
        listed[c] = true;
        ++order.extra;
      }
  // In double-rate DMA mode every enabled channel has its second slot in
  // the extra part, at its own position plus the enabled count: the second
  // halves listed above fill it in the same order, and they are the same
  // slots, not a second set.
  if (fDoubleRate) order.extra = order.enabled;
  for (uint32_t c = 0; c < kChannelCount; ++c)
    if (!listed[c]) order.channels[n++] = c;
  order.valid = true;
}

void SLDriver::UpdateOrders() {
  const uint32_t inputs = fInputOrder.enabled + fInputOrder.extra, outputs = fOutputOrder.enabled + fOutputOrder.extra;
  if (!fInputOrder.valid) BuildOrder(fInputOrder, fInputs, false);
  if (!fOutputOrder.valid) BuildOrder(fOutputOrder, fOutputs, true);
  if ((inputs != fInputOrder.enabled + fInputOrder.extra || outputs != fOutputOrder.enabled + fOutputOrder.extra) &&
      !AnyClientStreams() && fLoaded)
    ReallocateBuffers();
}

void SLDriver::SetInputEnabled(StatusBlock* status, uint32_t channel, bool on) {
  if (channel >= kChannelCount) return;
  if (AnyClientStreams()) {
    SetDriverError(status, 7, kSource, __LINE__);
    return;
  }
  fEnablesChosen = true;
  fInputs[channel].enabled = on ? 1 : 0;
  fInputOrder.valid = false;
  UpdateOrders();
}

void SLDriver::SetOutputEnabled(StatusBlock* status, uint32_t channel, uint8_t value) {
  if (channel >= kChannelCount) return;
  if (AnyClientStreams()) {
    SetDriverError(status, 7, kSource, __LINE__);
    return;
  }
  fEnablesChosen = true;
  fOutputs[channel].enabled = value;
  fOutputOrder.valid = false;
  UpdateOrders();
}

uint32_t SLDriver::InputAt(uint32_t position) const {
  return position < fInputOrder.enabled ? fInputOrder.channels[position] : 0;
}

uint32_t SLDriver::OutputAt(uint32_t position) const {
  return position < fOutputOrder.enabled ? fOutputOrder.channels[position] : 0;
}

int32_t SLDriver::InputPosition(uint32_t channel) const {
  for (uint32_t p = 0; p < kChannelCount; ++p)
    if (fInputOrder.channels[p] == channel) return static_cast<int32_t>(p);
  return -1;
}

int32_t SLDriver::OutputPosition(uint32_t channel) const {
  for (uint32_t p = 0; p < kChannelCount; ++p)
    if (fOutputOrder.channels[p] == channel) return static_cast<int32_t>(p);
  return -1;
}

int32_t SLDriver::ChannelIndexInBank(uint32_t channel) const {
  const uint32_t slot = channel / SLInterface::kChannels;
  if (slot >= kSlots || !fSlotInterface[slot]) return -1;
  SLInterface* i = fSlotInterface[slot];
  uint32_t k = channel % SLInterface::kChannels, first = 0;
  for (uint32_t bank = 0; bank < i->GetBankCount(); ++bank) {
    const uint32_t count = i->GetBankChannelCount(bank);
    if (k < first + count) return static_cast<int32_t>(k - first);
    first += count;
  }
  return -1;
}

}  // namespace sl
