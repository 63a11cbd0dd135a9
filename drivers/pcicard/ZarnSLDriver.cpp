#include "drivers/pcicard/ZarnSLDriver.h"

#include <cstring>

#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ControlDispatch.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/RegistryKey.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/pcicard/PCIKQRDriver.h"
#include "drivers/pcicard/PciConfig.h"
#include "platform/wdm/wdmsec.h"
#include "drivers/pcicard/SLApi.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace sl {

namespace {

constexpr ULONG kTag = 0x4E52415A;  // "ZARN"
constexpr ULONG kChildFlag = 0x1;
constexpr ULONG kChildUnreported = 0x8;
constexpr ULONG kChildDeleted = 0x10;
// The PnP manager's removal request came while the card still held the
// child: the child goes with the next RemoveChildren.
constexpr ULONG kChildRemoveSeen = 0x20;
constexpr ULONG kChildMissing = 0x100;
// {0AA04540-6FD1-11D3-81B5-00C04FA330A6}
constexpr GUID kChildInterface = {0x0AA04540, 0x6FD1, 0x11D3, {0x81, 0xB5, 0x00, 0xC0, 0x4F, 0xA3, 0x30, 0xA6}};

enum PnpState : LONG { NotStarted, Started, StopPending, RemovePending, SurpriseRemoved, Removed };

struct DeviceExtension {
  ULONG flags;
  PDEVICE_OBJECT self;
  PDEVICE_OBJECT lower;
  PDEVICE_OBJECT physical;
  PDRIVER_OBJECT driver;
  RemoveGate* removeLock;
  LONG pnpState;
  LONG savedState;
  SLDriver* card;
  StatusBlock status;
  volatile LONG interfaceReferences;
};

struct ChildExtension {
  ULONG flags;
  PDEVICE_OBJECT self;
  PDEVICE_OBJECT parent;
  char16_t name[128];
};

struct ChildList {
  PDEVICE_OBJECT* begin;
  ULONG count;
  ULONG capacity;
};

SLApi gApi;
ChildList* gChildren = nullptr;
UNICODE_STRING gRegistryPath{};
PDEVICE_OBJECT gCard = nullptr;
bool gFailChildList = false;

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information = 0) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS PassDown(DeviceExtension* x, PIRP irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(x->lower, irp);
}

