#include "drivers/video/fwvideo/FWVideoDeviceManager.h"

#include <cstdio>
#include <cstring>

#include "drivers/video/fwvideo/DriverApiSession.h"
#include "drivers/video/fwvideo/FWVideoDevice.h"
#include "drivers/video/fwvideo/FWVideoProtocol.h"

namespace {

constexpr char16_t kChildrenKey[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZARNFWVideo\\Children";
constexpr ULONG kHardwareIdBytes = 256;

}  // namespace

FWVideoDeviceManager::FWVideoDeviceManager(PDRIVER_OBJECT driver, ULONG osClass) : fDriver(driver), fOsClass(osClass) {
  KeInitializeMutex(&fMutex, 0);
  RtlInitUnicodeString(&fName, kFWVideoDeviceName);
}

FWVideoDeviceManager::~FWVideoDeviceManager() {
  if (fNotification) IoUnregisterPlugPlayNotificationEx(fNotification);
  fNotification = nullptr;
  DisconnectBus();
  if (fInterfaceLink.Buffer) RtlFreeUnicodeString(&fInterfaceLink);
  if (fControl) IoDeleteDevice(fControl);
  fControl = nullptr;
}

NTSTATUS FWVideoDeviceManager::EnsureControlDevice() {
  if (!fControl) {
    PDEVICE_OBJECT device = nullptr;
    const NTSTATUS status =
        IoCreateDevice(fDriver, kFWVideoExtensionBytes, &fName, FILE_DEVICE_SOUND, 0, FALSE, &device);
    if (!NT_SUCCESS(status)) return status;
    std::memset(device->DeviceExtension, 0, kFWVideoExtensionBytes);
    *static_cast<ULONG*>(device->DeviceExtension) = kFWVideoControlMark;
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    device->Flags |= DO_POWER_PAGABLE;
    fControl = device;
    if (!fNotification) {
      GUID bus = kChildBusInterfaceGuid;
      IoRegisterPlugPlayNotification(EventCategoryDeviceInterfaceChange,
                                     PNPNOTIFY_DEVICE_INTERFACE_INCLUDE_EXISTING_INTERFACES, &bus, fDriver,
                                     OnBusInterface, this, &fNotification);
    }
    ConnectBus();
  }
  return STATUS_SUCCESS;
}

void FWVideoDeviceManager::Opened() { InterlockedIncrement(&fOpenCount); }

void FWVideoDeviceManager::Closed(PFILE_OBJECT file) {
  if (file) DriverApiSession::HandleIOControl(nullptr, 2, 0, 0, file, nullptr);
  InterlockedDecrement(&fOpenCount);
  // Every release owed is paid, not one per close: a session whose
  // several device-holding clients left at once would otherwise keep uses
  // of the gate that the last-device check waits for without end.
  for (LONG owed = InterlockedExchange(&fReleasesOwed, 0); owed > 0; --owed) fGate.Leave();
}

// ---- the software bus ----

NTSTATUS FWVideoDeviceManager::OnBusInterface(PVOID notification, PVOID context) {
  auto* record = static_cast<PDEVICE_INTERFACE_CHANGE_NOTIFICATION>(notification);
  auto* self = static_cast<FWVideoDeviceManager*>(context);
  if (record->Event == GUID_DEVICE_INTERFACE_ARRIVAL) self->ConnectBus();
  else if (record->Event == GUID_DEVICE_INTERFACE_REMOVAL) self->DisconnectBus();
  return STATUS_SUCCESS;
}

void FWVideoDeviceManager::ConnectBus() {
  Lock();
  if (fBus) {
    Unlock();
    return;
  }
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kChildBusDeviceName);
  PFILE_OBJECT file = nullptr;
  PDEVICE_OBJECT busDevice = nullptr;
  if (!NT_SUCCESS(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &busDevice))) {
    Unlock();
    return;
  }
  uint64_t answer = 0;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io{};
  PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_CHILDBUS_GET_OBJECT, busDevice, nullptr, 0, &answer, sizeof answer,
                                           FALSE, &done, &io);
  if (irp && IoCallDriver(busDevice, irp) == STATUS_PENDING)
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(file);
  auto* bus = reinterpret_cast<ChildBus*>(static_cast<uintptr_t>(answer));
  if (irp && NT_SUCCESS(io.Status) && bus && bus->GetInterfaceVersion() == kChildBusInterfaceVersion &&
      bus->RegisterClient(this)) {
    fBus = bus;
    const ULONG wanted = fWantedMask;
    SetChildren(0);
    SetChildren(wanted);
  }
  Unlock();
}

void FWVideoDeviceManager::DisconnectBus() {
  Lock();
  if (fBus) {
    fBus->UnregisterClient(this);
    fBus = nullptr;
    fPresentMask = 0;
    for (ULONG& id : fChildIds) id = 0;
  }
  Unlock();
}

