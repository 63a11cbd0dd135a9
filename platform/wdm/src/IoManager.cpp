// The I/O manager: the device namespace, device objects and stacks, file
// objects, IRPs with their stack locations, dispatch and completion.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "Internal.h"
#include "KernelArena.h"
#include "platform/wdm/probe.h"
#include "platform/wdm/rtl.h"
#include "platform/wdm/wdmsec.h"

namespace platform::wdm {
namespace {

struct DeviceInfo {
  std::u16string name;  // as created
  long references = 0;
  long openFiles = 0;
  bool deleted = false;
};

struct FileInfo {
  long references = 0;
  KPROCESSOR_MODE mode = KernelMode;
};

struct NameEntry {
  bool isLink = false;
  PDEVICE_OBJECT device = nullptr;
  std::u16string target;
  std::u16string displayName;
  PDRIVER_OBJECT owner = nullptr;
};

struct IoState {
  std::recursive_mutex lock;
  std::map<std::u16string, NameEntry> names;
  std::unordered_map<PDEVICE_OBJECT, DeviceInfo> devices;
  std::unordered_map<PFILE_OBJECT, FileInfo> files;
  ULONG autoName = 0;
  KSPIN_LOCK cancelLock = 0;
};

IoState& Io() {
  static IoState* state = new IoState;
  return *state;
}

thread_local PDRIVER_OBJECT tDriver = nullptr;
thread_local KPROCESSOR_MODE tPreviousMode = KernelMode;

bool StartsWith(const std::u16string& s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && std::u16string_view(s).substr(0, prefix.size()) == prefix;
}

// The name's key in the namespace: upper case, with the names of the DOS
// devices directory folded into "\??\".
std::u16string Canonical(std::u16string_view name) {
  std::u16string s = Upcase(name);
  while (s.size() > 1 && s.back() == u'\\') s.pop_back();
  for (std::u16string_view alias : {std::u16string_view(u"\\DOSDEVICES\\"), std::u16string_view(u"\\GLOBAL??\\")})
    if (StartsWith(s, alias)) s = u"\\??\\" + s.substr(alias.size());
  if (StartsWith(s, u"\\??\\GLOBAL\\")) s = u"\\??\\" + s.substr(11);
  return s;
}

void FreeDeviceLocked(PDEVICE_OBJECT device) {
  Io().devices.erase(device);
  KernelFree(device);
}

void MaybeFreeDeviceLocked(PDEVICE_OBJECT device) {
  auto it = Io().devices.find(device);
  if (it != Io().devices.end() && it->second.deleted && it->second.references <= 0 && it->second.openFiles <= 0)
    FreeDeviceLocked(device);
}

NTSTATUS InvalidRequest(PDEVICE_OBJECT, PIRP irp) {
  irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_INVALID_DEVICE_REQUEST;
}

// A request the I/O manager sends and completes itself, waited for here.
NTSTATUS SendAndWait(PDEVICE_OBJECT target, PIRP irp, KPROCESSOR_MODE mode, ULONG_PTR* information) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK iosb{};
  irp->UserEvent = &done;
  irp->UserIosb = &iosb;
  irp->Tail.Overlay.Thread = KeGetCurrentThread();
  irp->RequestorMode = mode;
  {
    PreviousModeScope scope(mode);
    IoCallDriver(target, irp);
  }
  platform::Dispatcher::WaitOne(DispatcherOf(&done), platform::kNever);
  if (information) *information = iosb.Information;
  return iosb.Status;
}

PIRP AllocateSystemIrp(CCHAR stackSize) {
  DriverScope scope(nullptr);
  return IoAllocateIrp(stackSize, FALSE);
}

}  // namespace

PDRIVER_OBJECT& CurrentDriverSlot() { return tDriver; }
KPROCESSOR_MODE& PreviousModeSlot() { return tPreviousMode; }
PDRIVER_OBJECT CurrentDriver() { return tDriver; }

DriverScope::DriverScope(PDRIVER_OBJECT driver) : fPrevious(tDriver) { tDriver = driver; }
DriverScope::~DriverScope() { tDriver = fPrevious; }

NTSTATUS DefaultDispatch(PDEVICE_OBJECT device, PIRP irp) { return InvalidRequest(device, irp); }

PDEVICE_OBJECT LookupDevice(std::u16string_view name) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  std::u16string key = Canonical(name);
  for (int hops = 0; hops < 32; ++hops) {
    auto it = Io().names.find(key);
    if (it == Io().names.end()) return nullptr;
    if (!it->second.isLink) return it->second.device;
    key = Canonical(it->second.target);
  }
  return nullptr;
}

std::u16string SymbolicLinkTarget(std::u16string_view linkName) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  auto it = Io().names.find(Canonical(linkName));
  return it != Io().names.end() && it->second.isLink ? it->second.target : std::u16string();
}

