// The bus device: the one functional device object of the software bus on
// its root-enumerated physical device object. Its Plug and Play state, a
// remove lock, power, and the ChildBus it creates when it starts.
#pragma once

#include "drivers/bus/src/BusPool.h"
#include "platform/wdm/wdm.h"

class BusDevice;
class ChildBusObject;

// The bus device's extension; bit 0 of flags is clear, which tells it from
// a child device's extension.
struct BusDeviceExtension {
  ULONG flags;
  PDEVICE_OBJECT lower;
  BusDevice* busDevice;
};
static_assert(sizeof(BusDeviceExtension) == 24);

// Plug and Play states of the bus device.
enum BusPnpState : ULONG {
  kBusStopped = 0,
  kBusStarted = 1,
  kBusStopPending = 2,
  kBusRemovePending = 3,
  kBusSurpriseRemoved = 4,
  kBusRemoved = 5
};

class BusDevice : public BusPoolObject {
 public:
  BusDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT self, PDEVICE_OBJECT lower, PDEVICE_OBJECT pdo);
  virtual ~BusDevice();
  // Called before the bus device is put to sleep, and after it is powered
  // up; the bus has no hardware, so both do nothing.
  virtual void BeforeSleep() {}
  virtual void AfterPowerUp() {}

  NTSTATUS DispatchPnp(PIRP irp);
  NTSTATUS DispatchPower(PIRP irp);
  NTSTATUS DispatchSystemControl(PIRP irp);
  NTSTATUS DispatchDeviceControl(PIRP irp);

  ChildBusObject* Bus() const { return fChildBus; }
  ULONG PnpState() const { return fPnpState; }
  DEVICE_POWER_STATE DevicePower() const { return fDevicePower; }
  PDEVICE_OBJECT Self() const { return fSelf; }

 private:
  bool AcquireRemoveLock();
  void ReleaseRemoveLock();
  NTSTATUS PassDown(PIRP irp);
  NTSTATUS ForwardAndWait(PIRP irp);
  NTSTATUS RemoveDevice(PIRP irp);

  static NTSTATUS SystemPowerUpDone(PDEVICE_OBJECT device, PIRP irp, PVOID context);
  static void D0Done(PDEVICE_OBJECT device, UCHAR minor, POWER_STATE state, PVOID context, PIO_STATUS_BLOCK status);
  static void D3Done(PDEVICE_OBJECT device, UCHAR minor, POWER_STATE state, PVOID context, PIO_STATUS_BLOCK status);
  static NTSTATUS DevicePowerUpDone(PDEVICE_OBJECT device, PIRP irp, PVOID context);
  void PassSystemPowerDown(PIRP irp);

  UNICODE_STRING fName{};  // "\DosDevices\ZARNBUS"
  PDEVICE_OBJECT fLower;
  PDEVICE_OBJECT fPdo;
  PDRIVER_OBJECT fDriver;
  PDEVICE_OBJECT fSelf;
  ULONG fPnpState = kBusStopped;
  ULONG fSavedState = kBusStopped;
  // The remove lock: a removed flag, a count with a bias of 1, an event.
  volatile LONG fRemoved = 0;
  volatile LONG fRequests = 1;
  KEVENT fRemoveEvent;
  ChildBusObject* fChildBus = nullptr;
  DEVICE_POWER_STATE fDevicePower = PowerDeviceD0;
};
