#include "drivers/bus/src/BusDevice.h"

#include <cstring>

#include "drivers/bus/include/ChildBus.h"
#include "drivers/bus/src/BusDriverState.h"
#include "drivers/bus/src/ChildBusObject.h"

namespace {

BusDevice* BusDeviceOfPendingIrp(PIRP irp);

NTSTATUS SignalOnCompletion(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

BusDevice::BusDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT self, PDEVICE_OBJECT lower, PDEVICE_OBJECT pdo)
    : fLower(lower), fPdo(pdo), fDriver(driver), fSelf(self) {
  RtlInitUnicodeString(&fName, kChildBusDeviceName);
  KeInitializeEvent(&fRemoveEvent, NotificationEvent, FALSE);
}

BusDevice::~BusDevice() = default;

bool BusDevice::AcquireRemoveLock() {
  InterlockedIncrement(&fRequests);
  if (fRemoved) {
    ReleaseRemoveLock();
    return false;
  }
  return true;
}

void BusDevice::ReleaseRemoveLock() {
  if (InterlockedDecrement(&fRequests) == 0) KeSetEvent(&fRemoveEvent, IO_NO_INCREMENT, FALSE);
}

NTSTATUS BusDevice::PassDown(PIRP irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(fLower, irp);
}

// Passes the request down and waits for the lower drivers to finish it;
// the caller completes it.
NTSTATUS BusDevice::ForwardAndWait(PIRP irp) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, SignalOnCompletion, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(fLower, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  return irp->IoStatus.Status;
}

NTSTATUS BusDevice::DispatchPnp(PIRP irp) {
  if (!AcquireRemoveLock()) return CompleteBusRequest(irp, STATUS_DELETE_PENDING, 0);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  NTSTATUS status;
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
      status = ForwardAndWait(irp);
      if (NT_SUCCESS(status)) {
        fPnpState = kBusStarted;
        // A start after a stop keeps the bus object it has: its clients
        // hold it.
        if (!fChildBus) {
          fChildBus = ChildBusObject::Create(fDriver, fSelf, fPdo);
          if (fChildBus) {
            TheBusDriver()->childBus = fChildBus;
            fChildBus->EnableInterface();
          } else {
            status = STATUS_INSUFFICIENT_RESOURCES;
          }
        }
      }
      CompleteBusRequest(irp, status, irp->IoStatus.Information);
      break;
    case IRP_MN_QUERY_REMOVE_DEVICE:
      if (fChildBus && fChildBus->InterfaceReferences() != 0) {
        status = CompleteBusRequest(irp, STATUS_UNSUCCESSFUL, irp->IoStatus.Information);
        break;
      }
      fSavedState = fPnpState;
      fPnpState = kBusRemovePending;
      irp->IoStatus.Status = STATUS_SUCCESS;
      status = PassDown(irp);
      break;
    case IRP_MN_REMOVE_DEVICE:
      // The remove lock's holds are gone once this returns; so is this.
      return RemoveDevice(irp);
    case IRP_MN_CANCEL_REMOVE_DEVICE:
      if (fPnpState == kBusRemovePending) {
        status = ForwardAndWait(irp);
        if (NT_SUCCESS(status)) fPnpState = fSavedState;
        CompleteBusRequest(irp, status, irp->IoStatus.Information);
      } else {
        irp->IoStatus.Status = STATUS_SUCCESS;
        status = PassDown(irp);
      }
      break;
    case IRP_MN_STOP_DEVICE:
      if (fPnpState == kBusStopPending) fPnpState = kBusStopped;
      irp->IoStatus.Status = STATUS_SUCCESS;
      status = PassDown(irp);
      break;
    case IRP_MN_QUERY_STOP_DEVICE:
      if (fChildBus && fChildBus->InterfaceReferences() != 0) {
        status = CompleteBusRequest(irp, STATUS_UNSUCCESSFUL, irp->IoStatus.Information);
        break;
      }
      if (fPnpState == kBusStarted) fPnpState = kBusStopPending;
      irp->IoStatus.Status = STATUS_SUCCESS;
      status = PassDown(irp);
      break;
    case IRP_MN_CANCEL_STOP_DEVICE:
      if (fPnpState == kBusStopPending) {
        status = ForwardAndWait(irp);
        if (NT_SUCCESS(status)) fPnpState = kBusStarted;
        CompleteBusRequest(irp, status, irp->IoStatus.Information);
      } else {
        irp->IoStatus.Status = STATUS_SUCCESS;
        status = PassDown(irp);
      }
      break;
    case IRP_MN_QUERY_DEVICE_RELATIONS:
      if (stack->Parameters.QueryDeviceRelations.Type == BusRelations && fChildBus)
        fChildBus->AnswerBusRelations(irp);
      status = PassDown(irp);
      break;
    case IRP_MN_QUERY_CAPABILITIES: {
      PDEVICE_CAPABILITIES caps = stack->Parameters.DeviceCapabilities.Capabilities;
      if (!caps || caps->Version < 1) {
        status = PassDown(irp);
        break;
      }
      status = ForwardAndWait(irp);
      if (NT_SUCCESS(status)) {
        caps->UniqueID = 1;
        caps->SurpriseRemovalOK = 1;
      }
      CompleteBusRequest(irp, status, irp->IoStatus.Information);
      break;
    }
    case IRP_MN_SURPRISE_REMOVAL:
      fPnpState = kBusSurpriseRemoved;
      irp->IoStatus.Status = STATUS_SUCCESS;
      status = PassDown(irp);
      break;
    default:
      status = PassDown(irp);
      break;
  }
  ReleaseRemoveLock();
  return status;
}