std::u16string DeviceName(PDEVICE_OBJECT device) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  auto it = Io().devices.find(device);
  return it == Io().devices.end() ? std::u16string() : it->second.name;
}

std::vector<std::u16string> SymbolicLinksOf(PDRIVER_OBJECT driver) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  std::vector<std::u16string> out;
  for (auto& [key, entry] : Io().names)
    if (entry.isLink && entry.owner == driver) out.push_back(entry.displayName);
  return out;
}

size_t OpenFileObjects(PDEVICE_OBJECT device) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  auto it = Io().devices.find(device);
  return it == Io().devices.end() ? 0 : static_cast<size_t>(it->second.openFiles);
}

size_t OpenFilesOfDriver(PDRIVER_OBJECT driver) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  size_t open = 0;
  for (auto& [device, info] : Io().devices)
    if (device->DriverObject == driver) open += static_cast<size_t>(info.openFiles > 0 ? info.openFiles : 0);
  return open;
}

NTSTATUS UnloadedDriverDispatch(PDEVICE_OBJECT, PIRP irp) {
  UCHAR major = IoGetCurrentIrpStackLocation(irp)->MajorFunction;
  NTSTATUS status = major == IRP_MJ_CLEANUP || major == IRP_MJ_CLOSE ? STATUS_SUCCESS : STATUS_DELETE_PENDING;
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

bool IsDeviceObject(PVOID object) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  return Io().devices.count(static_cast<PDEVICE_OBJECT>(object)) != 0;
}

bool IsFileObject(PVOID object) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  return Io().files.count(static_cast<PFILE_OBJECT>(object)) != 0;
}

void ReferenceDeviceObject(PDEVICE_OBJECT device) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  auto it = Io().devices.find(device);
  if (it != Io().devices.end()) ++it->second.references;
  __atomic_add_fetch(&device->ReferenceCount, 1, __ATOMIC_SEQ_CST);
}

void DereferenceDeviceObject(PDEVICE_OBJECT device) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  auto it = Io().devices.find(device);
  if (it == Io().devices.end()) return;
  --it->second.references;
  __atomic_sub_fetch(&device->ReferenceCount, 1, __ATOMIC_SEQ_CST);
  MaybeFreeDeviceLocked(device);
}

void ReferenceFileObject(PFILE_OBJECT file) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  auto it = Io().files.find(file);
  if (it != Io().files.end()) ++it->second.references;
}

void DereferenceFileObject(PFILE_OBJECT file) {
  KPROCESSOR_MODE mode;
  {
    std::lock_guard<std::recursive_mutex> lock(Io().lock);
    auto it = Io().files.find(file);
    if (it == Io().files.end()) return;
    if (--it->second.references > 0) return;
    mode = it->second.mode;
  }
  // The last reference: the driver hears IRP_MJ_CLOSE, then the object goes.
  PDEVICE_OBJECT device = file->DeviceObject;
  // Held while the request runs, as every request of a file is: the device
  // above may be detached and deleted meanwhile.
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(device);
  if (PIRP irp = AllocateSystemIrp(top->StackSize)) {
    irp->Flags = IRP_CLOSE_OPERATION | IRP_SYNCHRONOUS_API;
    irp->Tail.Overlay.OriginalFileObject = file;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_CLOSE;
    stack->FileObject = file;
    SendAndWait(top, irp, mode, nullptr);
  }
  DereferenceDeviceObject(top);
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  Io().files.erase(file);
  auto it = Io().devices.find(device);
  if (it != Io().devices.end()) --it->second.openFiles;
  KernelFree(file);
  MaybeFreeDeviceLocked(device);
}

