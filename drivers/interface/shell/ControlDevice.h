// The interface driver's control device "\DosDevices\ZARNFWA" and its part
// in Plug and Play: the list of attached functional devices, the main
// device interface carried by one of them, and the driver's client side of
// the software bus, through which it creates the wave child (kind 0) and
// the MIDI child (kind 2). Lives in the DriverShell from driver entry to
// unload; the device object itself goes when the last functional device
// has left and no handle is open, and comes back with the next one.
#pragma once

#include <cstdint>

#include "drivers/interface/host/BusClient.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "platform/wdm/wdm.h"

class ChildBus;

class ControlDevice : public PoolObject, public ChildBusClient {
 public:
  static constexpr uint32_t kMarker = 0x200;
  static constexpr uint32_t kExtensionBytes = 24;
  static constexpr uint32_t kChildKinds = 3;
  static constexpr const char16_t* kDeviceName = u"\\DosDevices\\ZARNFWA";
  static constexpr const char16_t* kBusDeviceName = u"\\DosDevices\\ZARNBUS";
  static constexpr const char16_t* kServiceKey = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZarnFWA64\\";
  static constexpr ULONG kHardwareIdBytes = 256;
  static const GUID kMainInterface;   // {8CE6EECA-FE3B-4CE3-88F4-16A1B96A565B}
  static const GUID kChildKindGuid[kChildKinds];

  // A registered functional device.
  struct DeviceEntry {
    PDEVICE_OBJECT physical;
    PDEVICE_OBJECT functional;
  };

  explicit ControlDevice(PDRIVER_OBJECT driver);
  // The bus connection ends; the child ids and the current mask are cleared.
  virtual void DisconnectBus();
  virtual ~ControlDevice();

  // Creates the device object when there is none (and registers for the
  // bus interface once); then connects to the bus.
  NTSTATUS CreateControlDevice();
  void ConnectBus();
  void UpdateChildDevices(uint32_t mask);
  // The child id the bus answers, 0 without a bus or when refused.
  ULONG AddChild(const char16_t* hardwareId, uint32_t kind);

  void RegisterDevice(const DeviceEntry& entry);
  void UnregisterDevice(const DeviceEntry& entry);
  bool IsInterfaceDevice(PDEVICE_OBJECT device);
  bool IsRemoving() const { return fGate.IsClosing(); }
  NTSTATUS AcquireReference();
  void ReleaseGateReference() { fGate.Release(); }
  // After a functional device was removed: the control device goes when it
  // was the last one and no handle is open.
  void OnDeviceRemoved();
  // The control device's handle closed (its open count already lowered).
  void OnHandleClosed();

  PDEVICE_OBJECT DeviceObject() const { return fDevice; }
  uint32_t RegisteredDevices();
  // Changed on the host's worker (UpdateChildDevices), read from anywhere.
  uint32_t ChildId(uint32_t kind) const {
    return kind < kChildKinds ? __atomic_load_n(&fChildIds[kind], __ATOMIC_ACQUIRE) : 0;
  }
  uint32_t CurrentMask() const { return __atomic_load_n(&fCurrentMask, __ATOMIC_ACQUIRE); }
  bool BusConnected() const { return fBus != nullptr; }
  const UNICODE_STRING& MainInterfaceLink() const { return fMainLink; }
  PDEVICE_OBJECT MainInterfaceCarrier() const;

  // ChildBusClient: what the host asks of the control device.
  bool IsClosing() override { return IsRemoving(); }
  void AddReference() override;
  void ReleaseReference() override;
  void SetChildMask(uint32_t mask) override { UpdateChildDevices(mask); }
  // BusClient: the bus is being removed.
  void Disconnect() override;

 private:
  static DRIVER_NOTIFICATION_CALLBACK_ROUTINE OnBusInterfaceChange;
  bool ReadChildHardwareId(uint32_t kind, char16_t* out);
  void PublishMainInterface(PDEVICE_OBJECT physical);
  void WithdrawMainInterface();

  uint32_t fChildIds[kChildKinds] = {};
  PDRIVER_OBJECT fDriver;
  PDEVICE_OBJECT fDevice = nullptr;
  DeviceEntry fCarrier{};
  bool fHasCarrier = false;
  KMUTEX fMutex;
  RemoveGate fGate;
  UNICODE_STRING fName{};
  volatile LONG fPendingReleases = 0;
  UNICODE_STRING fMainLink{};
  uint32_t fCurrentMask = 0;
  uint32_t fRequestedMask = 0;
  DeviceEntry* fDevices = nullptr;
  uint32_t fDeviceCount = 0;
  uint32_t fDeviceCapacity = 0;
  KSPIN_LOCK fListLock = 0;
  PVOID fNotification = nullptr;
  ChildBus* fBus = nullptr;
};
