// The USB frame counter of one device's bus, extended to 64 bits: the
// USBDI interface (version 0) answers the 32-bit counter, and a value below
// the last one read means the counter wrapped. The timed read ties a frame
// number to the performance counter read just before and after it at the
// highest level.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/bus/usb.h"
#include "platform/wdm/wdm.h"

class USBBusTime : public PoolObject {
 public:
  explicit USBBusTime(PDEVICE_OBJECT lower);
  virtual ~USBBusTime();
  USBBusTime(const USBBusTime&) = delete;
  USBBusTime& operator=(const USBBusTime&) = delete;

  bool IsValid() const { return fInterface.QueryBusTime != nullptr; }
  // The frame number (1 ms frames) extended across 32-bit wraps.
  uint64_t GetBusTime();
  void GetBusTimeTimed(uint64_t* frame, int64_t* counterBefore, int64_t* counterAfter);

 private:
  uint64_t Extend(ULONG value);

  USB_BUS_INTERFACE_USBDI_V0 fInterface = {};
  ULONG fLast = 0;
  uint64_t fHigh = 0;
  KSPIN_LOCK fLock = 0;
};