bool FWVideoDeviceManager::ReadChildHardwareId(ULONG index, char* out, size_t size) {
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, kChildrenKey);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE key = nullptr;
  if (!NT_SUCCESS(ZwCreateKey(&key, KEY_READ, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr))) return false;
  char16_t valueName[8] = {};
  char digits[8];
  std::snprintf(digits, sizeof digits, "%d", static_cast<int>(index));
  for (size_t i = 0; digits[i]; ++i) valueName[i] = static_cast<char16_t>(digits[i]);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, valueName);
  alignas(8) UCHAR buffer[sizeof(KEY_VALUE_PARTIAL_INFORMATION) + kHardwareIdBytes];
  ULONG got = 0;
  const NTSTATUS status = ZwQueryValueKey(key, &name, KeyValuePartialInformation, buffer, sizeof buffer, &got);
  ZwClose(key);
  if (!NT_SUCCESS(status)) return false;
  auto* info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
  if (info->Type != REG_SZ || info->DataLength > kHardwareIdBytes) return false;
  const auto* text = reinterpret_cast<const char16_t*>(info->Data);
  const ULONG chars = info->DataLength / sizeof(char16_t);
  ULONG length = 0;
  while (length < chars && text[length]) ++length;
  if (length == 0) return false;
  // "ZARNFWVideo\%S": the wide value as 8-bit text.
  const int head = std::snprintf(out, size, "ZARNFWVideo\\");
  size_t at = static_cast<size_t>(head);
  for (ULONG i = 0; i < length && at + 1 < size; ++i) out[at++] = static_cast<char>(text[i] < 0x80 ? text[i] : '?');
  out[at] = 0;
  return true;
}

void FWVideoDeviceManager::SetChildren(ULONG mask) {
  Lock();
  fWantedMask = mask;
  if (!fBus || mask == fPresentMask) {
    Unlock();
    return;
  }
  for (ULONG i = 0; i < 3; ++i) {
    const ULONG bit = 1u << i;
    if ((fPresentMask & bit) && !(mask & bit)) {
      fBus->RemoveChild(fChildIds[i]);
      fPresentMask &= ~bit;
      fChildIds[i] = 0;
    }
  }
  if (mask != 0 && fDeviceCount > 0) {
    for (ULONG i = 0; i < 3; ++i) {
      const ULONG bit = 1u << i;
      if (!(mask & bit) || (fPresentMask & bit)) continue;
      ChildDescription description;
      std::memset(&description, 0, sizeof description);
      if (!ReadChildHardwareId(i, description.hardwareId, sizeof description.hardwareId)) continue;
      description.instance = 0;
      description.kindId = kFWVideoChildGuids[i];
      description.parentObject = nullptr;
      const ULONG id = fBus->AddChild(this, &description);
      if (id == 0) break;
      fChildIds[i] = id;
      fPresentMask |= bit;
    }
  }
  Unlock();
}

// ---- the function device records ----

ULONG FWVideoDeviceManager::Records() {
  Lock();
  const ULONG n = fDeviceCount;
  Unlock();
  return n;
}

void FWVideoDeviceManager::MoveInterface(FWVideoDevice* to) {
  if (fInterfaceLink.Buffer) {
    IoSetDeviceInterfaceState(&fInterfaceLink, FALSE);
    RtlFreeUnicodeString(&fInterfaceLink);
    fInterfaceLink = UNICODE_STRING{};
  }
  fOwner = to;
  if (!to) return;
  GUID main = kFWVideoMainInterface;
  if (NT_SUCCESS(IoRegisterDeviceInterface(to->Pdo(), &main, nullptr, &fInterfaceLink)))
    IoSetDeviceInterfaceState(&fInterfaceLink, TRUE);
}

bool FWVideoDeviceManager::AddRecord(FWVideoDevice* device) {
  Lock();
  const bool ok = fDeviceCount < kMaxDevices;
  if (ok) {
    fDevices[fDeviceCount++] = device;
    if (fDeviceCount == 1) {
      MoveInterface(device);
      // The children wait for a unit: with the bus already held they are
      // announced with the first one.
      const ULONG wanted = fWantedMask;
      fWantedMask = 0;
      SetChildren(wanted);
    }
  }
  Unlock();
  return ok;
}

void FWVideoDeviceManager::RemoveRecord(FWVideoDevice* device) {
  if (device == fOwner) {
    KeWaitForSingleObject(device->Mutex(), Executive, KernelMode, FALSE, nullptr);
    SetChildren(0);
    SetChildren(kAllChildren);
    KeReleaseMutex(device->Mutex(), FALSE);
  }
  Lock();
  for (ULONG i = 0; i < fDeviceCount; ++i) {
    if (fDevices[i] != device) continue;
    for (ULONG k = i; k + 1 < fDeviceCount; ++k) fDevices[k] = fDevices[k + 1];
    --fDeviceCount;
    break;
  }
  if (device == fOwner) MoveInterface(fDeviceCount ? fDevices[0] : nullptr);
  Unlock();
}

void FWVideoDeviceManager::LastDeviceCheck() {
  if (Records() > 0) return;
  DisconnectBus();
  fGate.CloseAndWait();
  if (Records() > 0 || __atomic_load_n(&fOpenCount, __ATOMIC_SEQ_CST) > 0) {
    SetChildren(0);
    ConnectBus();
    fGate.Reopen();
    return;
  }
  if (fNotification) IoUnregisterPlugPlayNotificationEx(fNotification);
  fNotification = nullptr;
  if (fControl) IoDeleteDevice(fControl);
  fControl = nullptr;
  fGate.Reopen();
  LARGE_INTEGER second;
  second.QuadPart = -10'000'000;
  KeDelayExecutionThread(KernelMode, FALSE, &second);
}
