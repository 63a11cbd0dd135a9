// Tells the mixer console when interfaces come and go and lists the
// interfaces that are attached. The console's device list manager derives
// from it and answers the virtual operations.
//
// The listener registers the console as a client of the interface driver,
// so that the driver's event notifications reach DriverNotification on the
// driver session's notification thread (the derived class registers at the
// end of its constructor and unregisters first in its destructor, or the
// first listing registers), and hears device-interface
// arrivals and removals of the interface driver's class through
// DeviceInterfaceChanged (the notification window's handling).
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/Source/Device/ShellServicesFwd.h"
#include "platform/ui/ui_types.h"

class HardwarePnPListener {
 public:
  // The interface driver's device interface class.
  static constexpr GUID kInterfaceClass = {0x8CE6EECA, 0xFE3B, 0x4CE3, {0x88, 0xF4, 0x16, 0xA1, 0xB9, 0x6A, 0x56, 0x5B}};
  static constexpr uint32_t kDeviceArrival = 0x8000;         // DBT_DEVICEARRIVAL
  static constexpr uint32_t kDeviceRemoveComplete = 0x8004;  // DBT_DEVICEREMOVECOMPLETE

  HardwarePnPListener();
  virtual ~HardwarePnPListener();
  HardwarePnPListener(const HardwarePnPListener&) = delete;
  HardwarePnPListener& operator=(const HardwarePnPListener&) = delete;

  // An interface arrived or left, or a driver event calls for a new list.
  // May run on the driver's notification thread: only note the request.
  virtual void RequestRescan() {}
  // Not called here; the owner rebuilds its device list.
  virtual void Rescan() {}
  // A driver event arrived; `flags` are the status bits for the core devices.
  virtual void DeviceFlagsChanged(uint32_t flags) { (void)flags; }

  // Empties `list` and fills it with one entry per attached interface: the
  // interface driver's, then the USB interfaces behind the service host. A
  // driver error while listing the interface driver's throws CnslException.
  void EnumerateDevices(std::vector<DeviceInfo>& list);

  // A device-change broadcast of a device interface: an arrival or a
  // completed removal of the interface driver's class requests a rescan.
  void DeviceInterfaceChanged(uint32_t event, const GUID& interfaceClass);

  bool IsRegistered() const { return fRegistered; }
  // The hidden window that receives the device-change broadcasts; null
  // when it could not be made.
  HWND NotificationWindow() const { return fWindow; }
  // The interface driver's id of the console's client, shared by all
  // listeners of the process; 0 when none.
  static uint32_t DriverClientID();

  // The driver's event notifications (context: the listener).
  static void DriverNotification(uint64_t context, uint32_t eventBits, uint32_t first, uint32_t second);
  // The driver's period ticks; nothing is kept of them, the target exists so
  // that the driver keeps posting ticks to the console.
  static void TickCallback(uint64_t context, const void* stamp);

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  // Registers the console's driver client (nothing when it is registered).
  void RegisterDriverClient();
  // Ends the driver's notifications to this listener; a derived class calls
  // it first in its destructor, so that none reaches it half destroyed.
  void UnregisterDriverClient();

 private:
  void CreateNotificationWindow();
  // Appends the USB interfaces: their model's name (numbered " - n" when
  // two or more), the serial in the unique ID, the service ID as device id.
  void ListUsbInterfaces(std::vector<DeviceInfo>& list);

  HWND fWindow = nullptr;
  bool fRegistered = false;
};
