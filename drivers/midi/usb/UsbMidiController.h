// One attached USB MIDI interface as the driver holds it: the context of
// its functional device. It owns the interface's UsbMidiDevice, its remove
// lock, its connection to the software bus and its child there, and the
// byte pipe of the control device; its device index comes from the
// driver-wide list of interfaces.
#pragma once

#include "drivers/bus/include/ChildBus.h"
#include "drivers/midi/usb/UsbMidiDeviceBase.h"

class BytePipe;

// Finds a reply in the bytes read back, the first place it begins (0xFF in
// the pattern matches any byte); true when the whole pattern matched, its bytes then
// in `match` (as long as the pattern).
bool UsbMidiMatchReply(const UCHAR* reply, ULONG count, const UCHAR* pattern, ULONG length, UCHAR* match);

class UsbMidiController final : public BusClient, public UsbMidiHost, public UsbMidiPoolObject {
 public:
  enum PnpState { kStopped = 0, kStarted = 1, kStopPending = 2, kRemovePending = 3, kSurpriseRemoved = 4, kRemoved = 5 };

  UsbMidiController();
  ~UsbMidiController();

  // ---- BusClient ----
  void Disconnect() override;

  // ---- UsbMidiHost ----
  PDEVICE_OBJECT LowerDevice() override { return fLower; }
  PDEVICE_OBJECT FunctionDevice() override { return fFdo; }
  bool AcquireRemoveLock() override;
  void ReleaseRemoveLock() override;
  bool IsRemoved() override { return fRemoved != 0; }
  ULONG DeviceIndex() override;

  // AddDevice's steps after the device exists.
  NTSTATUS Attach(PDRIVER_OBJECT driver, PDEVICE_OBJECT fdo, PDEVICE_OBJECT pdo);
  // The start sequence after the lower drivers started the device.
  NTSTATUS StartInterface();
  // Removes the child, the byte pipe, and stops the device.
  void StopInterface();
  // The remove: marks removed, waits for the requests inside.
  void MarkRemovedAndDrain();
  // The byte pipe's request (passive, in the caller's context).
  NTSTATUS ServeBytePipe(PIRP irp);
  void PausePorts();
  void ResumePorts();

  PDEVICE_OBJECT fFdo = nullptr;
  PDEVICE_OBJECT fLower = nullptr;
  PDEVICE_OBJECT fPdo = nullptr;
  LONG fState = kStopped;
  LONG fSavedState = kStopped;
  // The device power state last set (D1-D3 before they go down, D0 once
  // the lower drivers completed it), and the capabilities the bus
  // reported at the last query.
  volatile LONG fDevicePower = PowerDeviceD0;
  DEVICE_CAPABILITIES fCapabilities{};
  UsbMidiDeviceBase* fDevice = nullptr;

 private:
  void ConnectToBus();
  void AddChild();
  void RemoveChild();
  void RunIdentityExchange();

  volatile LONG fRemoved = 0;
  volatile LONG fRequests = 1;
  KEVENT fRemoveEvent;
  KMUTEX fMutex;
  ChildBus* fBus = nullptr;
  ULONG fChild = 0;
  BytePipe* fPipe = nullptr;
  PVOID fNotification = nullptr;
};