NTSTATUS ForwardDone(PDEVICE_OBJECT, PIRP, PVOID event) {
  KeSetEvent(static_cast<PKEVENT>(event), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS ForwardAndWait(DeviceExtension* x, PIRP irp) {
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, ForwardDone, &event, TRUE, TRUE, TRUE);
  if (IoCallDriver(x->lower, irp) == STATUS_PENDING) KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
  return irp->IoStatus.Status;
}

bool IsChild(PDEVICE_OBJECT device) { return (*static_cast<ULONG*>(device->DeviceExtension) & kChildFlag) != 0; }

// ---- the bridge and the latency timer ----

void FixUpBridge(PDEVICE_OBJECT physical) {
  PDRIVER_OBJECT bus = physical->DriverObject;
  ULONG count = 0;
  PDEVICE_OBJECT* list = nullptr;
  ULONG capacity = 8;
  for (;;) {
    list = static_cast<PDEVICE_OBJECT*>(ExAllocatePoolWithTag(NonPagedPoolNx, capacity * sizeof(PDEVICE_OBJECT), kTag));
    if (!list) return;
    const NTSTATUS status = IoEnumerateDeviceObjectList(bus, list, capacity * sizeof(PDEVICE_OBJECT), &count);
    if (status != STATUS_BUFFER_TOO_SMALL) {
      if (!NT_SUCCESS(status)) count = 0;
      break;
    }
    ExFreePool(list);
    capacity = count + 8;
  }
  bool done = false;
  for (ULONG i = 0; i < count; ++i) {
    if (!done) {
      char16_t ids[512] = {};
      ULONG bytes = 0;
      if (NT_SUCCESS(IoGetDeviceProperty(list[i], DevicePropertyHardwareID, sizeof ids - 2, ids, &bytes))) {
        for (const char16_t* p = ids; *p && !done; p += std::char_traits<char16_t>::length(p) + 1) {
          const std::u16string_view id(p);
          if (id.find(u"PCI\\VEN_104C&DEV_8231") == std::u16string_view::npos) continue;
          BUS_INTERFACE_STANDARD bi;
          if (!NT_SUCCESS(QueryBusInterface(list[i], &bi))) continue;
          ULONG word = 0;
          bi.GetBusData(bi.Context, PCI_WHICHSPACE_CONFIG, &word, 0x84, 4);
          if (word == 0x2137A) {
            UCHAR cacheLine = 0x20;
            bi.SetBusData(bi.Context, PCI_WHICHSPACE_CONFIG, &cacheLine, 0x0C, 1);
            done = true;
          }
          bi.InterfaceDereference(bi.Context);
        }
      }
    }
    ObDereferenceObject(list[i]);
  }
  ExFreePool(list);
}

void SetLatencyTimer(PDEVICE_OBJECT card) {
  BUS_INTERFACE_STANDARD bi;
  if (!NT_SUCCESS(QueryBusInterface(card, &bi))) return;
  UCHAR latency = 0xFF;
  bi.SetBusData(bi.Context, PCI_WHICHSPACE_CONFIG, &latency, 0x0D, 1);
  bi.InterfaceDereference(bi.Context);
}

// ---- children ----

// A child that deletes itself leaves the list, so the card's own removal
// does not reach a deleted device.
void ForgetChild(PDEVICE_OBJECT child) {
  if (!gChildren) return;
  for (ULONG i = 0; i < gChildren->count; ++i)
    if (gChildren->begin[i] == child) {
      gChildren->begin[i] = gChildren->begin[--gChildren->count];
      return;
    }
}

void RemoveChildren(DeviceExtension* x) {
  if (gChildren) {
    while (gChildren->count) {
      PDEVICE_OBJECT child = gChildren->begin[--gChildren->count];
      auto* cx = static_cast<ChildExtension*>(child->DeviceExtension);
      if (cx->flags & (kChildUnreported | kChildRemoveSeen)) {
        cx->flags |= kChildDeleted;
        IoDeleteDevice(child);
      } else {
        cx->flags |= kChildMissing;
      }
    }
  }
  IoInvalidateDeviceRelations(x->physical, BusRelations);
}

bool ReadChildName(char16_t* out) {
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZARNSL64\\Children");
  ULONG length = 254;
  std::memset(out, 0, 256);
  return ReadValue(&path, u"0", out, &length) && out[0];
}

void CreateWaveChild(DeviceExtension* x) {
  char16_t name[128];
  if (gChildren && ReadChildName(name)) {
    PDEVICE_OBJECT child = nullptr;
    const NTSTATUS status = IoCreateDevice(x->driver, sizeof(ChildExtension), nullptr, FILE_DEVICE_UNKNOWN,
                                           FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &child);
    bool stored = false;
    if (NT_SUCCESS(status)) {
      auto* cx = static_cast<ChildExtension*>(child->DeviceExtension);
      cx->flags = 0xB;
      cx->self = child;
      cx->parent = x->self;
      std::memcpy(cx->name, name, sizeof cx->name);
      cx->name[127] = 0;
      child->Flags &= ~DO_DEVICE_INITIALIZING;
      child->Flags |= DO_BUS_ENUMERATED_DEVICE | DO_POWER_PAGABLE;
      if (gChildren->count == gChildren->capacity) {
        const ULONG capacity = gChildren->capacity ? 2 * gChildren->capacity : 4;
        auto* grown = static_cast<PDEVICE_OBJECT*>(ExAllocatePoolWithTag(NonPagedPoolNx, capacity * sizeof(PDEVICE_OBJECT), kTag));
        if (grown) {
          if (gChildren->begin) {
            std::memcpy(grown, gChildren->begin, gChildren->count * sizeof(PDEVICE_OBJECT));
            ExFreePool(gChildren->begin);
          }
          gChildren->begin = grown;
          gChildren->capacity = capacity;
        }
      }
      if (gChildren->count < gChildren->capacity) {
        gChildren->begin[gChildren->count++] = child;
        stored = true;
      } else {
        IoDeleteDevice(child);
      }
    }
    if (!stored) {
      RemoveChildren(x);
      return;
    }
  }
  IoInvalidateDeviceRelations(x->physical, BusRelations);
}

DeviceExtension* CardExtension() { return gCard ? static_cast<DeviceExtension*>(gCard->DeviceExtension) : nullptr; }

void RebuildChildren(bool create) {
  DeviceExtension* x = CardExtension();
  if (!x) return;
  RemoveChildren(x);
  if (create) CreateWaveChild(x);
}

PWSTR PoolMultiString(const char16_t* text) {
  const size_t n = std::char_traits<char16_t>::length(text);
  auto* out = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, (n + 2) * sizeof(char16_t), kTag));
  if (!out) return nullptr;
  std::memcpy(out, text, n * sizeof(char16_t));
  out[n] = out[n + 1] = 0;
  return out;
}

