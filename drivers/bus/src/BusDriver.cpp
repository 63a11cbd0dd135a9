#include "drivers/bus/BusDriver.h"

#include "drivers/bus/include/ChildBus.h"
#include "drivers/bus/src/BusDevice.h"
#include "drivers/bus/src/BusDriverState.h"
#include "drivers/bus/src/ChildBusObject.h"
#include "drivers/bus/src/ChildDevice.h"
#include "platform/wdm/Machine.h"

namespace {

BusDriver* gBusDriver = nullptr;

bool IsChildDevice(PDEVICE_OBJECT device) {
  return device->DeviceExtension && (*static_cast<const ULONG*>(device->DeviceExtension) & kChildFlagChildDevice);
}

BusDevice* BusDeviceOf(PDEVICE_OBJECT device) {
  return static_cast<BusDeviceExtension*>(device->DeviceExtension)->busDevice;
}

NTSTATUS Finish(PIRP, NTSTATUS status) {
  if (gBusDriver) gBusDriver->lastStatus = status;
  return status;
}

NTSTATUS DispatchCreateClose(PDEVICE_OBJECT, PIRP irp) { return Finish(irp, CompleteBusRequest(irp, STATUS_SUCCESS, 0)); }

NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  // Children answer no device-control request.
  if (IsChildDevice(device)) return Finish(irp, CompleteBusRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0));
  BusDevice* bus = BusDeviceOf(device);
  if (!bus) return Finish(irp, CompleteBusRequest(irp, STATUS_UNSUCCESSFUL, 0));
  return Finish(irp, bus->DispatchDeviceControl(irp));
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  if (IsChildDevice(device)) return Finish(irp, ChildDispatchPnp(device, irp));
  BusDevice* bus = BusDeviceOf(device);
  if (!bus) return Finish(irp, CompleteBusRequest(irp, STATUS_UNSUCCESSFUL, irp->IoStatus.Information));
  return Finish(irp, bus->DispatchPnp(irp));
}

NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp) {
  if (IsChildDevice(device)) return Finish(irp, ChildDispatchPower(device, irp));
  BusDevice* bus = BusDeviceOf(device);
  if (!bus) {
    PoStartNextPowerIrp(irp);
    return Finish(irp, CompleteBusRequest(irp, STATUS_UNSUCCESSFUL, 0));
  }
  return Finish(irp, bus->DispatchPower(irp));
}

NTSTATUS DispatchSystemControl(PDEVICE_OBJECT device, PIRP irp) {
  if (IsChildDevice(device)) return Finish(irp, ChildDispatchSystemControl(device, irp));
  BusDevice* bus = BusDeviceOf(device);
  if (!bus) return Finish(irp, CompleteBusRequest(irp, STATUS_UNSUCCESSFUL, 0));
  return Finish(irp, bus->DispatchSystemControl(irp));
}

// The one bus device. A second one is refused: the children of every
// client hang on one bus.
NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  if (!gBusDriver || gBusDriver->busDevice) return STATUS_UNSUCCESSFUL;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kChildBusDeviceName);
  PDEVICE_OBJECT fdo = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(BusDeviceExtension), &name, FILE_DEVICE_SOUND, 0, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  PDEVICE_OBJECT lower = IoAttachDeviceToDeviceStack(fdo, pdo);
  if (!lower) {
    IoDeleteDevice(fdo);
    return STATUS_NO_SUCH_DEVICE;
  }
  auto* bus = new (std::nothrow) BusDevice(driver, fdo, lower, pdo);
  if (!bus) {
    IoDetachDevice(lower);
    IoDeleteDevice(fdo);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  auto* extension = static_cast<BusDeviceExtension*>(fdo->DeviceExtension);
  extension->flags = 0;
  extension->lower = lower;
  extension->busDevice = bus;
  fdo->Flags |= DO_POWER_PAGABLE;
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  POWER_STATE d0;
  d0.DeviceState = PowerDeviceD0;
  PoSetPowerState(fdo, DevicePowerState, d0);
  gBusDriver->busDevice = fdo;
  return STATUS_SUCCESS;
}

void Unload(PDRIVER_OBJECT) {
  delete gBusDriver;
  gBusDriver = nullptr;
}

}  // namespace

BusDriver* TheBusDriver() { return gBusDriver; }

void BusDriverForgetChildBus(ChildBusObject* bus) {
  if (gBusDriver && gBusDriver->childBus == bus) gBusDriver->childBus = nullptr;
}

NTSTATUS CompleteBusRequest(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS ZarnBusDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  gBusDriver = new (std::nothrow) BusDriver();
  if (!gBusDriver) return STATUS_INSUFFICIENT_RESOURCES;
  gBusDriver->driver = driver;
  if (!IoIsWdmVersionAvailable(1, 0)) return STATUS_SUCCESS;
  driver->DriverUnload = Unload;
  driver->DriverExtension->AddDevice = AddDevice;
  driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
  driver->MajorFunction[IRP_MJ_POWER] = DispatchPower;
  driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  driver->MajorFunction[IRP_MJ_SYSTEM_CONTROL] = DispatchSystemControl;
  return STATUS_SUCCESS;
}

NTSTATUS AddSoftwareBus(platform::wdm::Machine& machine, PDEVICE_OBJECT* pdo) {
  platform::wdm::InstallLinkedDriver(machine, SoftwareBusPackage(), ZarnBusDriverEntry);
  return machine.AddRootDevice(kChildBusServiceName, {kSoftwareBusRootId}, pdo);
}

bool ReadSoftwareBusStatistics(SoftwareBusStatistics* statistics) {
  if (!gBusDriver || !gBusDriver->childBus || !statistics) return false;
  *statistics = gBusDriver->childBus->Statistics();
  return true;
}

bool SoftwareBusWorkerIdle() { return !gBusDriver || !gBusDriver->childBus || gBusDriver->childBus->WorkerIdle(); }
