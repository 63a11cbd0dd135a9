// The device list manager's interface that an OSC server calls to move a
// client from every other interface's server to its own.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/Source/Device/ShellServicesFwd.h"
#include "mixer/osc/OSCEndpoint.h"

class OSCLayoutDescriptionCache;
struct OSCServerStatus;

class DeviceListManagerClient {
 public:
  virtual ~DeviceListManagerClient() = default;
  // Removes the client from the OSC server of every controller but `caller`.
  virtual void DetachOSCClient(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name,
                               DeviceControllerClient* caller) = 0;

  // What the console's device controllers ask of the device list; the
  // defaults answer as a list with no controllers.
  // A device's window became active (or inactive): that controller becomes
  // the active one and the menus follow.
  virtual void WindowActivationChanged(DeviceControllerClient* /*controller*/, bool /*active*/) {}
  // A device's window closed; the program ends with the last one.
  virtual void WindowClosed(DeviceControllerClient* /*controller*/) {}
  virtual bool GetHardwareFollowsConsole() { return true; }
  // May come from any thread: only notes that the list must be rebuilt.
  virtual void RequestRescan() {}

  // What the OSC configuration window asks of the list. Empties the vector,
  // then appends one status per device controller, in device order, with
  // the controller filled in.
  virtual void GetOSCServerStatuses(std::vector<OSCServerStatus>& statuses);
  // The application's layout descriptions (null: the installed cache).
  virtual OSCLayoutDescriptionCache* GetOSCLayoutCache() { return nullptr; }
  // A controller added or removed an OSC client from its own menu: the OSC
  // configuration window, when there is one, rebuilds its list.
  virtual void OSCClientsChanged() {}
};