void ReferenceInterface(PVOID context) { InterlockedIncrement(&static_cast<DeviceExtension*>(context)->interfaceReferences); }
void DereferenceInterface(PVOID context) {
  InterlockedDecrement(&static_cast<DeviceExtension*>(context)->interfaceReferences);
}
NTSTATUS GetChildResources(PVOID, PDEVICE_OBJECT, PCM_RESOURCE_LIST*, PCM_RESOURCE_LIST*) {
  // No operation of this driver hands its children resources.
  return STATUS_DEVICE_CONFIGURATION_ERROR;
}

struct ChildResourcesInterface {
  USHORT Size;
  USHORT Version;
  PVOID Context;
  PINTERFACE_REFERENCE InterfaceReference;
  PINTERFACE_DEREFERENCE InterfaceDereference;
  NTSTATUS (*GetChildResources)(PVOID, PDEVICE_OBJECT, PCM_RESOURCE_LIST*, PCM_RESOURCE_LIST*);
};
static_assert(sizeof(ChildResourcesInterface) == 40);

// A child's request the card's stack answers: a new request one location
// deeper than the top of the card device's stack carries a copy of the
// child's location to the top of that stack (initial status
// STATUS_NOT_SUPPORTED); its completion answers the child's request.
NTSTATUS ForwardedDone(PDEVICE_OBJECT, PIRP forwarded, PVOID context) {
  auto* child = static_cast<PIRP>(context);
  const UCHAR minor = IoGetCurrentIrpStackLocation(child)->MinorFunction;
  const NTSTATUS status = forwarded->IoStatus.Status;
  if (status != STATUS_NOT_SUPPORTED) {
    child->IoStatus.Status = status;
  } else if (minor == IRP_MN_READ_CONFIG || minor == IRP_MN_WRITE_CONFIG || minor == IRP_MN_EJECT ||
             minor == IRP_MN_SET_LOCK || minor == IRP_MN_QUERY_BUS_INFORMATION || minor == 0x18) {
    child->IoStatus.Status = STATUS_UNSUCCESSFUL;
  }
  child->IoStatus.Information = forwarded->IoStatus.Information;
  IoFreeIrp(forwarded);
  IoCompleteRequest(child, IO_NO_INCREMENT);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS ForwardToParent(ChildExtension* cx, PIRP irp) {
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(cx->parent);
  PIRP forwarded = top ? IoAllocateIrp(static_cast<CCHAR>(top->StackSize + 1), FALSE) : nullptr;
  if (!forwarded) {
    if (top) ObDereferenceObject(top);
    return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
  }
  // The first location is the forwarder's own; the next goes to the top
  // of the card's stack.
  IoSetNextIrpStackLocation(forwarded);
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(forwarded);
  *next = *IoGetCurrentIrpStackLocation(irp);
  next->CompletionRoutine = nullptr;
  next->Context = nullptr;
  next->Control = 0;
  next->DeviceObject = nullptr;
  forwarded->IoStatus.Status = STATUS_NOT_SUPPORTED;
  forwarded->IoStatus.Information = irp->IoStatus.Information;
  IoSetCompletionRoutine(forwarded, ForwardedDone, irp, TRUE, TRUE, TRUE);
  IoMarkIrpPending(irp);
  IoCallDriver(top, forwarded);
  ObDereferenceObject(top);
  return STATUS_PENDING;
}

NTSTATUS ChildPnp(PDEVICE_OBJECT device, PIRP irp) {
  auto* cx = static_cast<ChildExtension*>(device->DeviceExtension);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  auto* parent = static_cast<DeviceExtension*>(cx->parent->DeviceExtension);
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_QUERY_RESOURCES:
    case IRP_MN_QUERY_RESOURCE_REQUIREMENTS:
    case IRP_MN_FILTER_RESOURCE_REQUIREMENTS:
    case 0x0E:
    case IRP_MN_SURPRISE_REMOVAL:
      return Complete(irp, STATUS_SUCCESS, irp->IoStatus.Information);
    case IRP_MN_REMOVE_DEVICE:
      if (cx->flags & kChildDeleted) return Complete(irp, STATUS_SUCCESS);
      if (!(cx->flags & kChildMissing) && parent->pnpState == Started) {
        cx->flags |= kChildRemoveSeen;
        return Complete(irp, STATUS_SUCCESS);
      }
      cx->flags |= kChildDeleted;
      ForgetChild(device);
      Complete(irp, STATUS_SUCCESS);
      IoDeleteDevice(device);
      return STATUS_SUCCESS;
    case IRP_MN_QUERY_DEVICE_RELATIONS: {
      if (stack->Parameters.QueryDeviceRelations.Type != TargetDeviceRelation)
        return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
      auto* r = static_cast<PDEVICE_RELATIONS>(ExAllocatePoolWithTag(PagedPool, sizeof(DEVICE_RELATIONS), kTag));
      if (!r) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
      if (irp->IoStatus.Information) ExFreePool(reinterpret_cast<PVOID>(irp->IoStatus.Information));
      r->Count = 1;
      r->Objects[0] = device;
      ObReferenceObject(device);
      return Complete(irp, STATUS_SUCCESS, reinterpret_cast<ULONG_PTR>(r));
    }
    case IRP_MN_QUERY_INTERFACE: {
      const auto& q = stack->Parameters.QueryInterface;
      if (!q.InterfaceType || *q.InterfaceType != kChildInterface) return ForwardToParent(cx, irp);
      if (q.Version == 0) return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
      if (q.Size < sizeof(ChildResourcesInterface) || !q.Interface) return Complete(irp, STATUS_INVALID_PARAMETER);
      auto* i = reinterpret_cast<ChildResourcesInterface*>(q.Interface);
      *i = ChildResourcesInterface{40, 1, parent, ReferenceInterface, DereferenceInterface, GetChildResources};
      ReferenceInterface(parent);
      return Complete(irp, STATUS_SUCCESS);
    }
    case IRP_MN_QUERY_CAPABILITIES: {
      PDEVICE_CAPABILITIES caps = stack->Parameters.DeviceCapabilities.Capabilities;
      if (!caps || caps->Version < 1) return Complete(irp, STATUS_UNSUCCESSFUL);
      caps->SurpriseRemovalOK = 1;
      return ForwardToParent(cx, irp);
    }
    case IRP_MN_QUERY_ID: {
      char16_t text[160] = u"ZarnSL64\\";
      const size_t prefix = std::char_traits<char16_t>::length(text);
      std::memcpy(text + prefix, cx->name, std::min<size_t>(std::char_traits<char16_t>::length(cx->name), 127) * 2);
      PWSTR answer = nullptr;
      switch (stack->Parameters.QueryId.IdType) {
        case BusQueryDeviceID:
        case BusQueryHardwareIDs:
          answer = PoolMultiString(text);
          break;
        case BusQueryInstanceID:
          answer = PoolMultiString(u"0000");
          break;
        default:
          return Complete(irp, STATUS_NOT_SUPPORTED);
      }
      if (!answer) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
      return Complete(irp, STATUS_SUCCESS, reinterpret_cast<ULONG_PTR>(answer));
    }
    case IRP_MN_READ_CONFIG:
    case IRP_MN_WRITE_CONFIG:
    case IRP_MN_EJECT:
    case IRP_MN_SET_LOCK:
    case IRP_MN_QUERY_PNP_DEVICE_STATE:
    case IRP_MN_QUERY_BUS_INFORMATION:
    case IRP_MN_DEVICE_USAGE_NOTIFICATION:
    case 0x18:
      return ForwardToParent(cx, irp);
    default:
      return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
  }
}

