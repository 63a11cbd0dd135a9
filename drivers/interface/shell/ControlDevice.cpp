#include "drivers/interface/shell/ControlDevice.h"

#include <cstdio>
#include <cstring>

#include "drivers/bus/include/ChildBus.h"
#include "drivers/interface/shell/ControlDispatch.h"
#include "drivers/interface/shell/CountedString.h"
#include "drivers/interface/shell/RegistryKey.h"

const GUID ControlDevice::kMainInterface = {0x8CE6EECA, 0xFE3B, 0x4CE3, {0x88, 0xF4, 0x16, 0xA1, 0xB9, 0x6A, 0x56, 0x5B}};
const GUID ControlDevice::kChildKindGuid[kChildKinds] = {
    {0xD9B0E048, 0xECC2, 0x42DC, {0xA9, 0x18, 0xAB, 0x54, 0x4A, 0x9C, 0x90, 0xCC}},
    {0x1AE58DE0, 0x4861, 0x4761, {0xA9, 0x28, 0x65, 0x83, 0x56, 0xA7, 0x40, 0x92}},
    {0x7BF35C84, 0x0F34, 0x4FAB, {0x86, 0xB9, 0xBB, 0x6B, 0x1B, 0xE6, 0x32, 0x4A}},
};

namespace {

// Mutex hold for the bus connection and the child set.
class MutexHold {
 public:
  explicit MutexHold(PKMUTEX mutex) : fMutex(mutex) {
    KeWaitForSingleObject(fMutex, Executive, KernelMode, FALSE, nullptr);
  }
  ~MutexHold() { KeReleaseMutex(fMutex, FALSE); }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  PKMUTEX fMutex;
};

class ListHold {
 public:
  explicit ListHold(PKSPIN_LOCK lock) : fLock(lock) { KeAcquireSpinLock(fLock, &fIrql); }
  ~ListHold() { KeReleaseSpinLock(fLock, fIrql); }
  ListHold(const ListHold&) = delete;
  ListHold& operator=(const ListHold&) = delete;

 private:
  PKSPIN_LOCK fLock;
  KIRQL fIrql;
};

bool SameEntry(const ControlDevice::DeviceEntry& a, const ControlDevice::DeviceEntry& b) {
  return a.physical == b.physical && a.functional == b.functional;
}

void FreeLink(UNICODE_STRING& link) {
  if (link.Buffer) RtlFreeUnicodeString(&link);
  link = UNICODE_STRING{};
}

}  // namespace

ControlDevice::ControlDevice(PDRIVER_OBJECT driver) : fDriver(driver) {
  KeInitializeMutex(&fMutex, 0);
  KeInitializeSpinLock(&fListLock);
  RtlInitUnicodeString(&fName, kDeviceName);
  CreateControlDevice();
}

ControlDevice::~ControlDevice() {
  if (fNotification) IoUnregisterPlugPlayNotificationEx(fNotification);
  fNotification = nullptr;
  DisconnectBus();
  WithdrawMainInterface();
  if (fDevice) {
    ControlDispatch::Start(nullptr);
    IoDeleteDevice(fDevice);
    fDevice = nullptr;
  }
  DriverPool::Free(fDevices);
  fDevices = nullptr;
  fDeviceCount = fDeviceCapacity = 0;
}

NTSTATUS ControlDevice::CreateControlDevice() {
  if (!fDevice) {
    PDEVICE_OBJECT device = nullptr;
    const NTSTATUS status = IoCreateDevice(fDriver, kExtensionBytes, &fName, FILE_DEVICE_SOUND, 0, FALSE, &device);
    if (!NT_SUCCESS(status)) return status;
    std::memset(device->DeviceExtension, 0, kExtensionBytes);
    *static_cast<uint32_t*>(device->DeviceExtension) = kMarker;
    device->Flags |= DO_POWER_PAGABLE;
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    fDevice = device;
    ControlDispatch::Start(device);
    if (!fNotification) {
      GUID bus = kChildBusInterfaceGuid;
      IoRegisterPlugPlayNotification(EventCategoryDeviceInterfaceChange,
                                     PNPNOTIFY_DEVICE_INTERFACE_INCLUDE_EXISTING_INTERFACES, &bus, fDriver,
                                     OnBusInterfaceChange, this, &fNotification);
    }
  }
  ConnectBus();
  return STATUS_SUCCESS;
}

NTSTATUS ControlDevice::OnBusInterfaceChange(PVOID notification, PVOID context) {
  auto* record = static_cast<PDEVICE_INTERFACE_CHANGE_NOTIFICATION>(notification);
  auto* self = static_cast<ControlDevice*>(context);
  if (record->Event == GUID_DEVICE_INTERFACE_ARRIVAL) {
    self->ConnectBus();
  } else if (record->Event == GUID_DEVICE_INTERFACE_REMOVAL) {
    self->DisconnectBus();
  }
  return STATUS_SUCCESS;
}