NTSTATUS OpenDeviceFile(std::u16string_view name, ACCESS_MASK access, KPROCESSOR_MODE mode, PFILE_OBJECT* result) {
  *result = nullptr;
  PFILE_OBJECT file;
  PDEVICE_OBJECT device;
  {
    std::lock_guard<std::recursive_mutex> lock(Io().lock);
    device = LookupDevice(name);
    if (!device) return STATUS_OBJECT_NAME_NOT_FOUND;
    DeviceInfo& info = Io().devices[device];
    if (info.deleted || (device->Flags & DO_DEVICE_INITIALIZING)) return STATUS_NO_SUCH_DEVICE;
    if ((device->Flags & DO_EXCLUSIVE) && info.openFiles > 0) return STATUS_ACCESS_DENIED;
    // A device created with a security descriptor (wdmsec.h) lets a user
    // program ask only for what its DACL allows.
    if (mode == UserMode && !UserMayOpen(device, access)) return STATUS_ACCESS_DENIED;
    DriverScope scope(nullptr);
    file = static_cast<PFILE_OBJECT>(KernelAllocate(sizeof(FILE_OBJECT), ZarnPoolTag("File")));
    if (!file) return STATUS_INSUFFICIENT_RESOURCES;
    file->Type = IO_TYPE_FILE;
    file->Size = sizeof(FILE_OBJECT);
    file->DeviceObject = device;
    file->ReadAccess = (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    file->WriteAccess = (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)) != 0;
    Io().files[file] = FileInfo{1, mode};
    ++info.openFiles;
  }
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(device);
  NTSTATUS status = STATUS_INSUFFICIENT_RESOURCES;
  IO_SECURITY_CONTEXT security{};
  security.DesiredAccess = access;
  if (PIRP irp = AllocateSystemIrp(top->StackSize)) {
    irp->Flags = IRP_CREATE_OPERATION | IRP_SYNCHRONOUS_API;
    irp->Tail.Overlay.OriginalFileObject = file;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_CREATE;
    stack->Parameters.Create.SecurityContext = &security;
    stack->FileObject = file;
    status = SendAndWait(top, irp, mode, nullptr);
  }
  DereferenceDeviceObject(top);
  if (!NT_SUCCESS(status)) {
    // A failed open gets no cleanup or close.
    std::lock_guard<std::recursive_mutex> lock(Io().lock);
    Io().files.erase(file);
    --Io().devices[device].openFiles;
    KernelFree(file);
    MaybeFreeDeviceLocked(device);
    return status;
  }
  *result = file;
  return STATUS_SUCCESS;
}

void CleanupFileObject(PFILE_OBJECT file) {
  KPROCESSOR_MODE mode;
  {
    std::lock_guard<std::recursive_mutex> lock(Io().lock);
    auto it = Io().files.find(file);
    if (it == Io().files.end()) return;
    mode = it->second.mode;
  }
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(file->DeviceObject);
  if (PIRP irp = AllocateSystemIrp(top->StackSize)) {
    irp->Flags = IRP_CLOSE_OPERATION | IRP_SYNCHRONOUS_API;
    irp->Tail.Overlay.OriginalFileObject = file;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_CLEANUP;
    stack->FileObject = file;
    SendAndWait(top, irp, mode, nullptr);
  }
  DereferenceDeviceObject(top);
}

// Sends a request to a stack on behalf of the kernel and waits.
NTSTATUS SendKernelRequest(PDEVICE_OBJECT target, PIRP irp, ULONG_PTR* information) {
  return SendAndWait(target, irp, KernelMode, information);
}
PIRP AllocateKernelIrp(CCHAR stackSize) { return AllocateSystemIrp(stackSize); }

// Finishes a request the I/O manager owns once it is complete.
void FinishIoManagerRequest(PIRP irp, CCHAR boost) {
  NTSTATUS status = irp->IoStatus.Status;
  if ((irp->Flags & IRP_BUFFERED_IO) && irp->AssociatedIrp.SystemBuffer) {
    if ((irp->Flags & IRP_INPUT_OPERATION) && !NT_ERROR(status) && irp->UserBuffer) {
      size_t n = std::min<size_t>(irp->IoStatus.Information, irp->ZarnOutputLength);
      std::memcpy(irp->UserBuffer, irp->AssociatedIrp.SystemBuffer, n);
    }
    if (irp->Flags & IRP_DEALLOCATE_BUFFER) KernelFree(irp->AssociatedIrp.SystemBuffer);
    irp->AssociatedIrp.SystemBuffer = nullptr;
  }
  for (PMDL mdl = irp->MdlAddress; mdl;) {
    PMDL next = mdl->Next;
    if (mdl->MdlFlags & MDL_PAGES_LOCKED) MmUnlockPages(mdl);
    IoFreeMdl(mdl);
    mdl = next;
  }
  irp->MdlAddress = nullptr;
  if (irp->UserIosb) *irp->UserIosb = irp->IoStatus;
  PKEVENT event = irp->UserEvent;
  IoFreeIrp(irp);
  if (event) KeSetEvent(event, boost, FALSE);
}

}  // namespace platform::wdm

