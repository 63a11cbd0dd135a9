#include "mixer/Source/Device/CoreDeviceTick.h"

#include "mixer/Source/Device/CoreDevice.h"

namespace {

// Closes the OSC batch it opened, also when a step throws.
class OSCBatch {
 public:
  explicit OSCBatch(CoreDeviceTickHost& host) : fHost(host) { fHost.OpenOSCBatch(); }
  ~OSCBatch() {
    try {
      fHost.CloseOSCBatch();
    } catch (...) {
    }
  }
  OSCBatch(const OSCBatch&) = delete;
  OSCBatch& operator=(const OSCBatch&) = delete;

 private:
  CoreDeviceTickHost& fHost;
};

void Tick(CoreDevice& device, CoreDeviceTickHost& host) {
  const uint32_t flags = device.GetStatusFlags();
  if (flags & kCoreStatusSilent) return;
  if (flags & kCoreStatusChanged) {
    host.RefreshFromDevice();
    host.RebuildPhonesMenu();
    device.ClearStatusFlags();
  } else if (flags != 0) {
    device.ClearStatusFlags();
  }
  if (host.IsReadyForTraffic()) {
    {
      OSCBatch batch(host);
      device.ExchangeMessages(0);
      device.UpdateDeviceState(0);
    }
    {
      OSCBatch batch(host);
      device.PollMeters();
    }
    host.FlushOSC();
  }
  host.PumpControlSurfaces();
}

}  // namespace

void RunCoreDeviceTick(CoreDevice& device, CoreDeviceTickHost& host) {
  try {
    Tick(device, host);
  } catch (...) {
    // A failed step is retried by the next tick.
  }
}

std::vector<PhonesAssignEntry> PhonesAssignEntries(CoreDevice& device) {
  std::vector<PhonesAssignEntry> entries;
  for (uint32_t index = 0;; ++index) {
    PhonesAssignEntry entry;
    if (!device.GetPhonesAssignName(index, entry)) break;
    entries.push_back(std::move(entry));
  }
  return entries;
}
