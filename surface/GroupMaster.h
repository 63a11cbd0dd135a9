// Surfaces that share a group ID work as one wide console: the group owns
// them, keeps every mix of every attached host (VirtualBusMap), follows one
// mix of one host at a time, and holds the state its surfaces share.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "mixer/app/PlugInRequests.h"
#include "platform/win32/sync.h"
#include "surface/SurfaceEntry.h"

class ControlSurface;

class VirtualBusMap {
 public:
  using Host = QuorlaPlugInApi::QuorlaPlugInHost;
  VirtualBusMap();
  virtual ~VirtualBusMap();
  VirtualBusMap(const VirtualBusMap&) = delete;
  VirtualBusMap& operator=(const VirtualBusMap&) = delete;

  virtual void AddHost(Host* host);
  virtual void RemoveHost(Host* host);
  virtual void SelectEntry(uint32_t index);
  // (null, 0) past the end.
  std::pair<Host*, uint32_t> GetEntry(uint32_t index);
  uint32_t EntryCount();
  Host* FollowedHost() const { return fFollowedHost; }
  uint32_t FollowedMix() const { return fFollowedMix; }
  uint32_t SelectedIndex() const { return fSelected; }

 protected:
  uint32_t fSelected = 0;
  Host* fFollowedHost = nullptr;
  uint32_t fFollowedMix = 0;
  std::vector<std::pair<Host*, uint32_t>> fEntries;
  CRITICAL_SECTION fLock;
};

class GroupMaster : public VirtualBusMap {
 public:
  static constexpr uint32_t kOption = 4;

  GroupMaster(const std::vector<SurfaceEntry>& surfaces, const GroupState& state);
  ~GroupMaster() override;

  void AddHost(Host* host) override { AttachHost(host); }
  void RemoveHost(Host* host) override { DetachHost(host); }
  void SelectEntry(uint32_t index) override { SelectMix(index); }
  virtual void AttachHost(Host* host);
  virtual void DetachHost(Host* host);
  virtual void SelectMix(uint32_t index);
  virtual void HandleCommand(const QuorlaPlugInApi::PlugInCommandRequest* request);

  void Poll(Host* host);
  void Scroll(bool left, uint32_t step);
  void SetMixMode(bool on);
  void SetVpotMode(bool trim);
  void RefreshAll();
  void BlankAll();
  void PressTalkback(uint32_t pressed, uint32_t modifiers, bool isPress) { Press(128, pressed, modifiers, isPress); }
  void PressListenback(uint32_t pressed, uint32_t modifiers, bool isPress) { Press(256, pressed, modifiers, isPress); }
  // A shared button action (7 to 22); 23 and others do nothing.
  void DoAction(int action, uint32_t modifiers);

  uint32_t ChannelCount() const { return fChannelCount; }
  uint32_t StripCount() const { return fStripCount; }
  bool TrimMode() const { return fTrimMode; }
  bool MixView() const { return fMixView; }
  const GroupState& State() const { return fState; }
  const std::vector<std::unique_ptr<ControlSurface>>& Surfaces() const { return fSurfaces; }
  bool SoloLamp() const { return fSoloLamp; }

  static std::unique_ptr<ControlSurface> CreateSurface(GroupMaster* group, const SurfaceEntry& entry);

 private:
  void Press(uint32_t selector, uint32_t pressed, uint32_t modifiers, bool isPress);
  void PollSolo();

  std::vector<std::unique_ptr<ControlSurface>> fSurfaces;
  uint32_t fChannelCount = 0;
  uint32_t fStripCount = 0;
  GroupState fState;
  uint32_t fNextSoloPoll = 0;
  bool fRefresh = false;
  bool fTrimMode = false;
  bool fMixView = false;
  bool fSoloLamp = false;
  bool fBusy = false;
};
