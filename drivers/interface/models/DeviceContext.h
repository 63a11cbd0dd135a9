// The functional device of one unit as its driver model sees it: the device
// object the model references, the I/O guard it holds around deferred work,
// and, on PCI Express, the transport provider the device made while finding
// out which product it is (handed over to the model).
#pragma once

#include "platform/wdm/wdm.h"

class RemoveGate;
class TransportProvider;

struct DeviceContext {
  PDEVICE_OBJECT deviceObject = nullptr;
  RemoveGate* ioGuard = nullptr;
  TransportProvider* thunderboltProvider = nullptr;
};
