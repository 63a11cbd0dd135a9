#include "mixer/Source/Device/usb/PXUserServiceHost.h"

PXUserServiceHost::PXUserServiceHost() : UserServiceHost(kDeviceName) {
  // The device is closed here, so the port is registered by the first Open.
  AddPort();
}

PXUserServiceHost& PXUserServiceHost::Instance() {
  static PXUserServiceHost host;
  return host;
}