using namespace platform::wdm;

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driverObject, ULONG extensionSize, PUNICODE_STRING deviceName,
                        DEVICE_TYPE deviceType, ULONG characteristics, BOOLEAN exclusive, PDEVICE_OBJECT* result) {
  if (!CheckIrql("IoCreateDevice", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  if (!driverObject || !result) return STATUS_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  std::u16string name = FromUnicodeString(deviceName);
  if (name.empty() && (characteristics & FILE_AUTOGENERATED_DEVICE_NAME)) {
    char16_t text[32];
    RtlStringCchPrintfW(text, 32, u"\\Device\\%08lx", ++Io().autoName);
    name = text;
  }
  std::u16string key = Canonical(name);
  if (!name.empty()) {
    if (name[0] != u'\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
    if (Io().names.count(key)) return STATUS_OBJECT_NAME_COLLISION;
  }
  size_t extension = (static_cast<size_t>(extensionSize) + 15) & ~size_t{15};
  size_t bytes = sizeof(DEVICE_OBJECT) + sizeof(DEVOBJ_EXTENSION) + 16 + extension;
  char* block;
  {
    DriverScope scope(driverObject);
    block = static_cast<char*>(KernelAllocate(bytes, ZarnPoolTag("Devi")));
  }
  if (!block) return STATUS_INSUFFICIENT_RESOURCES;
  auto* device = reinterpret_cast<PDEVICE_OBJECT>(block);
  auto* doe = reinterpret_cast<PDEVOBJ_EXTENSION>(block + sizeof(DEVICE_OBJECT));
  char* ext = block + ((sizeof(DEVICE_OBJECT) + sizeof(DEVOBJ_EXTENSION) + 15) & ~size_t{15});
  device->Type = IO_TYPE_DEVICE;
  device->Size = static_cast<USHORT>(sizeof(DEVICE_OBJECT) + extensionSize);
  device->DriverObject = driverObject;
  device->Flags = DO_DEVICE_INITIALIZING | (exclusive ? DO_EXCLUSIVE : 0) | (name.empty() ? 0 : DO_DEVICE_HAS_NAME);
  device->Characteristics = characteristics & ~FILE_AUTOGENERATED_DEVICE_NAME;
  device->DeviceExtension = extensionSize ? ext : nullptr;
  device->DeviceType = deviceType;
  device->StackSize = 1;
  device->DeviceObjectExtension = doe;
  doe->Type = 13;
  doe->Size = sizeof(DEVOBJ_EXTENSION);
  doe->DeviceObject = device;
  device->NextDevice = driverObject->DeviceObject;
  driverObject->DeviceObject = device;
  Io().devices[device] = DeviceInfo{name, 0, 0, false};
  if (!name.empty()) Io().names[key] = NameEntry{false, device, {}, name, driverObject};
  *result = device;
  return STATUS_SUCCESS;
}

void IoDeleteDevice(PDEVICE_OBJECT device) {
  if (!device || !CheckIrql("IoDeleteDevice", PASSIVE_LEVEL)) return;
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  auto it = Io().devices.find(device);
  if (it == Io().devices.end() || it->second.deleted) {
    KernelBugCheck("IoDeleteDevice of a device object that does not exist", 0x7F);
    return;
  }
  if (device->DeviceObjectExtension->AttachedTo) {
    KernelBugCheck("IoDeleteDevice of a device still attached to a lower device (IoDetachDevice first)", 0x7F);
    IoDetachDevice(device->DeviceObjectExtension->AttachedTo);
  }
  if (!it->second.name.empty()) Io().names.erase(Canonical(it->second.name));
  PDEVICE_OBJECT* link = &device->DriverObject->DeviceObject;
  while (*link && *link != device) link = &(*link)->NextDevice;
  if (*link) *link = device->NextDevice;
  it->second.deleted = true;
  // From now on the object is the I/O manager's until its last reference
  // goes: not a leak of the driver when a program still holds it open.
  KernelArena::Get().Reassign(device, nullptr);
  MaybeFreeDeviceLocked(device);
}

NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING linkName, PUNICODE_STRING deviceName) {
  if (!CheckIrql("IoCreateSymbolicLink", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  std::u16string link = FromUnicodeString(linkName);
  std::u16string target = FromUnicodeString(deviceName);
  if (link.empty() || link[0] != u'\\' || target.empty()) return STATUS_OBJECT_NAME_INVALID;
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  std::u16string key = Canonical(link);
  if (Io().names.count(key)) return STATUS_OBJECT_NAME_COLLISION;
  Io().names[key] = NameEntry{true, nullptr, target, link, CurrentDriver()};
  return STATUS_SUCCESS;
}

NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING linkName) {
  if (!CheckIrql("IoDeleteSymbolicLink", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  auto it = Io().names.find(Canonical(FromUnicodeString(linkName)));
  if (it == Io().names.end() || !it->second.isLink) return STATUS_OBJECT_NAME_NOT_FOUND;
  Io().names.erase(it);
  return STATUS_SUCCESS;
}

PDEVICE_OBJECT IoGetAttachedDevice(PDEVICE_OBJECT device) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  while (device && device->AttachedDevice) device = device->AttachedDevice;
  return device;
}

PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT device) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  PDEVICE_OBJECT top = IoGetAttachedDevice(device);
  ReferenceDeviceObject(top);
  return top;
}

PDEVICE_OBJECT IoGetLowerDeviceObject(PDEVICE_OBJECT device) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  PDEVICE_OBJECT lower = device->DeviceObjectExtension->AttachedTo;
  if (lower) ReferenceDeviceObject(lower);
  return lower;
}

PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT source, PDEVICE_OBJECT target) {
  PDEVICE_OBJECT attachedTo = nullptr;
  IoAttachDeviceToDeviceStackSafe(source, target, &attachedTo);
  return attachedTo;
}

