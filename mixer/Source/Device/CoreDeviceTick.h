// The 30 Hz service of one interface's core device, as its controller runs
// it: status flags, message exchange, state update, meters, then the
// control-surface pump. The controller supplies what it owns through
// CoreDeviceTickHost.
#pragma once

#include <vector>

#include "mixer/Source/Device/PhonesAssignEntry.h"

class CoreDevice;

class CoreDeviceTickHost {
 public:
  virtual ~CoreDeviceTickHost() = default;
  // The hardware state changed: refresh the views of the controller.
  virtual void RefreshFromDevice() = 0;
  // Rebuild the phones menu (from PhonesAssignEntries).
  virtual void RebuildPhonesMenu() = 0;
  // The device model can take parameter traffic.
  virtual bool IsReadyForTraffic() = 0;
  virtual void OpenOSCBatch() = 0;
  virtual void CloseOSCBatch() = 0;
  virtual void FlushOSC() = 0;
  virtual void PumpControlSurfaces() = 0;
};

// One tick. Whatever the core device or the host throws ends the tick
// quietly (an OSC batch that was opened is closed first); the next tick runs
// as usual.
void RunCoreDeviceTick(CoreDevice& device, CoreDeviceTickHost& host);

// The entries of the phones menu: GetPhonesAssignName with 0, 1, 2 ... until
// it answers false.
std::vector<PhonesAssignEntry> PhonesAssignEntries(CoreDevice& device);
