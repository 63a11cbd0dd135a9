#include "drivers/interface/transports/usb/USBBusTime.h"

#include "drivers/interface/transports/usb/UsbRoutines.h"

USBBusTime::USBBusTime(PDEVICE_OBJECT lower) {
  KeInitializeSpinLock(&fLock);
  if (!NT_SUCCESS(QueryUsbdiInterface(lower, USB_BUSIF_USBDI_VERSION_0, sizeof fInterface, &fInterface)))
    fInterface = {};
  if (fInterface.QueryBusTime) fInterface.QueryBusTime(fInterface.BusContext, &fLast);
}

USBBusTime::~USBBusTime() {
  if (fInterface.InterfaceDereference) fInterface.InterfaceDereference(fInterface.BusContext);
}

uint64_t USBBusTime::Extend(ULONG value) {
  if (value < fLast) fHigh += 1ull << 32;
  fLast = value;
  return fHigh + value;
}

uint64_t USBBusTime::GetBusTime() {
  // Read under the lock, as the timed read does: values extended in the
  // order they were read never step back, so only a real wrap of the
  // counter adds to the high part (a read overtaken by another thread's
  // would count as one and put the frame 2^32 ahead).
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  ULONG value = 0;
  if (fInterface.QueryBusTime) fInterface.QueryBusTime(fInterface.BusContext, &value);
  const uint64_t frame = Extend(value);
  KeReleaseSpinLock(&fLock, old);
  return frame;
}

void USBBusTime::GetBusTimeTimed(uint64_t* frame, int64_t* before, int64_t* after) {
  KIRQL old;
  KeAcquireSpinLock(&fLock, &old);
  KIRQL high;
  KeRaiseIrql(HIGH_LEVEL, &high);
  ULONG value = 0;
  const int64_t a = KeQueryPerformanceCounter(nullptr).QuadPart;
  if (fInterface.QueryBusTime) fInterface.QueryBusTime(fInterface.BusContext, &value);
  const int64_t b = KeQueryPerformanceCounter(nullptr).QuadPart;
  KeLowerIrql(high);
  const uint64_t f = Extend(value);
  KeReleaseSpinLock(&fLock, old);
  if (frame) *frame = f;
  if (before) *before = a;
  if (after) *after = b;
}
