#include "drivers/video/pci/PCIVideoAdapter.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "drivers/video/pci/AudioEngine.h"
#include "drivers/video/pci/HostedService.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/ServiceHostDevice.h"
#include "platform/wdm/Machine.h"

namespace pcivideo {

namespace {

constexpr ULONG kAdapterMark = 0x50435641;  // 'PCVA'

class PCIVideoService;

struct AdapterExtension {
  ULONG mark;
  PDEVICE_OBJECT self;
  PDEVICE_OBJECT pdo;
  PDEVICE_OBJECT lower;
  PCIVideoDevice* device;
  AudioEngine* engine;
  PCIVideoService* service;
  bool asleep;
};

class PCIVideoService : public HostedService {
 public:
  explicit PCIVideoService(AdapterExtension* adapter) : HostedService(kPCIVideoServiceClass), fAdapter(adapter) {}
  NTSTATUS OpenUserClient(uint32_t type, PFILE_OBJECT file, UserClient** connection) override {
    if ((type != kTypeConfiguration && type != kTypeAudio) || !fAdapter->device) return STATUS_UNSUCCESSFUL;
    return fAdapter->device->AddUserClient(this, file, type, connection);
  }
  NTSTATUS CloseUserClient(UserClient* connection) override {
    if (!fAdapter->device) return STATUS_UNSUCCESSFUL;
    return fAdapter->device->RemoveUserClient(connection);
  }
  void Retain() override { InterlockedIncrement(&fReferences); }
  void Release() override { InterlockedDecrement(&fReferences); }