// ---- the card device ----

NTSTATUS CreateCardObject(DeviceExtension* x, const CM_PARTIAL_RESOURCE_LIST* resources) {
  const uint16_t id = ReadPciDeviceId(x->self);
  SLDriver* card = nullptr;
  std::memset(&x->status, 0, sizeof x->status);
  if (id == 3) card = new (std::nothrow) PCIKQRDriver(x->self, x->physical, &x->status, resources);
  else if (id == 4 || id == 5) card = new (std::nothrow) PCIKQRDriver2(x->self, x->physical, &x->status, resources);
  else return STATUS_UNSUCCESSFUL;
  if (!card) return STATUS_INSUFFICIENT_RESOURCES;
  x->card = card;
  card->InitMixerVoices();
  card->LoadHardware(&x->status, true);
  // A card whose interrupt could not be connected would never run a
  // period: its start fails.
  if (card->Hardware() && card->Hardware()->InterruptConnectFailed()) {
    x->card = nullptr;
    delete card;
    return STATUS_UNSUCCESSFUL;
  }
  return STATUS_SUCCESS;
}

void DestroyCardObject(DeviceExtension* x) {
  SLDriver* card = x->card;
  x->card = nullptr;
  delete card;
}

NTSTATUS CardPnp(DeviceExtension* x, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const UCHAR minor = stack->MinorFunction;
  const NTSTATUS locked = x->removeLock->Acquire();
  if (!NT_SUCCESS(locked)) return Complete(irp, locked);
  NTSTATUS status;
  switch (minor) {
    case IRP_MN_START_DEVICE: {
      status = ForwardAndWait(x, irp);
      if (NT_SUCCESS(status)) {
        PCM_RESOURCE_LIST translated = stack->Parameters.StartDevice.AllocatedResourcesTranslated;
        status = CreateCardObject(x, translated ? &translated->List[0].PartialResourceList : nullptr);
        if (NT_SUCCESS(status)) x->pnpState = Started;
      }
      Complete(irp, status);
      if (NT_SUCCESS(status)) RebuildChildren(true);
      break;
    }
    case IRP_MN_QUERY_REMOVE_DEVICE:
      if (x->interfaceReferences) {
        status = Complete(irp, STATUS_UNSUCCESSFUL);
        break;
      }
      x->savedState = x->pnpState;
      x->pnpState = RemovePending;
      irp->IoStatus.Status = STATUS_SUCCESS;
      status = PassDown(x, irp);
      break;
    case IRP_MN_REMOVE_DEVICE: {
      if (x->pnpState != RemovePending && x->pnpState != SurpriseRemoved) {
        RemoveChildren(x);
        DestroyCardObject(x);
      }
      x->pnpState = Removed;
      x->removeLock->CloseAndWait(true);
      RemoveChildren(x);
      DestroyCardObject(x);
      ControlDispatch::RemoveDevice(x->self);
      irp->IoStatus.Status = STATUS_SUCCESS;
      status = PassDown(x, irp);
      IoDetachDevice(x->lower);
      RemoveGate* gate = x->removeLock;
      if (gCard == x->self) gCard = nullptr;
      IoDeleteDevice(x->self);
      delete gate;
      return status;
    }
    case IRP_MN_CANCEL_REMOVE_DEVICE:
      if (x->pnpState == RemovePending) {
        status = ForwardAndWait(x, irp);
        if (NT_SUCCESS(status)) x->pnpState = x->savedState;
        Complete(irp, status);
      } else {
        status = PassDown(x, irp);
      }
      break;
    case IRP_MN_SURPRISE_REMOVAL:
      x->pnpState = SurpriseRemoved;
      RemoveChildren(x);
      DestroyCardObject(x);
      irp->IoStatus.Status = STATUS_SUCCESS;
      status = PassDown(x, irp);
      break;
    case IRP_MN_QUERY_DEVICE_RELATIONS: {
      if (stack->Parameters.QueryDeviceRelations.Type != BusRelations) {
        status = PassDown(x, irp);
        break;
      }
      auto* old = reinterpret_cast<PDEVICE_RELATIONS>(irp->IoStatus.Information);
      const ULONG existing = old ? old->Count : 0;
      const ULONG children = gChildren ? gChildren->count : 0;
      const ULONG total = existing + children;
      auto* list = static_cast<PDEVICE_RELATIONS>(ExAllocatePoolWithTag(
          PagedPool, sizeof(DEVICE_RELATIONS) + (total ? total - 1 : 0) * sizeof(PDEVICE_OBJECT), kTag));
      if (!list) {
        irp->IoStatus.Status = STATUS_INSUFFICIENT_RESOURCES;
        status = PassDown(x, irp);
        break;
      }
      list->Count = total;
      for (ULONG i = 0; i < existing; ++i) list->Objects[i] = old->Objects[i];
      for (ULONG i = 0; i < children; ++i) {
        PDEVICE_OBJECT child = gChildren->begin[i];
        ObReferenceObject(child);
        static_cast<ChildExtension*>(child->DeviceExtension)->flags &= ~kChildUnreported;
        list->Objects[existing + i] = child;
      }
      if (old) ExFreePool(old);
      irp->IoStatus.Status = STATUS_SUCCESS;
      irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(list);
      status = PassDown(x, irp);
      break;
    }
    case IRP_MN_QUERY_CAPABILITIES: {
      PDEVICE_CAPABILITIES caps = stack->Parameters.DeviceCapabilities.Capabilities;
      if (!caps || caps->Version < 1) {
        status = PassDown(x, irp);
        break;
      }
      status = ForwardAndWait(x, irp);
      if (NT_SUCCESS(status)) caps->UniqueID = 1;
      Complete(irp, status, irp->IoStatus.Information);
      break;
    }
    case IRP_MN_QUERY_STOP_DEVICE:
      if (x->interfaceReferences) {
        status = Complete(irp, STATUS_UNSUCCESSFUL);
        break;
      }
      if (x->pnpState == Started) x->pnpState = StopPending;
      irp->IoStatus.Status = STATUS_SUCCESS;
      status = PassDown(x, irp);
      break;
    case IRP_MN_STOP_DEVICE:
      if (x->pnpState == StopPending) {
        RemoveChildren(x);
        DestroyCardObject(x);
        x->pnpState = NotStarted;
      }
      irp->IoStatus.Status = STATUS_SUCCESS;
      status = PassDown(x, irp);
      break;
    default:
      status = PassDown(x, irp);
      break;
  }
  x->removeLock->Release();
  return status;
}