NTSTATUS IoAttachDeviceToDeviceStackSafe(PDEVICE_OBJECT source, PDEVICE_OBJECT target, PDEVICE_OBJECT* attachedTo) {
  *attachedTo = nullptr;
  if (!source || !target) return STATUS_INVALID_PARAMETER;
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  PDEVICE_OBJECT top = IoGetAttachedDevice(target);
  auto it = Io().devices.find(top);
  if (it == Io().devices.end() || it->second.deleted) return STATUS_NO_SUCH_DEVICE;
  top->AttachedDevice = source;
  source->DeviceObjectExtension->AttachedTo = top;
  source->StackSize = static_cast<CCHAR>(top->StackSize + 1);
  source->AlignmentRequirement = std::max(source->AlignmentRequirement, top->AlignmentRequirement);
  source->SectorSize = top->SectorSize;
  *attachedTo = top;
  return STATUS_SUCCESS;
}

void IoDetachDevice(PDEVICE_OBJECT target) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  PDEVICE_OBJECT above = target->AttachedDevice;
  if (above) above->DeviceObjectExtension->AttachedTo = nullptr;
  target->AttachedDevice = nullptr;
}

PDEVICE_OBJECT IoGetRelatedDeviceObject(PFILE_OBJECT file) { return IoGetAttachedDevice(file->DeviceObject); }

NTSTATUS IoGetDeviceObjectPointer(PUNICODE_STRING objectName, ACCESS_MASK access, PFILE_OBJECT* fileObject,
                                  PDEVICE_OBJECT* deviceObject) {
  if (!CheckIrql("IoGetDeviceObjectPointer", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  PFILE_OBJECT file = nullptr;
  NTSTATUS status = OpenDeviceFile(FromUnicodeString(objectName), access, KernelMode, &file);
  if (!NT_SUCCESS(status)) return status;
  // The handle of the open is closed at once; the reference remains.
  CleanupFileObject(file);
  *fileObject = file;
  *deviceObject = IoGetRelatedDeviceObject(file);
  return STATUS_SUCCESS;
}

NTSTATUS IoEnumerateDeviceObjectList(PDRIVER_OBJECT driver, PDEVICE_OBJECT* list, ULONG listBytes, PULONG actual) {
  std::lock_guard<std::recursive_mutex> lock(Io().lock);
  ULONG count = 0;
  for (PDEVICE_OBJECT d = driver->DeviceObject; d; d = d->NextDevice) ++count;
  if (actual) *actual = count;
  if (listBytes < count * sizeof(PDEVICE_OBJECT)) return STATUS_BUFFER_TOO_SMALL;
  ULONG i = 0;
  for (PDEVICE_OBJECT d = driver->DeviceObject; d; d = d->NextDevice) {
    ReferenceDeviceObject(d);
    list[i++] = d;
  }
  return STATUS_SUCCESS;
}

BOOLEAN IoIsWdmVersionAvailable(UCHAR major, UCHAR minor) {
  WindowsVersion v = GetWindowsVersion();
  // The WDM revision each system answers: 1.10 on 5.0, 1.20 on 5.1,
  // 1.30 on 5.2, then the system's own version.
  unsigned wdm;
  if (v.major < 5) wdm = 0x0100;
  else if (v.major == 5) wdm = v.minor == 0 ? 0x0110 : v.minor == 1 ? 0x0120 : 0x0130;
  else wdm = (v.major << 8) | v.minor;
  return ((static_cast<unsigned>(major) << 8) | minor) <= wdm;
}

PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN) {
  if (!CheckIrql("IoAllocateIrp", DISPATCH_LEVEL) || stackSize < 1) return nullptr;
  auto* irp = static_cast<PIRP>(KernelAllocate(IoSizeOfIrp(stackSize), ZarnPoolTag("Irp ")));
  if (!irp) return nullptr;
  IoInitializeIrp(irp, IoSizeOfIrp(stackSize), stackSize);
  irp->ZarnOwnerDriver = CurrentDriver();
  return irp;
}

void IoInitializeIrp(PIRP irp, USHORT packetSize, CCHAR stackSize) {
  std::memset(irp, 0, packetSize);
  irp->Type = IO_TYPE_IRP;
  irp->Size = packetSize;
  irp->StackCount = stackSize;
  irp->CurrentLocation = static_cast<CHAR>(stackSize + 1);
  InitializeListHead(&irp->ThreadListEntry);
  irp->Tail.Overlay.CurrentStackLocation = reinterpret_cast<PIO_STACK_LOCATION>(irp + 1) + stackSize;
}

void IoReuseIrp(PIRP irp, NTSTATUS status) {
  if (irp->ZarnInFlight) {
    KernelBugCheck("IoReuseIrp of a request that is still in flight (sent and not yet completed)",
                   MULTIPLE_IRP_COMPLETE_REQUESTS);
    return;
  }
  UCHAR allocationFlags = irp->AllocationFlags;
  PVOID owner = irp->ZarnOwnerDriver;
  IoInitializeIrp(irp, irp->Size, irp->StackCount);
  irp->AllocationFlags = allocationFlags;
  irp->ZarnOwnerDriver = owner;
  irp->IoStatus.Status = status;
}

void IoFreeIrp(PIRP irp) {
  if (!irp) return;
  if (irp->Type != IO_TYPE_IRP || !Pool::IsAllocation(irp)) {
    KernelBugCheck("IoFreeIrp of something that is no IRP (freed twice?)", 0x44);
    return;
  }
  if (irp->ZarnInFlight) {
    KernelBugCheck("IoFreeIrp of a request that is still in flight (sent and not yet completed)",
                   MULTIPLE_IRP_COMPLETE_REQUESTS);
    return;
  }
  irp->Type = 0;
  KernelFree(irp);
}

void IoCopyCurrentIrpStackLocationToNext(PIRP irp) {
  PIO_STACK_LOCATION current = IoGetCurrentIrpStackLocation(irp);
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  std::memcpy(next, current, offsetof(IO_STACK_LOCATION, CompletionRoutine));
  next->Control = 0;
}

void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context, BOOLEAN onSuccess,
                            BOOLEAN onError, BOOLEAN onCancel) {
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->CompletionRoutine = routine;
  next->Context = context;
  next->Control = 0;
  if (onSuccess) next->Control |= SL_INVOKE_ON_SUCCESS;
  if (onError) next->Control |= SL_INVOKE_ON_ERROR;
  if (onCancel) next->Control |= SL_INVOKE_ON_CANCEL;
}

