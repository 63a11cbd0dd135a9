// The control device's requests: create and close keep the open-handle
// count and detach a closed handle's sessions; device control turns the
// four requests of the protocol into gateway calls, and serves kernel
// callers the gateway entry with the raw code 4.
#pragma once

#include "platform/wdm/wdm.h"

class ControlDispatch {
 public:
  // Sets the driver's create, cleanup, close and device-control routines.
  static void Install(PDRIVER_OBJECT driver);
  // The shell is present from Start to Stop; `controlDevice` is the device
  // whose create and close succeed. Stop detaches every session still
  // attached through a handle.
  static void Start(PDEVICE_OBJECT controlDevice);
  static void Stop();

  static NTSTATUS DispatchCreate(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS DispatchCleanup(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS DispatchClose(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp);

  // Handles open on the control device.
  static LONG OpenHandles();
};
