// One attached interface as the driver's functional device: created by
// add-device on the physical device its bus reports, it answers the Plug
// and Play, power and WMI requests of that stack, publishes the
// per-interface device interface, and owns the interface's driver model
// from its start (FunctionalDevice::Start, beside the models) until its
// removal.
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/interface/shell/ControlDevice.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "platform/wdm/wdm.h"

class Driver;
class TransportProvider;
class FunctionalDeviceBase;

// The 24-byte extension of the driver's device objects.
struct ShellDeviceExtension {
  uint32_t marker;  // 0: a functional device; ControlDevice::kMarker: the control device
  FunctionalDeviceBase* device;
  PDEVICE_OBJECT lower;
};
static_assert(sizeof(ShellDeviceExtension) == 24);

// The generic functional device: Plug and Play state, power and the gate.
class FunctionalDeviceBase : public PoolObject {
 public:
  // {3AEF6DCB-3606-45FA-BFAD-9F9B3AAF6EA1}
  static const GUID kDeviceInterface;
  enum PnpState : uint32_t { kStopped, kStarted, kStopPending, kRemovePending, kSurpriseRemoved, kRemoved };

  FunctionalDeviceBase(ControlDevice* control, PDRIVER_OBJECT driver, PDEVICE_OBJECT physical);
  virtual ~FunctionalDeviceBase();
  FunctionalDeviceBase(const FunctionalDeviceBase&) = delete;
  FunctionalDeviceBase& operator=(const FunctionalDeviceBase&) = delete;

  // Creates and attaches the device object; the status of the first
  // failure (everything made on the way undone).
  NTSTATUS Construct();

  virtual void OnSleep(PIRP request) = 0;
  virtual void OnWake() = 0;
  virtual bool Start(PCM_PARTIAL_RESOURCE_LIST resources) = 0;
  virtual void OnRemove(PIRP request) = 0;

  NTSTATUS DispatchPnp(PIRP irp);
  NTSTATUS DispatchPower(PIRP irp);
  NTSTATUS DispatchWmi(PIRP irp);

  PDEVICE_OBJECT DeviceObject() const { return fDevice; }
  PDEVICE_OBJECT LowerDevice() const { return fLower; }
  PDEVICE_OBJECT PhysicalDevice() const { return fPhysical; }
  // Read by the machine's report and waiters on other threads while the
  // Plug and Play thread moves it on: hence atomic.
  uint32_t State() const { return fState.load(); }
  DEVICE_POWER_STATE DevicePower() const { return static_cast<DEVICE_POWER_STATE>(fDevicePower); }
  const UNICODE_STRING& InterfaceLink() const { return fInterfaceLink; }
  RemoveGate& Gate() { return fGate; }
  NTSTATUS LastStatus() const { return fLastStatus; }

  // The functional device of a device object of this driver, null for the
  // control device or a foreign object.
  static FunctionalDeviceBase* Of(PDEVICE_OBJECT device);

 protected:
  ControlDevice* fControl;

 private:
  NTSTATUS SendDownAndWait(PIRP irp);
  NTSTATUS PassDown(PIRP irp);
  void LeaveControlList();
  void WithdrawInterface();
  void OnSystemPower(PIRP irp);
  static IO_COMPLETION_ROUTINE SignalDone;
  static IO_COMPLETION_ROUTINE DevicePowerUpDone;
  static IO_COMPLETION_ROUTINE SystemWakeDone;
  static VOID OnD0RequestDone(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID, PIO_STATUS_BLOCK);
  static VOID OnD3RequestDone(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID, PIO_STATUS_BLOCK);

  RemoveGate fGate;
  NTSTATUS fLastStatus = STATUS_SUCCESS;
  PDEVICE_OBJECT fPhysical;
  PDEVICE_OBJECT fDevice = nullptr;
  PDEVICE_OBJECT fLower = nullptr;
  PDRIVER_OBJECT fDriver;
  UNICODE_STRING fInterfaceLink{};
  std::atomic<uint32_t> fState{kStopped};
  uint32_t fStateBeforeRemove = kStopped;
  uint32_t fSystemPower = PowerSystemWorking;
  uint32_t fDevicePower = PowerDeviceD0;
  KMUTEX fLeaveMutex;
  bool fRegistered = false;
};

// The interface's functional device with its driver model.
class FunctionalDevice final : public FunctionalDeviceBase {
 public:
  // Makes the PCI Express transport of a unit and answers its product id.
  using ThunderboltMaker = TransportProvider* (*)(PDEVICE_OBJECT lower, PCM_PARTIAL_RESOURCE_LIST resources,
                                                  uint32_t* productId);
  static void SetThunderboltMaker(ThunderboltMaker maker);
  static ThunderboltMaker GetThunderboltMaker();

  FunctionalDevice(ControlDevice* control, PDRIVER_OBJECT driver, PDEVICE_OBJECT physical)
      : FunctionalDeviceBase(control, driver, physical) {}
  ~FunctionalDevice() override;

  void OnSleep(PIRP request) override;
  void OnWake() override;
  bool Start(PCM_PARTIAL_RESOURCE_LIST resources) override;
  void OnRemove(PIRP request) override;

  Driver* Model() const { return fModel; }
  // Why the last start failed (a status), for the machine's report.
  NTSTATUS StartFailure() const { return fStartFailure; }

 private:
  Driver* fModel = nullptr;
  TransportProvider* fThunderbolt = nullptr;
  bool fOwnsThunderbolt = false;
  NTSTATUS fStartFailure = STATUS_SUCCESS;
};
