// The Values behind the channel names an analysis window shows: the active
// I/O configuration, the host inputs feeding the analysis left and right
// channels, and the hardware input each host input is assigned to. The
// window attaches as a listener of all of them and, on a change, asks
// Contains (or compares the three device Values itself) to tell a routing
// change from anything else it hears. Embedded by value in its owner.
// UI thread only.
#pragma once

#include <vector>

class Device;
class UIControl;
class Value;

class AnalysisToolsChannelNameDependencyList {
 public:
  explicit AnalysisToolsChannelNameDependencyList(Device* device = nullptr) : fDevice(device) {}
  // Removes no listeners: owners detach first.
  virtual ~AnalysisToolsChannelNameDependencyList() = default;

  // Registers the listener on kActiveIOID, kScopeLHostInID, kScopeRHostInID
  // and every host input's kHostInputAssign; nothing without a device.
  void Attach(UIControl* listener);
  void Detach(UIControl* listener);
  // Whether the Value is one of the host input assignments.
  bool Contains(Value* value) const;

  Device* fDevice;
  Value* fActiveIO = nullptr;
  Value* fLeftHostInput = nullptr;
  Value* fRightHostInput = nullptr;
  std::vector<Value*> fHostInputAssignments;
};
