// The window manager of a device by its family: the effects-mixer FireWire
// interfaces, the first and second USB interfaces, the older FireWire
// interfaces, and the Lorvak family with the PCI card. The device controller passes itself, its next
// request handler and the device; null for an unknown type.
#pragma once

#include <memory>

class Device;
class DeviceControllerClient;
class WindowManager;
namespace Orvanta {
class RequestHandler;
}

std::unique_ptr<WindowManager> MakeWindowManager(DeviceControllerClient* client, Orvanta::RequestHandler* next,
                                                 Device* device);