void ControlDevice::ConnectBus() {
  MutexHold hold(&fMutex);
  if (fBus) return;
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kBusDeviceName);
  PFILE_OBJECT file = nullptr;
  PDEVICE_OBJECT busDevice = nullptr;
  if (!NT_SUCCESS(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &busDevice))) return;
  uint64_t answer = 0;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io{};
  PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_CHILDBUS_GET_OBJECT, busDevice, nullptr, 0, &answer, sizeof(answer),
                                           FALSE, &done, &io);
  if (irp) {
    if (IoCallDriver(busDevice, irp) == STATUS_PENDING)
      KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  }
  ObDereferenceObject(file);
  if (!irp || !NT_SUCCESS(io.Status) || answer == 0) return;
  auto* bus = reinterpret_cast<ChildBus*>(static_cast<uintptr_t>(answer));
  if (bus->GetInterfaceVersion() != kChildBusInterfaceVersion) return;  // a bus of another version is not used
  if (!bus->RegisterClient(this)) return;
  fBus = bus;
  const uint32_t requested = fRequestedMask;
  UpdateChildDevices(0);
  UpdateChildDevices(requested);
}

void ControlDevice::DisconnectBus() {
  MutexHold hold(&fMutex);
  if (!fBus) return;
  fBus->UnregisterClient(this);
  fBus = nullptr;
  __atomic_store_n(&fCurrentMask, 0u, __ATOMIC_RELEASE);
  for (uint32_t& id : fChildIds) __atomic_store_n(&id, 0u, __ATOMIC_RELEASE);
}

void ControlDevice::Disconnect() { DisconnectBus(); }

void ControlDevice::UpdateChildDevices(uint32_t mask) {
  MutexHold hold(&fMutex);
  fRequestedMask = mask;
  if (mask == fCurrentMask || !fBus) return;
  for (uint32_t kind = 0; kind < kChildKinds; ++kind) {
    const uint32_t bit = 1u << kind;
    if ((mask & bit) == 0 && fChildIds[kind] != 0) {
      fBus->RemoveChild(fChildIds[kind]);
      __atomic_store_n(&fChildIds[kind], 0u, __ATOMIC_RELEASE);
      __atomic_store_n(&fCurrentMask, fCurrentMask & ~bit, __ATOMIC_RELEASE);
    }
  }
  if (mask == 0 || RegisteredDevices() == 0) return;
  for (uint32_t kind : {0u, 2u}) {
    const uint32_t bit = 1u << kind;
    if ((mask & bit) == 0 || fChildIds[kind] != 0) continue;
    char16_t hardwareId[kHardwareIdBytes / sizeof(char16_t)];
    if (!ReadChildHardwareId(kind, hardwareId)) continue;
    const ULONG id = AddChild(hardwareId, kind);
    if (id == 0) return;  // the next mask change or connection tries again
    __atomic_store_n(&fChildIds[kind], static_cast<uint32_t>(id), __ATOMIC_RELEASE);
    __atomic_store_n(&fCurrentMask, fCurrentMask | bit, __ATOMIC_RELEASE);
  }
}

bool ControlDevice::ReadChildHardwareId(uint32_t kind, char16_t* out) {
  CountedString path(kServiceKey);
  path.Append(u"Children");
  char16_t name[12];
  for (size_t i = 0; i < 12; ++i) name[i] = 0;
  char text[12];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(kind));
  for (size_t i = 0; text[i]; ++i) name[i] = static_cast<char16_t>(text[i]);
  ULONG length = kHardwareIdBytes;
  if (!path.IsValid() || !ReadValue(path.View(), name, out, &length)) return false;
  // The text must end within the value; a longer or unterminated one is no
  // hardware id.
  const ULONG chars = length / sizeof(char16_t);
  for (ULONG i = 0; i < chars; ++i)
    if (out[i] == 0) return i > 0;
  return false;
}

ULONG ControlDevice::AddChild(const char16_t* hardwareId, uint32_t kind) {
  if (!fBus || kind >= kChildKinds) return 0;
  ChildDescription description;
  std::memset(&description, 0, sizeof(description));
  description.instance = 0;
  description.kindId = kChildKindGuid[kind];
  // "ZarnFWAudio64\%S": the wide id narrowed to one-byte text, cut to the
  // field and always terminated.
  const char prefix[] = "ZarnFWAudio64\\";
  size_t n = 0;
  for (; prefix[n] && n < sizeof(description.hardwareId) - 1; ++n) description.hardwareId[n] = prefix[n];
  for (size_t i = 0; hardwareId[i] && n < sizeof(description.hardwareId) - 1; ++i, ++n)
    description.hardwareId[n] = static_cast<char>(hardwareId[i]);
  description.hardwareId[n] = 0;
  description.parentObject = nullptr;
  return fBus->AddChild(this, &description);
}