NTSTATUS SLDispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  if (IsChild(device)) return ChildPnp(device, irp);
  return CardPnp(static_cast<DeviceExtension*>(device->DeviceExtension), irp);
}

// ---- power ----

// What a device power request's callback needs: the card device and the
// system request it holds.
struct PowerContext : PoolObject {
  DeviceExtension* x;
  PIRP system;
};

// Back at work: the bridge fix-up, the latency timer and the card object's
// Resume, on the delayed work queue.
struct WakeWork : PoolObject {
  DeviceExtension* x;
  PIO_WORKITEM item;
};

void WakeCard(PDEVICE_OBJECT, PVOID context) {
  auto* work = static_cast<WakeWork*>(context);
  DeviceExtension* x = work->x;
  FixUpBridge(x->physical);
  SetLatencyTimer(x->self);
  if (x->card) x->card->Resume();
  IoFreeWorkItem(work->item);
  delete work;
}

void QueueWake(DeviceExtension* x) {
  if (!x->card) return;
  auto* work = new (std::nothrow) WakeWork;
  if (!work) return;
  work->x = x;
  work->item = IoAllocateWorkItem(x->self);
  if (!work->item) {
    delete work;
    return;
  }
  IoQueueWorkItem(work->item, WakeCard, DelayedWorkQueue, work);
}

