#include "midiconsole/model/SourceListAV.h"

#include <cstdio>

#include "midiconsole/model/ProviderMessenger.h"

namespace {

bool InRange(uint8_t cable, uint8_t channel = 0) { return cable < kCableCount && channel < 16; }

constexpr size_t kSyncSourceRouting = 11;  // sources 0-7, then 8 the computer
constexpr size_t kSyncMmcRouting = 27;     // one byte per destination 0-16

}  // namespace

bool DestinationBit(uint8_t destination, uint8_t* byte, uint8_t* bit) {
  if (destination <= 6) {
    *byte = 0;
    *bit = static_cast<uint8_t>(6 - destination);
  } else if (destination <= 13) {
    *byte = 1;
    *bit = static_cast<uint8_t>(13 - destination);
  } else if (destination <= 16) {
    *byte = 2;
    *bit = static_cast<uint8_t>(20 - destination);
  } else if (destination == 17) {
    *byte = 2;
    *bit = 0;
  } else {
    return false;
  }
  return true;
}

SourceListAV::SourceListAV(MIDIMediatorAV* engine) : fEngine(engine) {
  fEngine->AddReference();
  fEngine->AddDependent(this);
}

SourceListAV::~SourceListAV() {
  fEngine->RemoveDependent(this);
  RemoveProvider(fEngine);
  fEngine->Release();
}

void SourceListAV::Tell(void (SourceListProvider::Listener::*method)()) {
  Message0<SourceListProvider::Listener> messenger(method);
  NotifyDependents(messenger);
}

uint32_t SourceListAV::GetCableCount() {
  const uint32_t count = fEngine->GetDescription().inputCables;
  return count < kCableCount ? count : kCableCount;
}

uint8_t SourceListAV::GetInputChannelize(uint8_t cable, uint8_t channel) {
  return InRange(cable, channel) ? fEngine->CurrentRecord().fChannelizeInputs[cable].Byte(7 + channel) : 0;
}

void SourceListAV::SetInputChannelize(uint8_t cable, uint8_t channel, uint8_t value) {
  if (!InRange(cable, channel)) return;
  MidiMsg& m = fEngine->CurrentRecord().fChannelizeInputs[cable];
  if (m.Byte(7 + channel) == value) return;
  m.SetByte(7 + channel, value);
  Tell(&SourceListProvider::Listener::InputChannelizeChanged);
}

uint8_t SourceListAV::GetInputChannelMute(uint8_t cable, uint8_t channel) {
  return InRange(cable, channel) ? fEngine->CurrentRecord().fChannelMuteByInput[cable].Byte(7 + channel) : 0;
}

void SourceListAV::SetInputChannelMute(uint8_t cable, uint8_t channel, uint8_t value) {
  if (!InRange(cable, channel)) return;
  MidiMsg& m = fEngine->CurrentRecord().fChannelMuteByInput[cable];
  if (m.Byte(7 + channel) == value) return;
  m.SetByte(7 + channel, value);
  Tell(&SourceListProvider::Listener::InputChannelMutesChanged);
}

uint8_t SourceListAV::GetInputSystemMute(uint8_t cable) {
  return InRange(cable) ? fEngine->CurrentRecord().fSystemMuteByInput[cable].Byte(7) : 0;
}

void SourceListAV::SetInputSystemMute(uint8_t cable, uint8_t value) {
  if (!InRange(cable)) return;
  MidiMsg& m = fEngine->CurrentRecord().fSystemMuteByInput[cable];
  if (m.Byte(7) == value) return;
  m.SetByte(7, value);
  Tell(&SourceListProvider::Listener::InputSystemMutesChanged);
}

MidiMsg* SourceListAV::MaskOf(uint8_t source, uint8_t destination, size_t* position) {
  BaseSetupRecord& record = fEngine->CurrentRecord();
  *position = 7;
  if (source < kCableCount) {
    return destination < kCableCount || destination == kRouteADAT ? &record.fMergeAssign[source] : nullptr;
  }
  switch (source) {
    case kRouteComputer:
      return destination == kRouteADAT ? &record.fRouting0 : nullptr;
    case kRouteADAT:
      return destination <= kRouteADAT ? &record.fRouting2 : nullptr;
    case kRouteMTC:
      *position = 18;
      return destination <= kRouteADAT ? &record.fSMPTE : nullptr;
    case kRoutePedal:
      *position = 10;
      return destination <= kRouteComputer ? &record.fPedalType2 : nullptr;
    default:
      return nullptr;
  }
}

size_t SourceListAV::SyncByteOf(uint8_t source, uint8_t destination) {
  if (destination == kRouteMTC || destination == kRouteMMC) {
    if (source < 8) return kSyncSourceRouting + source;
    if (source == kRouteComputer) return kSyncSourceRouting + 8;
    return 0;
  }
  if (source == kRouteMMC && destination <= kRouteComputer) return kSyncMmcRouting + destination;
  return 0;
}

