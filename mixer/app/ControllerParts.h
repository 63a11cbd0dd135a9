// What the console builds for one attached interface, and how it finds the
// attached interfaces: the model class of a device type, the core device
// and the window manager of its transport kind, whether the OSC server goes
// on the network. The device list and its controllers build everything
// through the installed parts; the default parts are the real classes, and
// a test installs parts of its own (a simulated core device, a listed set
// of interfaces). A kind without a class yet gets none, which the
// controller handles like a device without that part. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/Source/Device/ShellServicesFwd.h"

class CoreDevice;
class Device;
class HardwarePnPListener;
class WindowManager;
namespace Orvanta {
class RequestHandler;
}

// Transport kinds of the device types; -1 for a type without a model.
enum TransportKind : int {
  kTransportNone = -1,
  kTransportLegacyFireWire = 0,
  kTransportLorvak = 1,
  kTransportFireWireFX = 2,
  kTransportFirstUSB = 3,
  kTransportPCICard = 4,
  kTransportSecondUSB = 5,
};

TransportKind TransportKindOfType(int32_t deviceType);

class ControllerParts {
 public:
  virtual ~ControllerParts() = default;

  // The model class of the type; null for type 5 and every type not known.
  virtual std::unique_ptr<Device> MakeModel(const DeviceInfo& info);
  virtual std::unique_ptr<CoreDevice> MakeCoreDevice(TransportKind kind, DeviceControllerClient* client,
                                                     Device* device, const DeviceInfo& info);
  virtual std::unique_ptr<WindowManager> MakeWindowManager(TransportKind kind, DeviceControllerClient* client,
                                                           Orvanta::RequestHandler* next, Device* device);
  // Whether a controller's OSC server opens its UDP transport.
  virtual bool StartsOSCNetwork() { return true; }
  // Fills the list with one record per attached interface.
  virtual void GetAttachedDevices(HardwarePnPListener& listener, std::vector<DeviceInfo>& list);

  // The installed parts (the default ones unless a test installed others).
  static ControllerParts& Installed();
  // Not owned; null brings the default parts back.
  static void Install(ControllerParts* parts);
};