VOID OnD0Done(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK) {
  auto* power = static_cast<PowerContext*>(context);
  DeviceExtension* x = power->x;
  PIRP system = power->system;
  delete power;
  PoStartNextPowerIrp(system);
  IoCompleteRequest(system, IO_NO_INCREMENT);
  QueueWake(x);
}

NTSTATUS SystemWorkingDone(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* x = static_cast<DeviceExtension*>(context);
  PoStartNextPowerIrp(irp);
  if (NT_SUCCESS(irp->IoStatus.Status)) {
    auto* power = new (std::nothrow) PowerContext;
    if (power) {
      power->x = x;
      power->system = irp;
      POWER_STATE d0;
      d0.DeviceState = PowerDeviceD0;
      if (NT_SUCCESS(PoRequestPowerIrp(x->physical, IRP_MN_SET_POWER, d0, OnD0Done, power, nullptr)))
        return STATUS_MORE_PROCESSING_REQUIRED;
      delete power;
    }
  }
  return STATUS_SUCCESS;
}

VOID OnD3Done(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK) {
  auto* power = static_cast<PowerContext*>(context);
  DeviceExtension* x = power->x;
  PIRP system = power->system;
  delete power;
  PoStartNextPowerIrp(system);
  IoSkipCurrentIrpStackLocation(system);
  PoCallDriver(x->lower, system);
}

