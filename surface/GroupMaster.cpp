#include "surface/GroupMaster.h"

#include <algorithm>

#include "surface/ControlSurface.h"
#include "surface/HUIControl.h"
#include "surface/MackieControl.h"
#include "surface/Sak2kControl.h"

using QuorlaPlugInApi::PlugInCommandRequest;
using QuorlaPlugInApi::PlugInValueRequest;

namespace {

uint32_t QueryValue(QuorlaPlugInApi::QuorlaPlugInHost* host, uint32_t kind, uint32_t selector, uint32_t mix,
                    uint32_t channel) {
  if (!host) return 0;
  PlugInValueRequest request{};
  request.kind = kind;
  request.parameter = selector;
  request.mix = mix;
  request.channel = channel;
  return host->Query(&request) ? request.value : 0;
}

struct Hold {
  explicit Hold(CRITICAL_SECTION* lock) : fLock(lock) { EnterCriticalSection(fLock); }
  ~Hold() { LeaveCriticalSection(fLock); }
  CRITICAL_SECTION* fLock;
};

}  // namespace

VirtualBusMap::VirtualBusMap() { InitializeCriticalSection(&fLock); }
VirtualBusMap::~VirtualBusMap() { DeleteCriticalSection(&fLock); }

void VirtualBusMap::AddHost(Host* host) {
  Hold hold(&fLock);
  if (!host) return;
  for (const auto& entry : fEntries)
    if (entry.first == host) return;
  const uint32_t count = QueryValue(host, 2, 64, 0, 0);
  for (uint32_t m = 0; m < count; ++m) fEntries.emplace_back(host, m);
}

void VirtualBusMap::RemoveHost(Host* host) {
  Hold hold(&fLock);
  fEntries.erase(std::remove_if(fEntries.begin(), fEntries.end(), [&](const auto& e) { return e.first == host; }),
                 fEntries.end());
  if (fFollowedHost == host) fFollowedHost = nullptr;
}

void VirtualBusMap::SelectEntry(uint32_t index) {
  Hold hold(&fLock);
  fSelected = index < fEntries.size() ? index : 0;
  if (fEntries.empty()) {
    fFollowedHost = nullptr;
    fFollowedMix = 0;
  } else {
    fFollowedHost = fEntries[fSelected].first;
    fFollowedMix = fEntries[fSelected].second;
  }
}

std::pair<VirtualBusMap::Host*, uint32_t> VirtualBusMap::GetEntry(uint32_t index) {
  Hold hold(&fLock);
  if (index >= fEntries.size()) return {nullptr, 0};
  return fEntries[index];
}

uint32_t VirtualBusMap::EntryCount() {
  Hold hold(&fLock);
  return static_cast<uint32_t>(fEntries.size());
}

std::unique_ptr<ControlSurface> GroupMaster::CreateSurface(GroupMaster* group, const SurfaceEntry& entry) {
  switch (entry.fType) {
    case kSurfaceMackie:
    case kSurfaceMackieExtender: return std::make_unique<MasterMackieControl>(group, entry);
    case kSurfaceHUI: return std::make_unique<MasterHUI>(group, entry);
    case kSurfaceSak2k: return std::make_unique<MasterSak2k>(group, entry);
    default: return nullptr;
  }
}

GroupMaster::GroupMaster(const std::vector<SurfaceEntry>& surfaces, const GroupState& state) : fState(state) {
  std::vector<std::pair<uint32_t, std::unique_ptr<ControlSurface>>> built;
  for (const SurfaceEntry& entry : surfaces) {
    if (entry.fGroupID != fState.fGroupID) continue;
    if (auto surface = CreateSurface(this, entry)) {
      built.emplace_back(entry.fGroupPos, std::move(surface));
      fStripCount += 8;
    }
  }
  std::stable_sort(built.begin(), built.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& b : built) fSurfaces.push_back(std::move(b.second));
}

GroupMaster::~GroupMaster() {
  BlankAll();
  while (!fSurfaces.empty()) fSurfaces.pop_back();
}

void GroupMaster::AttachHost(Host* host) {
  fBusy = true;
  VirtualBusMap::AddHost(host);
  for (auto& surface : fSurfaces) {
    surface->Port().Open();
    surface->Start();
  }
  if (!fFollowedHost) SelectMix(fState.fSelectedMix);
  fBusy = false;
}

void GroupMaster::DetachHost(Host* host) {
  fBusy = true;
  VirtualBusMap::RemoveHost(host);
  if (!fFollowedHost) SelectMix(0);
  if (!fFollowedHost) {
    BlankAll();
    for (auto& surface : fSurfaces) surface->Port().Close();
  }
  fBusy = false;
}

