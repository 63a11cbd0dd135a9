#include "mixer/app/ControllerParts.h"

#include "mixer/Source/Device/CoreDeviceLorvak.h"
#include "mixer/Source/Device/CoreDeviceSL.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/CoreDeviceWinFWLegacy.h"
#include "mixer/Source/Device/ShellServices.h"
#include "mixer/Source/Device/usb/core/CoreDevicePennaplex.h"
#include "mixer/model/arrival/HardwarePnPListener.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/models/CreateDeviceLegacy.h"
#include "mixer/model/usb/DevicePennaplex.h"
#include "mixer/model/usb/DevicePennaplexII.h"

#include "mixer/console/WindowManager.h"
#if ZARN_HAVE_WINDOW_MANAGERS
#include "mixer/console/WindowManagerFactory.h"
#endif

namespace {

ControllerParts* gInstalled = nullptr;

}  // namespace

TransportKind TransportKindOfType(int32_t type) {
  switch (type) {
    case 2: case 3: case 4: case 7: case 8: case 10: case 11:
      return kTransportLegacyFireWire;
    case 6: case 9: case 21:
      return kTransportLorvak;
    case 12: case 13: case 14: case 15: case 16: case 18: case 20: case 22: case 24:
      return kTransportFireWireFX;
    case 17:
      return kTransportFirstUSB;
    case 19:
      return kTransportPCICard;
    case 23:
      return kTransportSecondUSB;
    default:
      return kTransportNone;
  }
}

std::unique_ptr<Device> ControllerParts::MakeModel(const DeviceInfo& info) {
  switch (TransportKindOfType(info.fDeviceType)) {
    case kTransportNone:
      return nullptr;
    case kTransportFireWireFX:
      return CreateDeviceFX(info);
    case kTransportFirstUSB:
      return std::make_unique<DevicePennaplex>(info);
    case kTransportSecondUSB:
      return std::make_unique<DevicePennaplexII>(info);
    default:
      return CreateDeviceLegacy(info);
  }
}

std::unique_ptr<CoreDevice> ControllerParts::MakeCoreDevice(TransportKind kind, DeviceControllerClient* client,
                                                            Device* device, const DeviceInfo& info) {
  // A construction error reaches the controller's creator.
  switch (kind) {
    case kTransportLegacyFireWire: return std::make_unique<CoreDeviceWinFWLegacy>(client, device, info);
    case kTransportLorvak: return std::make_unique<CoreDeviceLorvak>(client, device, info);
    case kTransportFireWireFX: return std::make_unique<CoreDeviceWinFWFX>(client, device, info);
    case kTransportPCICard: return std::make_unique<CoreDeviceSL>(client, device, info);
    case kTransportFirstUSB:
    case kTransportSecondUSB: return std::make_unique<CoreDevicePennaplex>(client, device, info);
    default: return nullptr;
  }
}

std::unique_ptr<WindowManager> ControllerParts::MakeWindowManager(TransportKind kind, DeviceControllerClient* client,
                                                                  Orvanta::RequestHandler* next, Device* device) {
#if ZARN_HAVE_WINDOW_MANAGERS
  (void)kind;
  return ::MakeWindowManager(client, next, device);
#else
  (void)kind;
  (void)client;
  (void)next;
  (void)device;
  return nullptr;
#endif
}

void ControllerParts::GetAttachedDevices(HardwarePnPListener& listener, std::vector<DeviceInfo>& list) {
  listener.EnumerateDevices(list);
}

ControllerParts& ControllerParts::Installed() {
  static ControllerParts defaults;
  return gInstalled ? *gInstalled : defaults;
}

void ControllerParts::Install(ControllerParts* parts) { gInstalled = parts; }
