// The device list manager's interface that an OSC server calls to move a
// client from every other interface's server to its own.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"
#include "mixer/Source/Device/ShellServicesFwd.h"
#include "mixer/osc/OSCEndpoint.h"

class DeviceListManagerClient {
 public:
  virtual ~DeviceListManagerClient() = default;
  // Removes the client from the OSC server of every controller but `caller`.
  virtual void DetachOSCClient(const OSCEndpoint& endpoint, uint32_t transportKind, const UString& name,
                               DeviceControllerClient* caller) = 0;
};
