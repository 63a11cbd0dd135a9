#include "drivers/bus/src/ChildBusObject.h"

#include <cstring>

#include "drivers/bus/src/BusDriverState.h"

namespace {

LARGE_INTEGER RelativeMs(LONG ms) {
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(ms) * 10'000;
  return due;
}

ChildDeviceExtension* ExtensionOf(PDEVICE_OBJECT device) {
  return static_cast<ChildDeviceExtension*>(device->DeviceExtension);
}

void AddParentReference(ChildParentObject* parent) {
  if (parent) parent->AddRef();
}

void ReleaseParentReference(ChildParentObject* parent) {
  if (parent) parent->Release();
}

}  // namespace

ChildBusObject* ChildBusObject::Create(PDRIVER_OBJECT driver, PDEVICE_OBJECT busDevice, PDEVICE_OBJECT busPdo) {
  auto* bus = new (std::nothrow) ChildBusObject();
  if (!bus) return nullptr;
  bus->fDriver = driver;
  bus->fBusDevice = busDevice;
  bus->fBusPdo = busPdo;
  KeInitializeMutex(&bus->fLock, 0);
  KeInitializeEvent(&bus->fChildrenGone, NotificationEvent, FALSE);
  // The pool hands out the last entry first: 255, 254, ...
  for (ULONG id = 1; id <= kChildBusMaxChildren; ++id) bus->fFreeIds[bus->fFreeCount++] = id;
  KeInitializeTimerEx(&bus->fTimer, NotificationTimer);
  bus->Lock();
  bus->IdleRearm();
  bus->Unlock();
  HANDLE thread = nullptr;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  // Without its worker the bus still answers its clients; it only creates
  // no child devices.
  if (NT_SUCCESS(PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, WorkerMain, bus))) {
    ObReferenceObjectByHandle(thread, THREAD_ALL_ACCESS, *PsThreadType, KernelMode, &bus->fThread, nullptr);
    ZwClose(thread);
  }
  IoRegisterDeviceInterface(busPdo, &kChildBusInterfaceGuid, nullptr, &bus->fInterfaceLink);
  return bus;
}

void ChildBusObject::EnableInterface() {
  if (fInterfaceLink.Buffer) IoSetDeviceInterfaceState(&fInterfaceLink, TRUE);
}