NTSTATUS IoCallDriver(PDEVICE_OBJECT device, PIRP irp) {
  if (!CheckIrql("IoCallDriver", DISPATCH_LEVEL)) return STATUS_UNSUCCESSFUL;
  if (!device || !irp) return STATUS_INVALID_PARAMETER;
  if (irp->CurrentLocation <= 1) {
    KernelBugCheck("IoCallDriver without a stack location left for the device", NO_MORE_IRP_STACK_LOCATIONS);
    return STATUS_INVALID_PARAMETER;
  }
  irp->CurrentLocation--;
  irp->ZarnInFlight = TRUE;
  PIO_STACK_LOCATION stack = --irp->Tail.Overlay.CurrentStackLocation;
  stack->DeviceObject = device;
  PDRIVER_OBJECT driver = device->DriverObject;
  PDRIVER_DISPATCH dispatch =
      stack->MajorFunction <= IRP_MJ_MAXIMUM_FUNCTION ? driver->MajorFunction[stack->MajorFunction] : nullptr;
  if (!dispatch) dispatch = DefaultDispatch;
  KIRQL irql = KeGetCurrentIrql();
  DriverScope scope(driver);
  NTSTATUS status;
  try {
    status = dispatch(device, irp);
  } catch (const KernelFault& fault) {
    // A fault that no handler of the driver caught ends this request with
    // the fault's status, provided the request still stands at this level.
    status = fault.Status();
    if (KeGetCurrentIrql() != irql) SetThreadIrql(irql);
    if (Pool::IsAllocation(irp) && irp->Type == IO_TYPE_IRP && irp->Tail.Overlay.CurrentStackLocation == stack &&
        stack->DeviceObject == device) {
      irp->IoStatus.Status = status;
      irp->IoStatus.Information = 0;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
    }
    return status;
  }
  if (KeGetCurrentIrql() != irql) {
    KernelBugCheck("a dispatch routine returned at another IRQL than it was called at", IRQL_NOT_LESS_OR_EQUAL);
    SetThreadIrql(irql);
  }
  return status;
}

