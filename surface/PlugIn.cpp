#include "surface/PlugIn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/mfc/shellapi.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/winmm/mmsystem.h"
#include "surface/SurfaceList.h"

int32_t kModuleObjectCount = 0;

uint32_t TickTime() { return (GetTickCount() / 100) * 6; }

namespace {

struct Hold {
  explicit Hold(CRITICAL_SECTION* lock) : fLock(lock) { EnterCriticalSection(fLock); }
  ~Hold() { LeaveCriticalSection(fLock); }
  CRITICAL_SECTION* fLock;
};

}  // namespace

PlugIn::PlugIn() { InitializeCriticalSection(&fLock); }

PlugIn::~PlugIn() { DeleteCriticalSection(&fLock); }

HRESULT PlugIn::QueryInterface(REFIID iid, void** object) {
  std::fputs("PlugIn SimpleQueryInterface\n", stdout);
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == QuorlaPlugInApi::CLSID_QuorlaControlSurfaces || iid == IID_IUnknown ||
      iid == QuorlaPlugInApi::IID_IControlSurfacePlugInInterface) {
    *object = static_cast<QuorlaPlugInApi::IControlSurfacePlugInInterface*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG PlugIn::AddRef() { return ++fRefs; }

ULONG PlugIn::Release() {
  const ULONG left = --fRefs;
  if (left == 0) {
    {
      Hold hold(&fLock);
      Teardown();
    }
    --kModuleObjectCount;
    delete this;
  }
  return left;
}

void PlugIn::AttachHost(Host* host) {
  Hold hold(&fLock);
  if (!host || std::find(fHosts.begin(), fHosts.end(), host) != fHosts.end()) return;
  fHosts.push_back(host);
  Teardown();
  RebuildIfChanged();
  for (auto& group : fGroups) group->AttachHost(host);
}

void PlugIn::DetachHost(Host* host) {
  Hold hold(&fLock);
  auto it = std::find(fHosts.begin(), fHosts.end(), host);
  if (it != fHosts.end()) fHosts.erase(it);
  if (fHosts.empty()) Teardown();
  for (auto& group : fGroups) group->DetachHost(host);
}

void PlugIn::Idle(Host* host) {
  Hold hold(&fLock);
  try {
    const uint32_t now = TickTime();
    if (!fHosts.empty()) {
      for (auto& group : fGroups) group->Poll(host);
      if (static_cast<int32_t>(now - fNextCheck) > 0) {
        fNextCheck = now + kCheckInterval;
        RebuildIfChanged();
      }
    }
  } catch (...) {
  }
}

void PlugIn::RebuildIfChanged() {
  if (fHosts.empty()) return;
  const uint32_t outs = midiOutGetNumDevs();
  const uint32_t ins = midiInGetNumDevs();
  bool rebuild = outs != fOutPorts || ins != fInPorts;
  if (!rebuild) rebuild = SurfaceList::TakeChangePending();
  if (!rebuild) return;
  Teardown();
  fOutPorts = outs;
  fInPorts = ins;
  fSurfaces = SurfaceList::ReadSurfaceList();
  ++fRebuilds;
  std::vector<uint32_t> ids;
  for (const SurfaceEntry& entry : fSurfaces) {
    if (std::find(ids.begin(), ids.end(), entry.fGroupID) != ids.end()) continue;
    ids.push_back(entry.fGroupID);
    fGroups.push_back(std::make_unique<GroupMaster>(fSurfaces, FindGroupState(entry.fGroupID)));
  }
  for (Host* host : fHosts)
    for (auto& group : fGroups) group->AttachHost(host);
}

void PlugIn::SaveGroupStates() {
  for (const auto& group : fGroups) {
    const GroupState& state = group->State();
    auto it = std::find_if(fSaved.begin(), fSaved.end(), [&](const GroupState& s) { return s.fGroupID == state.fGroupID; });
    if (it != fSaved.end()) *it = state;
    else fSaved.push_back(state);
  }
}

void PlugIn::Teardown() {
  SaveGroupStates();
  fInPorts = 0;
  fOutPorts = 0;
  while (!fGroups.empty()) fGroups.pop_back();
  fSurfaces.clear();
}

GroupState PlugIn::FindGroupState(uint32_t id) const {
  for (const GroupState& state : fSaved)
    if (state.fGroupID == id) return state;
  return GroupState{id, 0, 0, 0};
}

bool PlugIn::StartConfiguration() {
  WCHAR path[1024] = {};
  const DWORD length = GetModuleFileNameW(ModuleHandle(), path, 1024);
  if (length == 0 || length >= 1024) return false;
  std::u16string folder(reinterpret_cast<const char16_t*>(path), length);
  const size_t slash = folder.rfind(u'\\');
  if (slash == std::u16string::npos) return false;
  folder.resize(slash + 1);
  // Started by its full path, so that no program of the same name found
  // elsewhere runs in its place.
  const std::u16string program = folder + u"QuorlaMackieConfig.exe";
  ShellExecuteW(nullptr, reinterpret_cast<LPCWSTR>(u"open"), reinterpret_cast<LPCWSTR>(program.c_str()), nullptr,
                reinterpret_cast<LPCWSTR>(folder.c_str()), SW_SHOW);
  return true;
}

void PlugIn::HandleCommand(Request* request) {
  Hold hold(&fLock);
  if (!request) return;
  if (request->kind == 8 && request->parameter == 2 && StartConfiguration()) return;
  for (auto& group : fGroups) group->HandleCommand(request);
}

uint8_t PlugIn::GetInfo(Request* request) {
  Hold hold(&fLock);
  if (!request || !request->sender || request->kind != 4) return 0;
  if (request->parameter == 1) {
    std::memset(request->text, 0, sizeof(request->text));
    std::strcpy(request->text, "Quorla Control Surfaces");
    return 1;
  }
  if (request->parameter == 2) {
    request->value = 1;
    return 1;
  }
  return 0;
}