 private:
  AdapterExtension* fAdapter;
  volatile LONG fReferences = 1;
};

std::mutex gLock;
std::vector<PCIVideoDevice*> gStarted;
NTSTATUS gLastStart = STATUS_SUCCESS;
PDRIVER_OBJECT gDriver = nullptr;

NTSTATUS Complete(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS ForwardAndWait(AdapterExtension* x, PIRP irp) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(x->lower, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  return irp->IoStatus.Status;
}

NTSTATUS Forward(AdapterExtension* x, PIRP irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(x->lower, irp);
}

void StopCard(AdapterExtension* x) {
  if (x->service) {
    ServiceHostDevice::Unpublish(x->service);
  }
  if (x->device) {
    {
      std::lock_guard<std::mutex> lock(gLock);
      std::erase(gStarted, x->device);
    }
    x->device->Stop();
    PCIVideoDevice* device = x->device;
    x->device = nullptr;
    device->Release();
  }
  if (x->engine) {
    x->engine->Release();
    x->engine = nullptr;
  }
  delete x->service;
  x->service = nullptr;
}

NTSTATUS StartCard(AdapterExtension* x, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  auto* device = new (std::nothrow) PCIVideoDevice;
  if (!device) return STATUS_INSUFFICIENT_RESOURCES;
  x->device = device;
  x->engine = new (std::nothrow) AudioEngine;
  if (!x->engine) {
    x->device = nullptr;
    device->Release();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  const NTSTATUS status =
      device->Start(stack->Parameters.StartDevice.AllocatedResourcesTranslated, x->pdo, x->self, x->engine);
  {
    std::lock_guard<std::mutex> lock(gLock);
    gLastStart = status;
  }
  if (!NT_SUCCESS(status)) {
    device->Stop();
    x->device = nullptr;
    device->Release();
    x->engine->Release();
    x->engine = nullptr;
    return status;
  }
  x->service = new (std::nothrow) PCIVideoService(x);
  if (x->service) ServiceHostDevice::Publish(x->service, gDriver);
  std::lock_guard<std::mutex> lock(gLock);
  gStarted.push_back(device);
  return STATUS_SUCCESS;
}

NTSTATUS AdapterPnp(AdapterExtension* x, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE: {
      NTSTATUS status = ForwardAndWait(x, irp);
      if (NT_SUCCESS(status)) status = StartCard(x, irp);
      return Complete(irp, status);
    }
    case IRP_MN_SURPRISE_REMOVAL:
      if (x->device) x->device->SurpriseRemoved();
      StopCard(x);
      irp->IoStatus.Status = STATUS_SUCCESS;
      return Forward(x, irp);
    case IRP_MN_STOP_DEVICE:
      StopCard(x);
      irp->IoStatus.Status = STATUS_SUCCESS;
      return Forward(x, irp);
    case IRP_MN_REMOVE_DEVICE: {
      StopCard(x);
      irp->IoStatus.Status = STATUS_SUCCESS;
      PDEVICE_OBJECT lower = x->lower, self = x->self;
      IoSkipCurrentIrpStackLocation(irp);
      const NTSTATUS status = IoCallDriver(lower, irp);
      IoDetachDevice(lower);
      IoDeleteDevice(self);
      return status;
    }
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
      irp->IoStatus.Status = STATUS_SUCCESS;
      return Forward(x, irp);
    default:
      return Forward(x, irp);
  }
}

// The machine going to sleep stops video and shuts the card's firmware
// down before the bus takes the card's power; waking, the bus restores the
// card first and the firmware is brought up again with the format it had.
// Both wait on the card, so they run here at passive level.
NTSTATUS AdapterPower(AdapterExtension* x, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->MinorFunction == IRP_MN_SET_POWER && stack->Parameters.Power.Type == SystemPowerState && x->device) {
    const SYSTEM_POWER_STATE state = stack->Parameters.Power.State.SystemState;
    if (state == PowerSystemWorking && x->asleep) {
      KEVENT done;
      KeInitializeEvent(&done, NotificationEvent, FALSE);
      IoCopyCurrentIrpStackLocationToNext(irp);
      IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
      if (PoCallDriver(x->lower, irp) == STATUS_PENDING)
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
      x->asleep = false;
      if (NT_SUCCESS(irp->IoStatus.Status)) x->device->PowerUp();
      PoStartNextPowerIrp(irp);
      const NTSTATUS status = irp->IoStatus.Status;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      return status;
    }
    if (state >= PowerSystemSleeping1 && state <= PowerSystemShutdown && !x->asleep) {
      x->device->PowerDown();
      x->asleep = true;
    }
  }
  PoStartNextPowerIrp(irp);
  IoSkipCurrentIrpStackLocation(irp);
  return PoCallDriver(x->lower, irp);
}

NTSTATUS Dispatch(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const UCHAR major = stack->MajorFunction;
  if (major == IRP_MJ_CREATE || major == IRP_MJ_CLOSE || major == IRP_MJ_CLEANUP || major == IRP_MJ_DEVICE_CONTROL) {
    const NTSTATUS status = ServiceHostDevice::RouteIrp(device, irp);
    if (status != STATUS_NO_SUCH_DEVICE) return status;
  }
  auto* x = static_cast<AdapterExtension*>(device->DeviceExtension);
  if (!x || x->mark != kAdapterMark) return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
  switch (major) {
    case IRP_MJ_PNP:
      return AdapterPnp(x, irp);
    case IRP_MJ_POWER:
      return AdapterPower(x, irp);
    case IRP_MJ_SYSTEM_CONTROL:
      return Forward(x, irp);
    default:
      return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
  }
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  PDEVICE_OBJECT fdo = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(AdapterExtension), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  auto* x = static_cast<AdapterExtension*>(fdo->DeviceExtension);
  *x = AdapterExtension{kAdapterMark, fdo, pdo, nullptr, nullptr, nullptr, nullptr, false};
  x->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
  if (!x->lower) {
    IoDeleteDevice(fdo);
    return STATUS_NO_SUCH_DEVICE;
  }
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

void Unload(PDRIVER_OBJECT) { gDriver = nullptr; }

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  ServiceHostDevice::InitializeGlobals();
  gDriver = driver;
  driver->DriverUnload = Unload;
  driver->DriverExtension->AddDevice = AddDevice;
  for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE, IRP_MJ_DEVICE_CONTROL, IRP_MJ_POWER, IRP_MJ_PNP,
                      IRP_MJ_SYSTEM_CONTROL})
    driver->MajorFunction[major] = Dispatch;
  return STATUS_SUCCESS;
}

}  // namespace

void InstallPCIVideoDriver(platform::wdm::Machine& machine) {
  machine.RegisterDriver(kPCIVideoServiceName, DriverEntry);
  machine.SetHardwareIdService(u"PCI\\VEN_524E&DEV_0100", kPCIVideoServiceName);
}

std::vector<PCIVideoDevice*> StartedCards() {
  std::lock_guard<std::mutex> lock(gLock);
  return gStarted;
}

NTSTATUS LastStartStatus() {
  std::lock_guard<std::mutex> lock(gLock);
  return gLastStart;
}

}  // namespace pcivideo