void GroupMaster::SelectMix(uint32_t index) {
  VirtualBusMap::SelectEntry(index);
  if (!fFollowedHost) return;
  fState.fSelectedMix = fSelected;
  if (!fBusy) {
    PlugInValueRequest request{};
    request.kind = 8;
    request.parameter = 4;
    request.mix = fFollowedMix;
    fFollowedHost->Set(&request);
  }
  fChannelCount = QueryValue(fFollowedHost, 1, 2048, fFollowedMix, 0);
  SetMixMode(fMixView);
}

void GroupMaster::SetMixMode(bool on) {
  fMixView = on;
  SetVpotMode(false);
}

void GroupMaster::SetVpotMode(bool trim) {
  fTrimMode = trim;
  RefreshAll();
}

void GroupMaster::Scroll(bool left, uint32_t step) {
  const uint32_t n = fMixView ? EntryCount() : fChannelCount;
  uint32_t& offset = fMixView ? fState.fMixOffset : fState.fChannelOffset;
  if (n <= fStripCount) {
    offset = 0;
  } else if (left) {
    offset = offset > step ? offset - step : 0;
  } else {
    offset = std::min(offset + step, n - fStripCount);
  }
  RefreshAll();
}

void GroupMaster::RefreshAll() {
  for (size_t j = 0; j < fSurfaces.size(); ++j) {
    const uint32_t shift = static_cast<uint32_t>(8 * j);
    if (fMixView) fSurfaces[j]->RefreshMixes(fState.fMixOffset + shift);
    else fSurfaces[j]->RefreshChannels(fState.fChannelOffset + shift);
  }
  fRefresh = true;
}

void GroupMaster::BlankAll() {
  for (auto& surface : fSurfaces) surface->Blank();
  fSoloLamp = false;
}

void GroupMaster::Poll(Host* host) {
  if (!host || host != fFollowedHost) return;
  for (auto& surface : fSurfaces) surface->Poll();
  for (auto& surface : fSurfaces) surface->SendFaders(fRefresh);
  fRefresh = false;
  PollSolo();
}

void GroupMaster::PollSolo() {
  const uint32_t now = TickTime();
  // Wrap-safe: "later than" by the signed difference.
  if (static_cast<int32_t>(now - fNextSoloPoll) <= 0) return;
  fNextSoloPoll = now + 45;
  const bool before = fSoloLamp;
  if (fSoloLamp) {
    fSoloLamp = false;
  } else {
    for (uint32_t c = 0; c < fChannelCount && fFollowedHost; ++c)
      if (QueryValue(fFollowedHost, 1, 32, fFollowedMix, c) != 0) {
        fSoloLamp = true;
        break;
      }
  }
  if (fSoloLamp != before)
    for (auto& surface : fSurfaces) surface->SetLamp(kLampSoloActive, fSoloLamp);
}

void GroupMaster::Press(uint32_t selector, uint32_t pressed, uint32_t modifiers, bool isPress) {
  if (!fFollowedHost) return;
  fState.fSelectedMix = fSelected;
  if (fBusy || (!isPress && (modifiers & kOption))) return;
  PlugInValueRequest request{};
  request.kind = 2;
  request.parameter = 1024;
  request.mix = fFollowedMix;
  request.value = modifiers;
  fFollowedHost->Set(&request);
  request = PlugInValueRequest{};
  request.kind = 2;
  request.parameter = selector;
  request.mix = fFollowedMix;
  request.value = pressed;
  fFollowedHost->Set(&request);
  request = PlugInValueRequest{};
  request.kind = 2;
  request.parameter = 1024;
  request.mix = fFollowedMix;
  fFollowedHost->Set(&request);
}

void GroupMaster::DoAction(int action, uint32_t modifiers) {
  switch (action) {
    case 7: SetVpotMode(false); break;
    case 8: SetVpotMode(true); break;
    case 9: SetMixMode(false); break;
    case 10: SetMixMode(true); break;
    case 11:
    case 15: Scroll(true, 1); break;
    case 12:
    case 16: Scroll(false, 1); break;
    case 13:
    case 17: Scroll(true, 8); break;
    case 14:
    case 18: Scroll(false, 8); break;
    case 19: PressTalkback(1, modifiers, true); break;
    case 20: PressTalkback(0, modifiers, false); break;
    case 21: PressListenback(1, modifiers, true); break;
    case 22: PressListenback(0, modifiers, false); break;
    default: break;
  }
}

void GroupMaster::HandleCommand(const PlugInCommandRequest* request) {
  fBusy = true;
  if (request && fFollowedHost) {
    if (request->kind == 2 && request->parameter == 1) SelectMix(fSelected);
    else if (request->kind == 2 && request->parameter == 2) RefreshAll();
    if (request->kind == 8 && request->parameter == 1) {
      Host* h = fFollowedHost;
      const uint32_t i = fSelected;
      VirtualBusMap::RemoveHost(h);
      VirtualBusMap::AddHost(h);
      if (!fFollowedHost) SelectMix(i);
    }
    for (auto& surface : fSurfaces) surface->HandleNotification(request);
  }
  fBusy = false;
}