uint32_t ControlDevice::RegisteredDevices() {
  ListHold hold(&fListLock);
  return fDeviceCount;
}

PDEVICE_OBJECT ControlDevice::MainInterfaceCarrier() const { return fHasCarrier ? fCarrier.physical : nullptr; }

void ControlDevice::PublishMainInterface(PDEVICE_OBJECT physical) {
  GUID guid = kMainInterface;
  if (NT_SUCCESS(IoRegisterDeviceInterface(physical, &guid, nullptr, &fMainLink)))
    IoSetDeviceInterfaceState(&fMainLink, TRUE);
}

void ControlDevice::WithdrawMainInterface() {
  if (fMainLink.Buffer) IoSetDeviceInterfaceState(&fMainLink, FALSE);
  FreeLink(fMainLink);
}

void ControlDevice::RegisterDevice(const DeviceEntry& entry) {
  bool first = false;
  for (;;) {
    // The array grows at passive level, outside the spin lock; the append
    // happens under it once there is room.
    DeviceEntry* grown = nullptr;
    uint32_t capacity = 0;
    {
      ListHold hold(&fListLock);
      for (uint32_t i = 0; i < fDeviceCount; ++i)
        if (SameEntry(fDevices[i], entry)) return;
      if (fDeviceCount < fDeviceCapacity) {
        first = fDeviceCount == 0;
        fDevices[fDeviceCount++] = entry;
        if (first) {
          fCarrier = entry;
          fHasCarrier = true;
        }
        break;
      }
      capacity = fDeviceCapacity ? fDeviceCapacity * 2 : 4;
    }
    grown = static_cast<DeviceEntry*>(DriverPool::Allocate(capacity * sizeof(DeviceEntry)));
    if (!grown) return;
    DeviceEntry* old = nullptr;
    {
      ListHold hold(&fListLock);
      if (capacity > fDeviceCapacity) {
        if (fDeviceCount) std::memcpy(grown, fDevices, fDeviceCount * sizeof(DeviceEntry));
        old = fDevices;
        fDevices = grown;
        fDeviceCapacity = capacity;
        grown = nullptr;
      }
    }
    DriverPool::Free(old);
    DriverPool::Free(grown);
  }
  if (first) PublishMainInterface(entry.physical);
}

void ControlDevice::UnregisterDevice(const DeviceEntry& entry) {
  bool wasCarrier = false;
  bool found = false;
  DeviceEntry next{};
  bool hasNext = false;
  {
    ListHold hold(&fListLock);
    for (uint32_t i = 0; i < fDeviceCount; ++i) {
      if (!SameEntry(fDevices[i], entry)) continue;
      for (uint32_t j = i + 1; j < fDeviceCount; ++j) fDevices[j - 1] = fDevices[j];
      --fDeviceCount;
      found = true;
      break;
    }
    if (found && fHasCarrier && SameEntry(fCarrier, entry)) {
      wasCarrier = true;
      hasNext = fDeviceCount > 0;
      if (hasNext) {
        next = fDevices[0];
        fCarrier = next;
      } else {
        fHasCarrier = false;
        fCarrier = DeviceEntry{};
      }
    }
  }
  if (!wasCarrier) return;
  WithdrawMainInterface();
  if (hasNext) PublishMainInterface(next.physical);
}

bool ControlDevice::IsInterfaceDevice(PDEVICE_OBJECT device) {
  ListHold hold(&fListLock);
  return fHasCarrier && device && (device == fCarrier.physical || device == fCarrier.functional);
}

NTSTATUS ControlDevice::AcquireReference() { return fGate.Acquire(); }

void ControlDevice::AddReference() { AcquireReference(); }

void ControlDevice::ReleaseReference() { InterlockedIncrement(&fPendingReleases); }

void ControlDevice::OnHandleClosed() {
  for (;;) {
    LONG pending = fPendingReleases;
    if (pending <= 0) return;
    if (InterlockedCompareExchange(&fPendingReleases, pending - 1, pending) == pending) break;
  }
  fGate.Release();
}

void ControlDevice::OnDeviceRemoved() {
  if (RegisteredDevices() > 0) return;
  // A reference of our own, so the gate cannot drain while we decide.
  if (!NT_SUCCESS(fGate.Acquire())) return;
  DisconnectBus();
  fGate.CloseAndWait(true);
  if (RegisteredDevices() > 0 || ControlDispatch::OpenHandles() > 0) {
    {
      MutexHold hold(&fMutex);
      UpdateChildDevices(0);
    }
    fGate.Reopen();
    ConnectBus();
    return;
  }
  if (fDevice) {
    ControlDispatch::Start(nullptr);
    IoDeleteDevice(fDevice);
    fDevice = nullptr;
  }
  fGate.Reopen();
  // Let the bus finish removing the children before anything comes back.
  LARGE_INTEGER second;
  second.QuadPart = -10000000LL;
  KeDelayExecutionThread(KernelMode, FALSE, &second);
}
