// The function device of one FireWire unit of a video interface: its
// removal gate, Plug and Play state and power handling, the per-unit
// device interface, and the unit's node, made when the device starts.
#pragma once

#include "drivers/video/fwvideo/FWVideoPool.h"
#include "drivers/video/fwvideo/RemovalGate.h"
#include "platform/wdm/wdm.h"

class FireWireNode;
class FWVideoDeviceManager;

class FWVideoDevice : public FWVideoObject {
 public:
  enum PnpState : ULONG { kStopped = 0, kStarted = 1, kStopPending = 2, kRemovePending = 3, kSurpriseRemoved = 4, kRemoved = 5 };

  static NTSTATUS AddDevice(FWVideoDeviceManager* manager, PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo);
  // The record of a function device object (null for others).
  static FWVideoDevice* Of(PDEVICE_OBJECT device);

  virtual ~FWVideoDevice();
  virtual void OnSystemSleep();
  virtual void OnPowerUp();
  virtual void StartHook();

  NTSTATUS DispatchPnp(PIRP irp);
  NTSTATUS DispatchPower(PIRP irp);
  NTSTATUS DispatchSystemControl(PIRP irp);

  PDEVICE_OBJECT Pdo() const { return fPdo; }
  PDEVICE_OBJECT Fdo() const { return fFdo; }
  PDEVICE_OBJECT Lower() const { return fLower; }
  FireWireNode* Node() const { return fNode; }
  ULONG State() const { return fState; }
  PKMUTEX Mutex() { return &fMutex; }
  RemovalGate& Gate() { return fGate; }

 private:
  FWVideoDevice(FWVideoDeviceManager* manager, PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo);
  NTSTATUS ForwardAndWait(PIRP irp);
  NTSTATUS Forward(PIRP irp);
  NTSTATUS Complete(PIRP irp, NTSTATUS status);
  void Leave();
  static NTSTATUS OnSystemPowerDone(PDEVICE_OBJECT, PIRP irp, PVOID context);
  static void OnDevicePowerForS0(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK);
  static void OnDevicePowerForSleep(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK);
  static NTSTATUS OnDeviceD0Done(PDEVICE_OBJECT, PIRP irp, PVOID context);

  FWVideoDeviceManager* fManager;
  RemovalGate fGate;
  PDEVICE_OBJECT fPdo;
  PDEVICE_OBJECT fFdo = nullptr;
  PDEVICE_OBJECT fLower = nullptr;
  PDRIVER_OBJECT fDriver;
  ULONG fState = kStopped;
  ULONG fSavedState = kStopped;
  KMUTEX fMutex;
  UNICODE_STRING fInterfaceLink{};
  FireWireNode* fNode = nullptr;
  bool fListed = false;
  PIRP fPendingSystemIrp = nullptr;
};