NTSTATUS BusDevice::RemoveDevice(PIRP irp) {
  fPnpState = kBusRemoved;
  InterlockedExchange(&fRemoved, 1);
  // This request's hold and the initial hold; then no request is inside.
  ReleaseRemoveLock();
  ReleaseRemoveLock();
  KeWaitForSingleObject(&fRemoveEvent, Executive, KernelMode, FALSE, nullptr);
  if (fChildBus) {
    ChildBusObject::Destroy(fChildBus);
    fChildBus = nullptr;
  }
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoSkipCurrentIrpStackLocation(irp);
  IoCallDriver(fLower, irp);
  IoDetachDevice(fLower);
  PDEVICE_OBJECT self = fSelf;
  if (BusDriver* driver = TheBusDriver()) driver->busDevice = nullptr;
  static_cast<BusDeviceExtension*>(self->DeviceExtension)->busDevice = nullptr;
  IoDeleteDevice(self);
  delete this;
  return STATUS_SUCCESS;
}

// Power: the bus device's power states are its own; it has no hardware.
NTSTATUS BusDevice::DispatchPower(PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->MinorFunction != IRP_MN_SET_POWER) {
    if (stack->MinorFunction == IRP_MN_QUERY_POWER) PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    return PoCallDriver(fLower, irp);
  }
  if (stack->Parameters.Power.Type == SystemPowerState) {
    SYSTEM_POWER_STATE state = stack->Parameters.Power.State.SystemState;
    if (state == PowerSystemWorking) {
      // Down first; the device's D0 follows when the lower drivers are done.
      IoMarkIrpPending(irp);
      IoCopyCurrentIrpStackLocationToNext(irp);
      IoSetCompletionRoutine(irp, SystemPowerUpDone, this, TRUE, TRUE, TRUE);
      PoCallDriver(fLower, irp);
      return STATUS_PENDING;
    }
    if (state >= PowerSystemSleeping1 && state <= PowerSystemShutdown) {
      if (state <= PowerSystemHibernate) BeforeSleep();
      // The device goes to D3 first; then the system request goes down.
      IoMarkIrpPending(irp);
      POWER_STATE d3;
      d3.DeviceState = PowerDeviceD3;
      if (!NT_SUCCESS(PoRequestPowerIrp(fSelf, IRP_MN_SET_POWER, d3, D3Done, irp, nullptr))) PassSystemPowerDown(irp);
      return STATUS_PENDING;
    }
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    return PoCallDriver(fLower, irp);
  }
  DEVICE_POWER_STATE state = stack->Parameters.Power.State.DeviceState;
  if (state == PowerDeviceD0) {
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, DevicePowerUpDone, this, TRUE, TRUE, TRUE);
    return PoCallDriver(fLower, irp);
  }
  if (state >= PowerDeviceD1 && state <= PowerDeviceD3) {
    fDevicePower = state;
    PoSetPowerState(fSelf, DevicePowerState, stack->Parameters.Power.State);
  }
  PoStartNextPowerIrp(irp);
  IoSkipCurrentIrpStackLocation(irp);
  return PoCallDriver(fLower, irp);
}

