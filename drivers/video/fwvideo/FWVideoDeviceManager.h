// The driver-wide device manager of ZARNFWVideo: the control device
// "\DosDevices\ZARNFWVideo", the list of function device records (the
// first is the owner of the shared interface), the use gate that the
// bus-reset work and the device-holding clients pass, and the child
// devices announced on the software bus.
#pragma once

#include "drivers/bus/include/ChildBus.h"
#include "drivers/video/fwvideo/DriverApi.h"
#include "drivers/video/fwvideo/FWVideoPool.h"
#include "drivers/video/fwvideo/RemovalGate.h"
#include "platform/wdm/wdm.h"

class FWVideoDevice;

// {0893CB66-7914-4D32-9E9A-0EE5BD714201}: registered on every unit.
inline constexpr GUID kFWVideoUnitInterface = {0x0893CB66, 0x7914, 0x4D32, {0x9E, 0x9A, 0x0E, 0xE5, 0xBD, 0x71, 0x42, 0x01}};
// {8CE6EECA-FE3B-4CE3-88F4-16A1B96A565B}: enabled on the first unit.
inline constexpr GUID kFWVideoMainInterface = {0x8CE6EECA, 0xFE3B, 0x4CE3, {0x88, 0xF4, 0x16, 0xA1, 0xB9, 0x6A, 0x56, 0x5B}};
// The child devices' kinds.
inline constexpr GUID kFWVideoChildGuids[3] = {
    {0xD9B0E048, 0xECC2, 0x42DC, {0xA9, 0x18, 0xAB, 0x54, 0x4A, 0x9C, 0x90, 0xCC}},
    {0x1AE58DE0, 0x4861, 0x4761, {0xA9, 0x28, 0x65, 0x83, 0x56, 0xA7, 0x40, 0x92}},
    {0x7BF35C84, 0x0F34, 0x4FAB, {0x86, 0xB9, 0xBB, 0x6B, 0x1B, 0xE6, 0x32, 0x4A}},
};
// The mark in the first word of the control device's extension.
inline constexpr ULONG kFWVideoControlMark = 0x200;
inline constexpr ULONG kFWVideoExtensionBytes = 24;

class FWVideoDeviceManager final : public FWVideoObject, public FWVideoApiManager, public BusClient {
 public:
  static constexpr ULONG kMaxDevices = 64;
  static constexpr ULONG kAllChildren = 7;

  FWVideoDeviceManager(PDRIVER_OBJECT driver, ULONG osClass);
  ~FWVideoDeviceManager();

  // Creates the control device once, registers for the bus interface and
  // connects to the bus.
  NTSTATUS EnsureControlDevice();
  PDEVICE_OBJECT ControlDevice() override { return fControl; }
  ULONG OsClass() const { return fOsClass; }

  // The control device's CREATE and CLOSE.
  void Opened();
  void Closed(PFILE_OBJECT file);
  ULONG OpenCount() const { return fOpenCount; }

  // Function device records.
  bool AddRecord(FWVideoDevice* device);
  // The record leaves the list; the owner's leaving re-creates the
  // children first and hands the shared interface on.
  void RemoveRecord(FWVideoDevice* device);
  ULONG Records();
  FWVideoDevice* Owner() const { return fOwner; }
  // After a REMOVE.
  void LastDeviceCheck();

  void SetChildren(ULONG mask);
  ULONG PresentChildren() const { return fPresentMask; }
  ULONG ChildId(ULONG index) const { return index < 3 ? fChildIds[index] : 0; }
  bool HasBus() const { return fBus != nullptr; }

  // FWVideoApiManager
  bool IsShuttingDown() override { return fGate.IsClosing(); }
  bool TakeUse() override { return fGate.Enter(); }
  void DropUse() override { fGate.Leave(); }
  void OweRelease() override { InterlockedIncrement(&fReleasesOwed); }

  // BusClient
  void Disconnect() override { DisconnectBus(); }

 private:
  static NTSTATUS OnBusInterface(PVOID notification, PVOID context);
  void ConnectBus();
  void DisconnectBus();
  bool ReadChildHardwareId(ULONG index, char* out, size_t size);
  void Lock() { KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr); }
  void Unlock() { KeReleaseMutex(&fMutex, FALSE); }
  void MoveInterface(FWVideoDevice* to);

  PDRIVER_OBJECT fDriver;
  ULONG fOsClass;
  PDEVICE_OBJECT fControl = nullptr;
  FWVideoDevice* fOwner = nullptr;
  KMUTEX fMutex;
  RemovalGate fGate;
  volatile LONG fOpenCount = 0;
  volatile LONG fReleasesOwed = 0;
  UNICODE_STRING fInterfaceLink{};
  ULONG fPresentMask = 0;
  ULONG fWantedMask = kAllChildren;
  ULONG fChildIds[3] = {};
  FWVideoDevice* fDevices[kMaxDevices] = {};
  ULONG fDeviceCount = 0;
  PVOID fNotification = nullptr;
  ChildBus* fBus = nullptr;
  UNICODE_STRING fName{};
};
