// The control device's requests: create and close keep the open-handle
// count and detach a closed handle's sessions; device control turns the
// four requests of the protocol into gateway calls, and serves kernel
// callers the gateway entry with the raw code 4.
#pragma once

#include "platform/wdm/wdm.h"

class ApiMethodHost;

class ControlDispatch {
 public:
  // Sets the driver's create, cleanup, close and device-control routines.
  static void Install(PDRIVER_OBJECT driver);
  // The shell is present from Start to Stop; `controlDevice` is the device
  // whose create and close succeed. Stop detaches every session still
  // attached through a handle.
  static void Start(PDEVICE_OBJECT controlDevice);
  static void Stop();

  // The control device of another driver on the same machine that speaks
  // this protocol with a method host of its own: its creates, closes and
  // device controls are served as the shell's own device's are, and the
  // sessions attached through it belong to `host`. False when the table of
  // such devices is full. Kernel clients asking it for the gateway entry
  // get one of its own, whose sessions belong to `host` too. After
  // RemoveDevice its requests fail and its entry opens no session; sessions
  // still attached go with their handles' close.
  static bool AddDevice(PDEVICE_OBJECT device, ApiMethodHost* host);
  static void RemoveDevice(PDEVICE_OBJECT device);

  static NTSTATUS DispatchCreate(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS DispatchCleanup(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS DispatchClose(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp);

  // Handles open on the control device.
  static LONG OpenHandles();
};