void SourceListAV::SetRoute(uint8_t source, uint8_t destination, bool on) {
  if (source > kRoutePedal) return;
  // The interface's time code always reaches the computer.
  const bool refused = source == kRouteMTC && destination == kRouteComputer && !on;
  size_t position = 0;
  uint8_t byte = 0, bit = 0;
  // Sources 17 to 20 reach destinations up to the computer only.
  const bool settable = !refused && (source < kRouteADAT || destination <= kRouteComputer);
  if (!settable) {
  } else if (const size_t sync = SyncByteOf(source, destination)) {
    SyncMsg& settings = fEngine->CurrentRecord().fSync;
    const uint8_t value = source == kRouteMMC ? 1 : destination == kRouteMTC ? 2 : 1;
    const uint8_t old = settings.Byte(sync);
    settings.SetByte(sync, static_cast<uint8_t>(on ? (old | value) & 3 : old & ~value & 3));
  } else if (MidiMsg* mask = MaskOf(source, destination, &position);
             mask && DestinationBit(destination, &byte, &bit)) {
    const uint8_t old = mask->Byte(position + byte);
    mask->SetByte(position + byte,
                  static_cast<uint8_t>(on ? old | (1u << bit) : old & ~(1u << bit)));
  }
  Tell(&SourceListProvider::Listener::RoutingsChanged);
}

bool SourceListAV::IsRouted(uint8_t source, uint8_t destination) {
  if (source > kRoutePedal || destination > kRouteMMC) return false;
  if (const size_t sync = SyncByteOf(source, destination)) {
    const uint8_t value = source == kRouteMMC ? 1 : destination == kRouteMTC ? 2 : 1;
    return (fEngine->CurrentRecord().fSync.Byte(sync) & value) != 0;
  }
  size_t position = 0;
  uint8_t byte = 0, bit = 0;
  MidiMsg* mask = MaskOf(source, destination, &position);
  if (!mask || !DestinationBit(destination, &byte, &bit)) return false;
  return (mask->Byte(position + byte) >> bit & 1) != 0;
}

void SourceListAV::SendRoutings() {
  BaseSetupRecord& record = fEngine->CurrentRecord();
  if (record.fRouting0.modified) fEngine->SendMsg(record.fRouting0);
  if (record.fSMPTE.modified) fEngine->SendMsg(record.fSMPTE);
  if (record.fSync.modified) fEngine->SendMsg(record.fSync);
  if (fEngine->GetDescription().modelId == kModelChronvaleAV) {
    if (record.fRouting2.modified) fEngine->SendMsg(record.fRouting2);
  } else if (record.fPedalType2.modified) {
    fEngine->SendMsg(record.fPedalType2);
  }
  // The merge message's class holds 24 bytes, but only its 11 wire bytes
  // go: what follows its F7 would reach the interface as stray data.
  for (uint32_t cable = 0; cable < GetCableCount(); ++cable)
    if (record.fMergeAssign[cable].modified) fEngine->SendMsg(record.fMergeAssign[cable]);
}

void SourceListAV::SendInputMutes() {
  BaseSetupRecord& record = fEngine->CurrentRecord();
  for (uint32_t cable = 0; cable < GetCableCount(); ++cable) {
    if (record.fChannelMuteByInput[cable].modified) fEngine->SendMsg(record.fChannelMuteByInput[cable]);
    if (record.fSystemMuteByInput[cable].modified) fEngine->SendMsg(record.fSystemMuteByInput[cable]);
  }
}

void SourceListAV::SendInputChannelize() {
  BaseSetupRecord& record = fEngine->CurrentRecord();
  for (uint32_t cable = 0; cable < GetCableCount(); ++cable)
    if (record.fChannelizeInputs[cable].modified) fEngine->SendMsg(record.fChannelizeInputs[cable]);
}

void SourceListAV::BulkDumpReceived(BulkDump* dump) {
  std::printf("UpdateBulkDump Source List\n");
  fEngine->FillInputCables(*dump);
  Tell(&SourceListProvider::Listener::InputChannelizeChanged);
  Tell(&SourceListProvider::Listener::InputChannelMutesChanged);
  Tell(&SourceListProvider::Listener::InputSystemMutesChanged);
  Tell(&SourceListProvider::Listener::RoutingsChanged);
}

void SourceListAV::ChannelRoutingReceived() {
  std::printf("UpdateRS422Routing\n");
  Tell(&SourceListProvider::Listener::RoutingsChanged);
}

void SourceListAV::SmpteMsgReceived() { Tell(&SourceListProvider::Listener::RoutingsChanged); }

void SourceListAV::SyncMsgReceived() { Tell(&SourceListProvider::Listener::RoutingsChanged); }
