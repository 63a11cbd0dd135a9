#include "drivers/video/fwvideo/FWVideoDriver.h"

#include "drivers/video/fwvideo/DriverApi.h"
#include "drivers/video/fwvideo/DriverApiSession.h"
#include "drivers/video/fwvideo/FWVideoDevice.h"
#include "drivers/video/fwvideo/FWVideoDeviceManager.h"
#include "drivers/video/fwvideo/FWVideoProtocol.h"
#include "platform/wdm/Machine.h"

namespace {

// The driver record: the device manager and nothing else of its own.
struct DriverRecord {
  FWVideoDeviceManager* manager;
};
DriverRecord* gRecord = nullptr;

NTSTATUS Finish(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

bool IsControl(PDEVICE_OBJECT device) {
  return device->DeviceExtension && *static_cast<ULONG*>(device->DeviceExtension) == kFWVideoControlMark;
}

NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  FWVideoDeviceManager* manager = gRecord ? gRecord->manager : nullptr;
  if (IsControl(device)) {
    switch (stack->MajorFunction) {
      case IRP_MJ_CREATE:
        if (manager) manager->Opened();
        return Finish(irp, STATUS_SUCCESS);
      case IRP_MJ_CLOSE:
        if (manager) manager->Closed(stack->FileObject);
        return Finish(irp, STATUS_SUCCESS);
      case IRP_MJ_DEVICE_CONTROL:
        return DriverApi::DispatchDeviceControl(irp);
      case IRP_MJ_POWER:
        PoStartNextPowerIrp(irp);
        return Finish(irp, STATUS_SUCCESS);
      case IRP_MJ_PNP:
      case IRP_MJ_SYSTEM_CONTROL:
        return Finish(irp, STATUS_SUCCESS);
      default:
        return Finish(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
  }
  FWVideoDevice* record = FWVideoDevice::Of(device);
  if (!record) return Finish(irp, STATUS_INVALID_DEVICE_REQUEST);
  switch (stack->MajorFunction) {
    case IRP_MJ_CREATE:
      return Finish(irp, STATUS_UNSUCCESSFUL);
    case IRP_MJ_CLOSE:
      if (stack->FileObject) DriverApiSession::HandleIOControl(nullptr, 2, 0, 0, stack->FileObject, nullptr);
      return Finish(irp, STATUS_UNSUCCESSFUL);
    case IRP_MJ_DEVICE_CONTROL:
      return DriverApi::DispatchDeviceControl(irp);
    case IRP_MJ_POWER:
      return record->DispatchPower(irp);
    case IRP_MJ_PNP:
      return record->DispatchPnp(irp);
    case IRP_MJ_SYSTEM_CONTROL:
      return record->DispatchSystemControl(irp);
    default:
      return Finish(irp, STATUS_INVALID_DEVICE_REQUEST);
  }
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  if (!gRecord) return STATUS_UNSUCCESSFUL;
  return FWVideoDevice::AddDevice(gRecord->manager, driver, pdo);
}

void Unload(PDRIVER_OBJECT) {
  DriverApi::Destroy();
  if (!gRecord) return;
  delete gRecord->manager;
  FWVideoPool::Free(gRecord);
  gRecord = nullptr;
}

}  // namespace

ULONG FWVideoOsClass(ULONG major, ULONG minor, USHORT servicePack, UCHAR productType) {
  if (major < 5 || (major == 5 && minor == 0)) return 0;
  if (major == 5 && minor == 1) return servicePack >= 3 ? 3 : (servicePack == 2 ? 2 : 1);
  if (major == 5) return 2;
  if (major == 6 && minor == 1 && productType == VER_NT_WORKSTATION) return 5;
  if (major == 6 && (minor == 2 || minor == 3)) return 5;
  return 4;
}

FWVideoDeviceManager* FWVideoManager() { return gRecord ? gRecord->manager : nullptr; }

NTSTATUS FWVideoDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  RTL_OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&version));
  const ULONG osClass =
      FWVideoOsClass(version.dwMajorVersion, version.dwMinorVersion, version.wServicePackMajor, version.wProductType);
  gRecord = static_cast<DriverRecord*>(FWVideoPool::Allocate(sizeof(DriverRecord)));
  if (!gRecord) return STATUS_INSUFFICIENT_RESOURCES;
  gRecord->manager = new (std::nothrow) FWVideoDeviceManager(driver, osClass);
  if (!gRecord->manager) {
    FWVideoPool::Free(gRecord);
    gRecord = nullptr;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  // Before the systems the driver serves it stays loaded and does nothing.
  if (osClass == 0) return STATUS_SUCCESS;
  driver->DriverUnload = Unload;
  driver->DriverExtension->AddDevice = AddDevice;
  for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLOSE, IRP_MJ_DEVICE_CONTROL, IRP_MJ_POWER, IRP_MJ_PNP, IRP_MJ_SYSTEM_CONTROL})
    driver->MajorFunction[major] = Dispatch;
  DriverApi* api = DriverApi::Get();
  if (api) api->SetManager(gRecord->manager);
  gRecord->manager->EnsureControlDevice();
  return STATUS_SUCCESS;
}

bool InstallFWVideoDriver(platform::wdm::Machine& machine) {
  return platform::wdm::InstallLinkedDriver(machine, FWVideoDriverPackage(), FWVideoDriverEntry);
}
