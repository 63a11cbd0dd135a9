// The control-surface plug-in object the console creates: it keeps the
// attached hosts, builds one group per group ID of the registry surface
// list, rebuilds when the MIDI ports or the saved list change, and starts
// the configuration program.
#pragma once

#include <memory>
#include <vector>

#include "mixer/app/PlugInRequests.h"
#include "platform/win32/sync.h"
#include "surface/GroupMaster.h"
#include "surface/SurfaceEntry.h"

class PlugIn final : public QuorlaPlugInApi::IControlSurfacePlugInInterface {
 public:
  using Host = QuorlaPlugInApi::QuorlaPlugInHost;
  using Request = QuorlaPlugInApi::PlugInCommandRequest;
  static constexpr uint32_t kCheckInterval = 300;

  PlugIn();
  ~PlugIn();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  uint32_t STDMETHODCALLTYPE GetApiVersion() override { return 1; }
  void STDMETHODCALLTYPE AttachHost(Host* host) override;
  void STDMETHODCALLTYPE DetachHost(Host* host) override;
  void STDMETHODCALLTYPE Idle(Host* host) override;
  void STDMETHODCALLTYPE HandleCommand(Request* request) override;
  uint8_t STDMETHODCALLTYPE GetInfo(Request* request) override;

  // For tests in the same module build.
  const std::vector<std::unique_ptr<GroupMaster>>& Groups() const { return fGroups; }
  int Rebuilds() const { return fRebuilds; }

 private:
  void RebuildIfChanged();
  void Teardown();
  void SaveGroupStates();
  GroupState FindGroupState(uint32_t id) const;
  bool StartConfiguration();

  ULONG fRefs = 0;
  std::vector<SurfaceEntry> fSurfaces;
  std::vector<Host*> fHosts;
  std::vector<std::unique_ptr<GroupMaster>> fGroups;
  CRITICAL_SECTION fLock;
  std::vector<GroupState> fSaved;
  uint32_t fNextCheck = 0;
  uint32_t fInPorts = 0;
  uint32_t fOutPorts = 0;
  int fRebuilds = 0;
};

// Live plug-ins, factories and server locks.
extern int32_t kModuleObjectCount;
// The module's own handle (found once, as the entry point stores it).
HMODULE ModuleHandle();