NTSTATUS DevicePowerUpDone(PDEVICE_OBJECT device, PIRP irp, PVOID) {
  if (irp->PendingReturned) IoMarkIrpPending(irp);
  POWER_STATE d0;
  d0.DeviceState = PowerDeviceD0;
  PoSetPowerState(device, DevicePowerState, d0);
  PoStartNextPowerIrp(irp);
  return STATUS_SUCCESS;
}

NTSTATUS CardPower(DeviceExtension* x, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->MinorFunction == IRP_MN_SET_POWER && stack->Parameters.Power.Type == SystemPowerState) {
    const SYSTEM_POWER_STATE state = stack->Parameters.Power.State.SystemState;
    if (state == PowerSystemWorking) {
      IoMarkIrpPending(irp);
      IoCopyCurrentIrpStackLocationToNext(irp);
      IoSetCompletionRoutine(irp, SystemWorkingDone, x, TRUE, TRUE, TRUE);
      PoCallDriver(x->lower, irp);
      return STATUS_PENDING;
    }
    if (state >= PowerSystemSleeping1 && state <= PowerSystemShutdown) {
      if (x->card) {
        if (state == PowerSystemShutdown) x->card->ResetDriverState();
        else x->card->Suspend();
      }
      IoMarkIrpPending(irp);
      auto* power = new (std::nothrow) PowerContext;
      if (power) {
        power->x = x;
        power->system = irp;
        POWER_STATE d3;
        d3.DeviceState = PowerDeviceD3;
        if (NT_SUCCESS(PoRequestPowerIrp(x->physical, IRP_MN_SET_POWER, d3, OnD3Done, power, nullptr)))
          return STATUS_PENDING;
        delete power;
      }
      PoStartNextPowerIrp(irp);
      IoSkipCurrentIrpStackLocation(irp);
      PoCallDriver(x->lower, irp);
      return STATUS_PENDING;
    }
  }
  if (stack->MinorFunction == IRP_MN_SET_POWER && stack->Parameters.Power.Type == DevicePowerState) {
    const DEVICE_POWER_STATE state = stack->Parameters.Power.State.DeviceState;
    if (state == PowerDeviceD0) {
      IoCopyCurrentIrpStackLocationToNext(irp);
      IoSetCompletionRoutine(irp, DevicePowerUpDone, nullptr, TRUE, TRUE, TRUE);
      return PoCallDriver(x->lower, irp);
    }
    if (state >= PowerDeviceD1 && state <= PowerDeviceD3) PoSetPowerState(x->self, DevicePowerState, stack->Parameters.Power.State);
  }
  PoStartNextPowerIrp(irp);
  IoSkipCurrentIrpStackLocation(irp);
  return PoCallDriver(x->lower, irp);
}

NTSTATUS SLDispatchPower(PDEVICE_OBJECT device, PIRP irp) {
  if (IsChild(device)) {
    PoStartNextPowerIrp(irp);
    const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
    return Complete(irp, minor <= 3 ? STATUS_SUCCESS : irp->IoStatus.Status);
  }
  return CardPower(static_cast<DeviceExtension*>(device->DeviceExtension), irp);
}

NTSTATUS SLDispatchSystemControl(PDEVICE_OBJECT device, PIRP irp) {
  if (IsChild(device)) {
    const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
    return Complete(irp, minor <= 9 || minor == 0x0B ? STATUS_UNSUCCESSFUL : irp->IoStatus.Status);
  }
  return PassDown(static_cast<DeviceExtension*>(device->DeviceExtension), irp);
}

NTSTATUS SLDispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  if (IsChild(device)) return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
  auto* x = static_cast<DeviceExtension*>(device->DeviceExtension);
  const NTSTATUS locked = x->removeLock->Acquire();
  if (!NT_SUCCESS(locked)) return Complete(irp, locked);
  const NTSTATUS status = ControlDispatch::DispatchDeviceControl(device, irp);
  x->removeLock->Release();
  return status;
}