void IoCompleteRequest(PIRP irp, CCHAR boost) {
  if (!CheckIrql("IoCompleteRequest", DISPATCH_LEVEL)) return;
  if (irp->Type != IO_TYPE_IRP || irp->CurrentLocation > irp->StackCount + 1) {
    KernelBugCheck("IoCompleteRequest of a request that is already complete", MULTIPLE_IRP_COMPLETE_REQUESTS);
    return;
  }
  if (irp->IoStatus.Status == STATUS_PENDING) {
    KernelBugCheck("IoCompleteRequest with the status STATUS_PENDING", MULTIPLE_IRP_COMPLETE_REQUESTS);
    return;
  }
  irp->ZarnInFlight = FALSE;
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  irp->CurrentLocation++;
  irp->Tail.Overlay.CurrentStackLocation++;
  for (; irp->CurrentLocation <= irp->StackCount + 1;
       ++stack, irp->CurrentLocation++, irp->Tail.Overlay.CurrentStackLocation++) {
    irp->PendingReturned = (stack->Control & SL_PENDING_RETURNED) != 0;
    PIO_COMPLETION_ROUTINE routine = stack->CompletionRoutine;
    PVOID context = stack->Context;
    UCHAR control = stack->Control;
    NTSTATUS status = irp->IoStatus.Status;
    bool invoke = routine && ((NT_SUCCESS(status) && (control & SL_INVOKE_ON_SUCCESS)) ||
                              (!NT_SUCCESS(status) && (control & SL_INVOKE_ON_ERROR)) ||
                              (irp->Cancel && (control & SL_INVOKE_ON_CANCEL)));
    std::memset(stack, 0, sizeof(IO_STACK_LOCATION));
    if (invoke) {
      // The routine belongs to the driver above; at the top, to the
      // driver that built the request.
      PDEVICE_OBJECT upper = irp->CurrentLocation == irp->StackCount + 1
                                 ? nullptr
                                 : IoGetCurrentIrpStackLocation(irp)->DeviceObject;
      auto owner = upper ? upper->DriverObject : static_cast<PDRIVER_OBJECT>(irp->ZarnOwnerDriver);
      NTSTATUS result;
      {
        DriverScope scope(owner);
        result = routine(upper, irp, context);
      }
      if (result == STATUS_MORE_PROCESSING_REQUIRED) return;
    } else if (irp->PendingReturned && irp->CurrentLocation <= irp->StackCount) {
      IoMarkIrpPending(irp);
    }
  }
  if (!irp->Tail.Overlay.Thread) {
    KernelBugCheck(
        "a request allocated with IoAllocateIrp was completed to the top (its completion routine must answer "
        "STATUS_MORE_PROCESSING_REQUIRED)",
        MULTIPLE_IRP_COMPLETE_REQUESTS);
    return;
  }
  FinishIoManagerRequest(irp, boost);
}

void IoAcquireCancelSpinLock(PKIRQL irql) { KeAcquireSpinLock(&Io().cancelLock, irql); }
void IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&Io().cancelLock, irql); }

BOOLEAN IoCancelIrp(PIRP irp) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  irp->Cancel = TRUE;
  PDRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
  if (!routine) {
    IoReleaseCancelSpinLock(irql);
    return FALSE;
  }
  irp->CancelIrql = irql;
  // The cancel routine releases the cancel spin lock.
  routine(IoGetCurrentIrpStackLocation(irp)->DeviceObject, irp);
  return TRUE;
}

namespace {

bool PrepareBuffers(PIRP irp, ULONG method, PVOID in, ULONG inLength, PVOID out, ULONG outLength,
                    KPROCESSOR_MODE mode) {
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  switch (method) {
    case METHOD_BUFFERED: {
      ULONG length = std::max(inLength, outLength);
      if (length) {
        void* buffer = KernelAllocate(length, ZarnPoolTag("IoBf"));
        if (!buffer) return false;
        if (in && inLength) std::memcpy(buffer, in, inLength);
        irp->AssociatedIrp.SystemBuffer = buffer;
        irp->Flags |= IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER | (outLength ? IRP_INPUT_OPERATION : 0);
      }
      irp->UserBuffer = out;
      irp->ZarnOutputLength = outLength;
      return true;
    }
    case METHOD_IN_DIRECT:
    case METHOD_OUT_DIRECT: {
      if (inLength) {
        void* buffer = KernelAllocate(inLength, ZarnPoolTag("IoBf"));
        if (!buffer) return false;
        std::memcpy(buffer, in, inLength);
        irp->AssociatedIrp.SystemBuffer = buffer;
        irp->Flags |= IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER;
      }
      if (outLength) {
        PMDL mdl = IoAllocateMdl(out, outLength, FALSE, FALSE, irp);
        if (!mdl) return false;
        try {
          MmProbeAndLockPages(mdl, mode, method == METHOD_IN_DIRECT ? IoReadAccess : IoWriteAccess);
        } catch (const KernelFault&) {
          irp->MdlAddress = nullptr;
          IoFreeMdl(mdl);
          return false;
        }
      }
      return true;
    }
    default:
      stack->Parameters.DeviceIoControl.Type3InputBuffer = in;
      irp->UserBuffer = out;
      return true;
  }
}

void ReleaseUnsentIrp(PIRP irp) {
  if (irp->AssociatedIrp.SystemBuffer && (irp->Flags & IRP_DEALLOCATE_BUFFER))
    KernelFree(irp->AssociatedIrp.SystemBuffer);
  for (PMDL mdl = irp->MdlAddress; mdl;) {
    PMDL next = mdl->Next;
    if (mdl->MdlFlags & MDL_PAGES_LOCKED) MmUnlockPages(mdl);
    IoFreeMdl(mdl);
    mdl = next;
  }
  IoFreeIrp(irp);
}

}  // namespace