void BusDevice::PassSystemPowerDown(PIRP irp) {
  PoStartNextPowerIrp(irp);
  IoCopyCurrentIrpStackLocationToNext(irp);
  PoCallDriver(fLower, irp);
}

namespace {

// The device-power callbacks find the bus device through the system
// request they carry: its current location is the bus device's.
BusDevice* BusDeviceOfPendingIrp(PIRP irp) {
  PDEVICE_OBJECT device = IoGetCurrentIrpStackLocation(irp)->DeviceObject;
  return static_cast<BusDeviceExtension*>(device->DeviceExtension)->busDevice;
}

}  // namespace

void BusDevice::D3Done(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK) {
  auto* irp = static_cast<PIRP>(context);
  if (BusDevice* self = BusDeviceOfPendingIrp(irp)) self->PassSystemPowerDown(irp);
}

NTSTATUS BusDevice::SystemPowerUpDone(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* self = static_cast<BusDevice*>(context);
  PoStartNextPowerIrp(irp);
  POWER_STATE d0;
  d0.DeviceState = PowerDeviceD0;
  // The system request completes when the device's D0 request does; at
  // once when that cannot be asked for.
  if (!NT_SUCCESS(PoRequestPowerIrp(self->fSelf, IRP_MN_SET_POWER, d0, D0Done, irp, nullptr))) return STATUS_SUCCESS;
  return STATUS_MORE_PROCESSING_REQUIRED;
}

void BusDevice::D0Done(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK) {
  auto* irp = static_cast<PIRP>(context);
  if (BusDevice* self = BusDeviceOfPendingIrp(irp)) self->AfterPowerUp();
  IoCompleteRequest(irp, IO_NO_INCREMENT);
}

NTSTATUS BusDevice::DevicePowerUpDone(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* self = static_cast<BusDevice*>(context);
  if (irp->PendingReturned) IoMarkIrpPending(irp);
  self->fDevicePower = PowerDeviceD0;
  POWER_STATE d0;
  d0.DeviceState = PowerDeviceD0;
  PoSetPowerState(self->fSelf, DevicePowerState, d0);
  PoStartNextPowerIrp(irp);
  return STATUS_SUCCESS;
}

NTSTATUS BusDevice::DispatchSystemControl(PIRP irp) { return PassDown(irp); }

// The one request a kernel client sends: the ChildBus pointer into the
// 8 bytes its MDL describes. Everything else, and this one from a program,
// is refused and writes nothing.
NTSTATUS BusDevice::DispatchDeviceControl(PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->Parameters.DeviceIoControl.IoControlCode != IOCTL_CHILDBUS_GET_OBJECT || irp->RequestorMode != KernelMode)
    return CompleteBusRequest(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  ChildBus* bus = fChildBus;
  if (stack->Parameters.DeviceIoControl.OutputBufferLength < sizeof(bus) || !irp->MdlAddress ||
      MmGetMdlByteCount(irp->MdlAddress) < sizeof(bus))
    return CompleteBusRequest(irp, STATUS_BUFFER_TOO_SMALL, 0);
  // Before the start there is no bus object to hand out.
  if (!bus) return CompleteBusRequest(irp, STATUS_DEVICE_NOT_READY, 0);
  void* out = MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority);
  if (!out) return CompleteBusRequest(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  std::memcpy(out, &bus, sizeof(bus));
  return CompleteBusRequest(irp, STATUS_SUCCESS, sizeof(bus));
}