NTSTATUS SLAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physical) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kDeviceName);
  PDEVICE_OBJECT device = nullptr;
  // The control device opens to programs for reading and writing only;
  // system and administrators have every right.
  UNICODE_STRING sddl;
  RtlInitUnicodeString(&sddl, reinterpret_cast<PCWSTR>(kDeviceSddl));
  NTSTATUS status = IoCreateDeviceSecure(driver, sizeof(DeviceExtension), &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &sddl,
                                         &kDeviceClass, &device);
  if (!NT_SUCCESS(status)) return status;
  auto* x = static_cast<DeviceExtension*>(device->DeviceExtension);
  std::memset(x, 0, sizeof *x);
  x->self = device;
  x->physical = physical;
  x->driver = driver;
  x->pnpState = NotStarted;
  x->removeLock = new (std::nothrow) RemoveGate;
  if (!x->removeLock) {
    IoDeleteDevice(device);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  x->lower = IoAttachDeviceToDeviceStack(device, physical);
  if (!x->lower) {
    delete x->removeLock;
    IoDeleteDevice(device);
    return STATUS_DEVICE_REMOVED;
  }
  device->Flags |= DO_POWER_PAGABLE;
  POWER_STATE d0;
  d0.DeviceState = PowerDeviceD0;
  PoSetPowerState(device, DevicePowerState, d0);
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  gCard = device;
  ControlDispatch::AddDevice(device, &gApi);
  FixUpBridge(physical);
  SetLatencyTimer(device);
  return STATUS_SUCCESS;
}

void SLUnload(PDRIVER_OBJECT) {
  SetWaveChildRebuilder(nullptr);
  if (gChildren) {
    if (gChildren->begin) ExFreePool(gChildren->begin);
    ExFreePool(gChildren);
    gChildren = nullptr;
  }
  SLDriver::SetSettingsKey(nullptr);
  if (gRegistryPath.Buffer) ExFreePool(gRegistryPath.Buffer);
  gRegistryPath = UNICODE_STRING{};
}

}  // namespace

PDEVICE_OBJECT CardDevice() { return gCard; }
void FailNextChildListAllocation() { gFailChildList = true; }

NTSTATUS SLDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  if (!IoIsWdmVersionAvailable(1, 0)) return STATUS_UNSUCCESSFUL;
  const USHORT bytes = static_cast<USHORT>(registryPath->Length + 2);
  gRegistryPath.Buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(NonPagedPoolNx, bytes, kTag));
  if (!gRegistryPath.Buffer) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(gRegistryPath.Buffer, 0, bytes);
  std::memcpy(gRegistryPath.Buffer, registryPath->Buffer, registryPath->Length);
  gRegistryPath.Length = registryPath->Length;
  gRegistryPath.MaximumLength = bytes;
  SLDriver::SetSettingsKey(&gRegistryPath);
  // Without the child list every later child operation would dereference
  // nothing: the load fails instead.
  gChildren = gFailChildList ? nullptr : static_cast<ChildList*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(ChildList), kTag));
  gFailChildList = false;
  if (!gChildren) {
    SLDriver::SetSettingsKey(nullptr);
    ExFreePool(gRegistryPath.Buffer);
    gRegistryPath = UNICODE_STRING{};
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  std::memset(gChildren, 0, sizeof *gChildren);
  ControlDispatch::Install(driver);
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = SLDispatchDeviceControl;
  driver->MajorFunction[IRP_MJ_POWER] = SLDispatchPower;
  driver->MajorFunction[IRP_MJ_SYSTEM_CONTROL] = SLDispatchSystemControl;
  driver->MajorFunction[IRP_MJ_PNP] = SLDispatchPnp;
  driver->DriverExtension->AddDevice = SLAddDevice;
  driver->DriverUnload = SLUnload;
  SetWaveChildRebuilder(RebuildChildren);
  return STATUS_SUCCESS;
}

bool InstallSLDriver(platform::wdm::Machine& machine) {
  return platform::wdm::InstallLinkedDriver(machine, SLDriverPackage(), SLDriverEntry);
}

}  // namespace sl