namespace platform::wdm {

// Builds the device-control request of a program or a driver; null when a
// buffer cannot be set up (no memory, a direct buffer that does not probe).
PIRP BuildDeviceControl(ULONG code, PDEVICE_OBJECT device, PVOID in, ULONG inLength, PVOID out, ULONG outLength,
                        bool internal, KPROCESSOR_MODE mode) {
  PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
  if (!irp) return nullptr;
  irp->RequestorMode = mode;
  irp->Tail.Overlay.Thread = KeGetCurrentThread();
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = internal ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
  stack->Parameters.DeviceIoControl.IoControlCode = code;
  stack->Parameters.DeviceIoControl.InputBufferLength = inLength;
  stack->Parameters.DeviceIoControl.OutputBufferLength = outLength;
  if (!PrepareBuffers(irp, METHOD_FROM_CTL_CODE(code), in, inLength, out, outLength, mode)) {
    ReleaseUnsentIrp(irp);
    return nullptr;
  }
  return irp;
}

void ReleaseUnsentRequest(PIRP irp) { ReleaseUnsentIrp(irp); }

}  // namespace platform::wdm

PIRP IoBuildDeviceIoControlRequest(ULONG code, PDEVICE_OBJECT device, PVOID in, ULONG inLength, PVOID out,
                                   ULONG outLength, BOOLEAN internal, PKEVENT event, PIO_STATUS_BLOCK iosb) {
  if (!CheckIrql("IoBuildDeviceIoControlRequest", PASSIVE_LEVEL)) return nullptr;
  PIRP irp = BuildDeviceControl(code, device, in, inLength, out, outLength, internal, KernelMode);
  if (!irp) return nullptr;
  irp->UserEvent = event;
  irp->UserIosb = iosb;
  return irp;
}

PIRP IoBuildSynchronousFsdRequest(ULONG major, PDEVICE_OBJECT device, PVOID buffer, ULONG length,
                                  PLARGE_INTEGER offset, PKEVENT event, PIO_STATUS_BLOCK iosb) {
  if (!CheckIrql("IoBuildSynchronousFsdRequest", PASSIVE_LEVEL)) return nullptr;
  PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
  if (!irp) return nullptr;
  irp->RequestorMode = KernelMode;
  irp->Tail.Overlay.Thread = KeGetCurrentThread();
  irp->UserEvent = event;
  irp->UserIosb = iosb;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = static_cast<UCHAR>(major);
  if (major == IRP_MJ_READ || major == IRP_MJ_WRITE) {
    stack->Parameters.Read.Length = length;
    if (offset) stack->Parameters.Read.ByteOffset = *offset;
    if (device->Flags & DO_BUFFERED_IO) {
      void* system = KernelAllocate(length ? length : 1, ZarnPoolTag("IoBf"));
      if (!system) {
        IoFreeIrp(irp);
        return nullptr;
      }
      if (major == IRP_MJ_WRITE) std::memcpy(system, buffer, length);
      irp->AssociatedIrp.SystemBuffer = system;
      irp->Flags = IRP_BUFFERED_IO | IRP_DEALLOCATE_BUFFER | (major == IRP_MJ_READ ? IRP_INPUT_OPERATION : 0);
      irp->UserBuffer = buffer;
      irp->ZarnOutputLength = length;
    } else if (device->Flags & DO_DIRECT_IO) {
      PMDL mdl = IoAllocateMdl(buffer, length, FALSE, FALSE, irp);
      if (!mdl) {
        IoFreeIrp(irp);
        return nullptr;
      }
      try {
        MmProbeAndLockPages(mdl, KernelMode, major == IRP_MJ_READ ? IoWriteAccess : IoReadAccess);
      } catch (const KernelFault&) {
        IoFreeMdl(mdl);
        irp->MdlAddress = nullptr;
        IoFreeIrp(irp);
        return nullptr;
      }
    } else {
      irp->UserBuffer = buffer;
    }
  }
  return irp;
}

KPROCESSOR_MODE ExGetPreviousMode() { return PreviousModeSlot(); }