void ChildBusObject::Destroy(ChildBusObject* bus) {
  // 1. Every client removes its children and unregisters itself. A client
  // that does not is unregistered here, so the loop ends.
  for (;;) {
    bus->Lock();
    BusClient* first = bus->fClientCount ? bus->fClients[0] : nullptr;
    bus->Unlock();
    if (!first) break;
    first->Disconnect();
    bus->Lock();
    bool stillFirst = bus->fClientCount && bus->fClients[0] == first;
    if (stillFirst) bus->UnregisterClient(first);
    bus->Unlock();
  }
  // 2. Wait for the child devices to go, for a bounded time: a function
  // driver that keeps its child busy must not hang the bus's removal.
  bus->fClosing = true;
  if (InterlockedDecrement(&bus->fLiveChildren) <= 0) KeSetEvent(&bus->fChildrenGone, IO_NO_INCREMENT, FALSE);
  LARGE_INTEGER timeout = RelativeMs(kTeardownWaitMs);
  if (KeWaitForSingleObject(&bus->fChildrenGone, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT) {
    DbgPrintEx(DPFLTR_IHVBUS_ID, DPFLTR_ERROR_LEVEL,
               "ZarnBus: %ld child device(s) still busy after %ld ms; detaching them\n", bus->fLiveChildren,
               kTeardownWaitMs);
    bus->DetachRemaining();
  }
  // 3. The interface goes; the driver forgets the bus.
  bus->Lock();
  bus->IdleRearm();
  bus->Unlock();
  if (bus->fInterfaceLink.Buffer) {
    IoSetDeviceInterfaceState(&bus->fInterfaceLink, FALSE);
    RtlFreeUnicodeString(&bus->fInterfaceLink);
  }
  BusDriverForgetChildBus(bus);
  // 4. The client list; the worker stops.
  BusFree(bus->fClients);
  bus->fClients = nullptr;
  bus->fClientCount = bus->fClientCapacity = 0;
  if (bus->fThread) {
    bus->fStop = true;
    LARGE_INTEGER now;
    now.QuadPart = 0;  // an absolute time in the past: the timer fires at once
    KeSetTimer(&bus->fTimer, now, nullptr);
    KeWaitForSingleObject(bus->fThread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(bus->fThread);
    bus->fThread = nullptr;
  }
  KeCancelTimer(&bus->fTimer);
  // 5. The records left (none after a clean teardown) and the pool.
  for (ULONG i = 0; i < bus->fChildCount; ++i) {
    ReleaseParentReference(bus->fChildren[i]->description.parentObject);
    delete bus->fChildren[i];
  }
  bus->fChildCount = 0;
  delete bus;
}

// The children that function drivers still hold after the teardown's wait:
// their contexts are detached and their devices deleted, so the bus can go.
void ChildBusObject::DetachRemaining() {
  Lock();
  while (fChildCount) {
    ChildRecord* record = fChildren[fChildCount - 1];
    if (record->context) record->context->Detach();
    record->context = nullptr;
    PDEVICE_OBJECT device = record->device;
    if (record->state != kChildBeingRemoved) ReleaseParentReference(record->description.parentObject);
    record->description.parentObject = nullptr;
    EraseRecord(fChildCount - 1);
    if (device && !(ExtensionOf(device)->flags & kChildFlagDeleted)) {
      ExtensionOf(device)->flags |= kChildFlagDeleted;
      IoDeleteDevice(device);
      ChildDeviceGone();
    }
  }
  Unlock();
}

void ChildBusObject::Lock() { KeWaitForSingleObject(&fLock, Executive, KernelMode, FALSE, nullptr); }
void ChildBusObject::Unlock() { KeReleaseMutex(&fLock, FALSE); }

void ChildBusObject::Schedule() {
  if (!fClientCount || !fChildCount) return;
  fPending = true;
  fDueTime = RelativeMs(kEnumerationDelayMs);
  KeSetTimer(&fTimer, fDueTime, nullptr);
}

void ChildBusObject::IdleRearm() {
  fPending = false;
  fDueTime = RelativeMs(kIdleWakeMs);
  KeSetTimer(&fTimer, fDueTime, nullptr);
}

void ChildBusObject::WorkerMain(PVOID context) {
  auto* bus = static_cast<ChildBusObject*>(context);
  for (;;) {
    bus->fWaiting = true;
    KeWaitForSingleObject(&bus->fTimer, Executive, KernelMode, FALSE, nullptr);
    bus->fWaiting = false;
    if (bus->fStop) break;
    bus->Lock();
    ++bus->fWakeups;
    if (bus->fPending) bus->EnumerationPass();
    bus->IdleRearm();
    bus->Unlock();
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}

bool ChildBusObject::WorkerIdle() { return !fThread || (fWaiting && !KeReadStateTimer(&fTimer)); }

void ChildBusObject::EnumerationPass() {
  ++fPasses;
  bool attempted = false;
  for (ULONG i = 0; i < fChildCount; ++i) {
    ChildRecord* record = fChildren[i];
    if (record->state == kChildNew) {
      attempted = true;
      // A device that cannot be created is tried again at the next pass.
      if (CreateChildDevice(record)) record->state = kChildPresent;
    } else if (record->state == kChildBeingRemoved && record->revive && record->busy && record->context) {
      if (record->context->Reattach()) {
        record->revive = 0;
        record->state = kChildPresent;
      }
    }
  }
  if (attempted) {
    ++fInvalidations;
    IoInvalidateDeviceRelations(fBusPdo, BusRelations);
  }
}

bool ChildBusObject::CreateChildDevice(ChildRecord* record) {
  PDEVICE_OBJECT device = nullptr;
  NTSTATUS status = IoCreateDevice(fDriver, sizeof(ChildDeviceExtension), nullptr, FILE_DEVICE_UNKNOWN,
                                   FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &device);
  if (!NT_SUCCESS(status)) return false;
  auto* extension = ExtensionOf(device);
  extension->flags = kChildFlagChildDevice | kChildFlagCreated | kChildFlagNotYetReported;
  extension->self = device;
  extension->busDevice = fBusDevice;
  extension->bus = this;
  extension->id = record->id;
  record->device = device;
  InterlockedIncrement(&fLiveChildren);
  device->Flags |= DO_BUS_ENUMERATED_DEVICE | DO_POWER_PAGABLE;
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  return true;
}

void ChildBusObject::AnswerBusRelations(PIRP irp) {
  ++fRelationsQueries;
  Lock();
  ULONG reported = 0;
  for (ULONG i = 0; i < fChildCount; ++i) {
    ChildRecord* record = fChildren[i];
    if (record->device && (record->state == kChildPresent || (record->state == kChildBeingRemoved && record->busy)))
      ++reported;
  }
  // The list keeps what a filter above already put in it.
  auto* old = reinterpret_cast<PDEVICE_RELATIONS>(irp->IoStatus.Information);
  ULONG kept = old ? old->Count : 0;
  ULONG count = kept + reported;
  size_t bytes = sizeof(DEVICE_RELATIONS) + (count ? count - 1 : 0) * sizeof(PDEVICE_OBJECT);
  auto* relations = static_cast<PDEVICE_RELATIONS>(ExAllocatePoolWithTag(PagedPool, bytes, kBusPoolTag));
  if (!relations) {
    Unlock();
    irp->IoStatus.Status = STATUS_INSUFFICIENT_RESOURCES;
    return;
  }
  relations->Count = 0;
  for (ULONG i = 0; i < kept; ++i) relations->Objects[relations->Count++] = old->Objects[i];
  for (ULONG i = 0; i < fChildCount; ++i) {
    ChildRecord* record = fChildren[i];
    if (!record->device ||
        !(record->state == kChildPresent || (record->state == kChildBeingRemoved && record->busy)))
      continue;
    ObReferenceObject(record->device);
    ExtensionOf(record->device)->flags &= ~kChildFlagNotYetReported;
    relations->Objects[relations->Count++] = record->device;
  }
  Unlock();
  if (old) ExFreePool(old);
  irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(relations);
  irp->IoStatus.Status = STATUS_SUCCESS;
}

void ChildBusObject::RemovalPass() {
  IdleRearm();
  bool marked = false;
  for (ULONG i = fChildCount; i-- > 0;) {
    if (i >= fChildCount) continue;  // an earlier completion in this walk shortened the list
    ChildRecord* record = fChildren[i];
    if (record->state != kChildBeingRemoved || record->busy || !record->device) continue;
    ChildDeviceExtension* extension = ExtensionOf(record->device);
    extension->flags |= kChildFlagReportedMissing;
    marked = true;
    if (extension->flags & (kChildFlagNotYetReported | kChildFlagRemoveReceived)) CompleteRemoval(record->device);
  }
  if (marked) {
    ++fInvalidations;
    IoInvalidateDeviceRelations(fBusPdo, BusRelations);
  }
  Schedule();
}

void ChildBusObject::CompleteRemoval(PDEVICE_OBJECT child) {
  Lock();
  ChildDeviceExtension* extension = ExtensionOf(child);
  LONG index = IndexOfDevice(child);
  if ((extension->flags & kChildFlagDeleted) || index < 0) {
    Unlock();
    return;
  }
  ChildRecord* record = fChildren[index];
  record->context = nullptr;
  extension->flags |= kChildFlagRemoveReceived;
  // Plug and Play removed a child that is still present (disabled): the
  // device and its record stay.
  if (!(extension->flags & kChildFlagReportedMissing)) {
    Unlock();
    return;
  }
  if (record->revive && record->owner) {
    // Revived while idle: the record keeps its identifier and gets a new
    // device at the next pass.
    record->revive = 0;
    record->device = nullptr;
    record->state = kChildNew;
    Schedule();
  } else {
    EraseRecord(static_cast<ULONG>(index));
  }
  extension->flags |= kChildFlagDeleted;
  IoDeleteDevice(child);
  ChildDeviceGone();
  Unlock();
}

void ChildBusObject::ChildStarted(PDEVICE_OBJECT child) {
  Lock();
  ChildDeviceExtension* extension = ExtensionOf(child);
  // A child disabled and enabled again is no longer "removed": otherwise
  // the next removal pass would delete it under its function driver.
  if (IndexOfDevice(child) >= 0 && !(extension->flags & kChildFlagReportedMissing))
    extension->flags &= ~kChildFlagRemoveReceived;
  Unlock();
}

void ChildBusObject::ChildDeviceGone() {
  if (InterlockedDecrement(&fLiveChildren) <= 0) KeSetEvent(&fChildrenGone, IO_NO_INCREMENT, FALSE);
}

bool ChildBusObject::CopyRecordOf(PDEVICE_OBJECT child, ChildRecord* copy) {
  Lock();
  LONG index = IndexOfDevice(child);
  if (index >= 0) std::memcpy(static_cast<void*>(copy), fChildren[index], sizeof(ChildRecord));
  Unlock();
  return index >= 0;
}

LONG ChildBusObject::IndexOfDevice(PDEVICE_OBJECT device) {
  for (ULONG i = 0; i < fChildCount; ++i)
    if (fChildren[i]->device == device) return static_cast<LONG>(i);
  return -1;
}

ChildRecord* ChildBusObject::FindById(ULONG id, bool skipBeingRemoved) {
  if (!id) return nullptr;
  for (ULONG i = 0; i < fChildCount; ++i)
    if (fChildren[i]->id == id && !(skipBeingRemoved && fChildren[i]->state == kChildBeingRemoved))
      return fChildren[i];
  return nullptr;
}

// Frees the record, returns its identifier to the pool and closes the gap
// in the list (the others keep their order).
void ChildBusObject::EraseRecord(ULONG index) {
  ChildRecord* record = fChildren[index];
  if (fFreeCount < kChildBusMaxChildren) fFreeIds[fFreeCount++] = record->id;
  for (ULONG i = index + 1; i < fChildCount; ++i) fChildren[i - 1] = fChildren[i];
  fChildren[--fChildCount] = nullptr;
  delete record;
}

void ChildBusObject::RemoveRecord(ULONG index) {
  ChildRecord* record = fChildren[index];
  if (record->state == kChildNew) {
    ReleaseParentReference(record->description.parentObject);
    EraseRecord(index);
    return;
  }
  if (record->context) record->context->Detach();
  record->owner = nullptr;
  ReleaseParentReference(record->description.parentObject);
  record->description.parentObject = nullptr;
  record->state = kChildBeingRemoved;
}

bool ChildBusObject::RegisterClient(BusClient* client) {
  if (!client) return false;
  Lock();
  if (fClientCount == fClientCapacity) {
    ULONG capacity = fClientCapacity ? fClientCapacity * 2 : 4;
    auto** grown = static_cast<BusClient**>(BusAllocate(capacity * sizeof(BusClient*)));
    if (!grown) {
      Unlock();
      return false;
    }
    if (fClientCount) std::memcpy(grown, fClients, fClientCount * sizeof(BusClient*));
    BusFree(fClients);
    fClients = grown;
    fClientCapacity = capacity;
  }
  fClients[fClientCount++] = client;
  Unlock();
  return true;
}

bool ChildBusObject::UnregisterClient(BusClient* client) {
  if (!client) return false;
  Lock();
  for (ULONG i = 0; i < fChildCount;) {
    ChildRecord* record = fChildren[i];
    if (record->owner == client && record->state != kChildBeingRemoved) {
      bool erased = record->state == kChildNew;
      RemoveRecord(i);
      if (erased) continue;
    }
    ++i;
  }
  for (ULONG i = 0; i < fClientCount; ++i)
    if (fClients[i] == client) {
      for (ULONG j = i + 1; j < fClientCount; ++j) fClients[j - 1] = fClients[j];
      --fClientCount;
      break;
    }
  RemovalPass();
  Unlock();
  return true;
}

ULONG ChildBusObject::AddChild(BusClient* client, const ChildDescription* description) {
  if (!client || !description) return 0;
  Lock();
  bool registered = false;
  for (ULONG i = 0; i < fClientCount; ++i) registered |= fClients[i] == client;
  if (!registered) {
    Unlock();
    return 0;
  }
  // A child with the same instance and kind that is being removed comes
  // back: same identifier, new owner and description.
  for (ULONG i = 0; i < fChildCount; ++i) {
    ChildRecord* record = fChildren[i];
    if (record->state == kChildBeingRemoved && record->description.instance == description->instance &&
        std::memcmp(&record->description.kindId, &description->kindId, sizeof(GUID)) == 0) {
      record->owner = client;
      std::memcpy(&record->description, description, sizeof(ChildDescription));
      AddParentReference(record->description.parentObject);
      record->revive = 1;
      ULONG id = record->id;
      Schedule();
      Unlock();
      return id;
    }
  }
  if (!fFreeCount) {
    Unlock();
    return 0;
  }
  auto* record = new (std::nothrow) ChildRecord();
  if (!record) {
    Unlock();
    return 0;
  }
  record->owner = client;
  std::memcpy(&record->description, description, sizeof(ChildDescription));
  record->id = fFreeIds[--fFreeCount];
  record->state = kChildNew;
  AddParentReference(record->description.parentObject);
  fChildren[fChildCount++] = record;
  ULONG id = record->id;
  Schedule();
  Unlock();
  return id;
}

void ChildBusObject::RemoveChild(ULONG id) {
  if (!id) return;
  Lock();
  for (ULONG i = 0; i < fChildCount; ++i) {
    ChildRecord* record = fChildren[i];
    if (record->id != id || record->state == kChildBeingRemoved) continue;
    bool hadDevice = record->state != kChildNew;
    RemoveRecord(i);
    if (hadDevice) RemovalPass();
    break;
  }
  Unlock();
}

ChildParentObject* ChildBusObject::SetChildContext(ULONG id, ChildContext* context) {
  Lock();
  ChildRecord* record = FindById(id, false);
  ChildParentObject* parent = nullptr;
  if (record) {
    record->context = context;
    parent = record->description.parentObject;
    if (context) AddParentReference(parent);
  }
  Unlock();
  return parent;
}

void ChildBusObject::SetChildIdle(ULONG id, bool idle) {
  Lock();
  ChildRecord* record = FindById(id, false);
  if (record) {
    record->busy = idle ? 0 : 1;
    if (idle && record->state == kChildBeingRemoved) RemovalPass();
  }
  Unlock();
}

ULONG ChildBusObject::GetInterfaceVersion() { return kChildBusInterfaceVersion; }

// The interface's context is the ChildBus, as function drivers see it.
ChildBusObject* ChildBusObject::OfContext(PVOID context) {
  return context ? static_cast<ChildBusObject*>(static_cast<ChildBus*>(context)) : nullptr;
}

void ChildBusObject::InterfaceReference(PVOID context) {
  if (ChildBusObject* bus = OfContext(context)) InterlockedIncrement(&bus->fInterfaceReferences);
}

void ChildBusObject::InterfaceDereference(PVOID context) {
  if (ChildBusObject* bus = OfContext(context)) InterlockedDecrement(&bus->fInterfaceReferences);
}

NTSTATUS ChildBusObject::GetChildResources(PVOID context, PDEVICE_OBJECT child, PCM_RESOURCE_LIST* raw,
                                           PCM_RESOURCE_LIST* translated) {
  ChildBusObject* bus = OfContext(context);
  ChildRecord copy;
  if (!bus || !child || !bus->CopyRecordOf(child, &copy)) return STATUS_DEVICE_CONFIGURATION_ERROR;
  auto* rawList = static_cast<PCM_RESOURCE_LIST>(BusAllocate(sizeof(CM_RESOURCE_LIST)));
  auto* translatedList = static_cast<PCM_RESOURCE_LIST>(BusAllocate(sizeof(CM_RESOURCE_LIST)));
  if (!rawList || !translatedList) {
    BusFree(rawList);
    BusFree(translatedList);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  const CM_PARTIAL_RESOURCE_DESCRIPTOR* descriptors[2] = {&copy.rawResource, &copy.translatedResource};
  PCM_RESOURCE_LIST lists[2] = {rawList, translatedList};
  for (int i = 0; i < 2; ++i) {
    lists[i]->Count = 1;
    lists[i]->List[0].InterfaceType = Internal;
    lists[i]->List[0].BusNumber = 0;
    lists[i]->List[0].PartialResourceList.Version = 1;
    lists[i]->List[0].PartialResourceList.Revision = 1;
    lists[i]->List[0].PartialResourceList.Count = 1;
    lists[i]->List[0].PartialResourceList.PartialDescriptors[0] = *descriptors[i];
  }
  if (raw) *raw = rawList;
  else BusFree(rawList);
  if (translated) *translated = translatedList;
  else BusFree(translatedList);
  return STATUS_SUCCESS;
}

SoftwareBusStatistics ChildBusObject::Statistics() {
  Lock();
  SoftwareBusStatistics s{fWakeups, fPasses, fInvalidations, fRelationsQueries, fLiveChildren - (fClosing ? 0 : 1),
                       fChildCount, fClientCount};
  Unlock();
  return s;
}
