#include "drivers/midi/usb/UsbMidiController.h"

#include <cstring>

#include "drivers/midi/usb/BytePipe.h"
#include "platform/wdm/probe.h"

namespace {

// The driver's list of interfaces in order of arrival: {controller,
// device index}; created with the first, freed with the last.
struct ListEntry {
  UsbMidiController* controller;
  ULONG index;
};
constexpr ULONG kMaxInterfaces = 64;
ListEntry* gList = nullptr;
ULONG gCount = 0;
KMUTEX gListMutex;
volatile LONG gListReady = 0;

void LockList() {
  if (InterlockedCompareExchange(&gListReady, 1, 0) == 0) KeInitializeMutex(&gListMutex, 0);
  KeWaitForSingleObject(&gListMutex, Executive, KernelMode, FALSE, nullptr);
}
void UnlockList() { KeReleaseMutex(&gListMutex, FALSE); }

bool Holds(ULONG index, const UsbMidiController* except) {
  for (ULONG i = 0; i < gCount; ++i)
    if (gList[i].index == index && gList[i].controller != except) return true;
  return false;
}

bool Append(UsbMidiController* controller) {
  LockList();
  if (!gList) gList = static_cast<ListEntry*>(UsbMidiAllocate(sizeof(ListEntry) * kMaxInterfaces));
  const bool ok = gList && gCount < kMaxInterfaces;
  if (ok) gList[gCount++] = {controller, 0};
  UnlockList();
  return ok;
}

void RemoveEntry(UsbMidiController* controller) {
  LockList();
  for (ULONG i = 0; i < gCount; ++i)
    if (gList[i].controller == controller) {
      std::memmove(gList + i, gList + i + 1, (gCount - i - 1) * sizeof(ListEntry));
      --gCount;
      break;
    }
  if (gCount == 0 && gList) {
    UsbMidiFree(gList);
    gList = nullptr;
  }
  UnlockList();
}

void SetIndex(UsbMidiController* controller, ULONG index) {
  LockList();
  for (ULONG i = 0; i < gCount; ++i)
    if (gList[i].controller == controller) gList[i].index = index;
  UnlockList();
}

// The first value from `start` that no other entry holds.
ULONG FreeIndexFrom(ULONG start, UsbMidiController* controller) {
  LockList();
  ULONG index = start;
  while (Holds(index, controller) || index == 0) ++index;
  for (ULONG i = 0; i < gCount; ++i)
    if (gList[i].controller == controller) gList[i].index = index;
  UnlockList();
  return index;
}

bool OthersHold(ULONG index, UsbMidiController* controller) {
  LockList();
  const bool held = Holds(index, controller);
  UnlockList();
  return held;
}

NTSTATUS BusInterfaceChange(PVOID, PVOID) { return STATUS_SUCCESS; }

// A reply matched against a pattern (0xFF in the pattern matches any
// byte); answers whether the whole pattern matched, its bytes in `match`.
// Each place the reply could begin is tried in turn: a partial reply whose
// wildcard took the F0 of the full reply after it must not hide that one.
bool MatchReply(const UCHAR* reply, ULONG count, const UCHAR* pattern, ULONG length, UCHAR* match) {
  if (length == 0) return true;
  for (ULONG start = 0; start + length <= count; ++start) {
    ULONG at = 0;
    while (at < length && (reply[start + at] == pattern[at] || pattern[at] == 0xFF)) ++at;
    if (at == length) {
      for (ULONG k = 0; k < length; ++k) match[k] = reply[start + k];
      return true;
    }
  }
  return false;
}

}  // namespace

bool UsbMidiMatchReply(const UCHAR* reply, ULONG count, const UCHAR* pattern, ULONG length, UCHAR* match) {
  return MatchReply(reply, count, pattern, length, match);
}

UsbMidiController::UsbMidiController() {
  KeInitializeEvent(&fRemoveEvent, NotificationEvent, FALSE);
  KeInitializeMutex(&fMutex, 0);
}

UsbMidiController::~UsbMidiController() {
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  RemoveChild();
  if (fBus) fBus->UnregisterClient(this);
  fBus = nullptr;
  KeReleaseMutex(&fMutex, FALSE);
  if (fNotification) IoUnregisterPlugPlayNotification(fNotification);
  RemoveEntry(this);
}

bool UsbMidiController::AcquireRemoveLock() {
  InterlockedIncrement(&fRequests);
  if (fRemoved) {
    ReleaseRemoveLock();
    return false;
  }
  return true;
}

void UsbMidiController::ReleaseRemoveLock() {
  if (InterlockedDecrement(&fRequests) == 0) KeSetEvent(&fRemoveEvent, IO_NO_INCREMENT, FALSE);
}

void UsbMidiController::MarkRemovedAndDrain() {
  InterlockedExchange(&fRemoved, 1);
  // The remove request's own reference and the initial one.
  ReleaseRemoveLock();
  ReleaseRemoveLock();
  KeWaitForSingleObject(&fRemoveEvent, Executive, KernelMode, FALSE, nullptr);
}

ULONG UsbMidiController::DeviceIndex() {
  LockList();
  ULONG index = 0;
  for (ULONG i = 0; i < gCount; ++i)
    if (gList[i].controller == this) index = gList[i].index;
  UnlockList();
  return index;
}

NTSTATUS UsbMidiController::Attach(PDRIVER_OBJECT driver, PDEVICE_OBJECT fdo, PDEVICE_OBJECT pdo) {
  fFdo = fdo;
  fPdo = pdo;
  if (!Append(this)) return STATUS_INSUFFICIENT_RESOURCES;
  fLower = IoAttachDeviceToDeviceStack(fdo, pdo);
  if (!fLower) return STATUS_NO_SUCH_DEVICE;
  fdo->Flags |= DO_POWER_PAGABLE;
  UNICODE_STRING link{};
  if (NT_SUCCESS(IoRegisterDeviceInterface(pdo, &kUsbMidiInterfaceClass, nullptr, &link))) RtlFreeUnicodeString(&link);
  POWER_STATE d0;
  d0.DeviceState = PowerDeviceD0;
  PoSetPowerState(fdo, DevicePowerState, d0);
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  // Told of the bus interface (acts on none of it: the bus is joined once,
  // here).
  IoRegisterPlugPlayNotification(EventCategoryDeviceInterfaceChange, PNPNOTIFY_DEVICE_INTERFACE_INCLUDE_EXISTING_INTERFACES,
                                 const_cast<GUID*>(&kChildBusInterfaceGuid), driver, BusInterfaceChange, this,
                                 &fNotification);
  ConnectToBus();
  return STATUS_SUCCESS;
}

void UsbMidiController::ConnectToBus() {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kChildBusDeviceName);
  PFILE_OBJECT file = nullptr;
  PDEVICE_OBJECT device = nullptr;
  if (!NT_SUCCESS(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &device))) return;
  ChildBus* bus = nullptr;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io{};
  PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_CHILDBUS_GET_OBJECT, device, nullptr, 0, &bus, sizeof bus, FALSE, &done, &io);
  NTSTATUS status = STATUS_INSUFFICIENT_RESOURCES;
  if (irp) {
    status = IoCallDriver(device, irp);
    if (status == STATUS_PENDING) {
      KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
      status = io.Status;
    }
  }
  ObDereferenceObject(file);
  if (!NT_SUCCESS(status) || !bus || bus->GetInterfaceVersion() != kChildBusInterfaceVersion) return;
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  if (bus->RegisterClient(this)) fBus = bus;
  KeReleaseMutex(&fMutex, FALSE);
}

void UsbMidiController::Disconnect() {
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  RemoveChild();
  if (fBus) fBus->UnregisterClient(this);
  fBus = nullptr;
  KeReleaseMutex(&fMutex, FALSE);
}

void UsbMidiController::AddChild() {
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  if (fBus && !fChild && fDevice) {
    ChildDescription d{};
    d.instance = DeviceIndex();
    d.kindId = kUsbMidiChildKind;
    std::memcpy(d.hardwareId, kUsbMidiChildHardwareId, sizeof kUsbMidiChildHardwareId);
    d.parentObject = fDevice;
    fDevice->AddRef();
    fChild = fBus->AddChild(this, &d);
    if (!fChild) fDevice->Release();
  }
  KeReleaseMutex(&fMutex, FALSE);
}

// Under the mutex.
void UsbMidiController::RemoveChild() {
  if (!fChild) return;
  if (fBus) fBus->RemoveChild(fChild);
  fChild = 0;
  if (fDevice) fDevice->Release();
}

NTSTATUS UsbMidiController::StartInterface() {
  UsbMidiDescriptors* descriptors = UsbMidiDescriptors::Read(fLower);
  if (!descriptors) return STATUS_INSUFFICIENT_RESOURCES;
  const ULONG subclass = descriptors->device.bDeviceSubClass;
  FreeIndexFrom(subclass * 256, this);
  NTSTATUS status;
  UsbMidiDeviceBase* device = MakeUsbMidiDevice(this, descriptors, &status);
  if (!device) return status;
  // The extension's reference (the one it was made with).
  fDevice = device;
  status = fDevice->Start();
  if (!NT_SUCCESS(status)) return status;
  if (fDevice->GetKind() == 4) RunIdentityExchange();
  AddChild();
  return STATUS_SUCCESS;
}

void UsbMidiController::RunIdentityExchange() {
  auto* pipe = new (std::nothrow) BytePipe(fDevice);
  auto* reply = static_cast<BytePipeReadReply*>(UsbMidiAllocate(sizeof(BytePipeReadReply)));
  if (pipe && reply && NT_SUCCESS(pipe->Create())) {
    // The port count: a networked pair answers the bulk-dump header of
    // both boxes.
    const UCHAR dump0[] = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x30, 0x00, 0xF7};
    const UCHAR dump8[] = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x30, 0x08, 0xF7};
    const UCHAR head0[] = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x20, 0x00};
    const UCHAR head8[] = {0xF0, 0x00, 0x00, 0x33, 0x02, 0x20, 0x08};
    UCHAR match[16];
    bool both = pipe->Exchange(dump0, sizeof dump0, reply) && MatchReply(reply->bytes, reply->count, head0, 7, match);
    both = both && pipe->Exchange(dump8, sizeof dump8, reply) && MatchReply(reply->bytes, reply->count, head8, 7, match);
    if (both) fDevice->SetPortValues(16, 16);
    for (int attempt = 0; attempt < 3; ++attempt) {
      const UCHAR gsid[] = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 0x50, 0xF7};
      const UCHAR gsidReply[] = {0xF0, 0x00, 0x00, 0x33, 0x20, 0xFF, 0x02, 0xFF, 0x50, 0xFF, 0xFF};
      if (!pipe->Exchange(gsid, sizeof gsid, reply) || !MatchReply(reply->bytes, reply->count, gsidReply, 11, match))
        continue;
      const UCHAR box = match[10];
      const UCHAR ask[] = {0xF0, 0x00, 0x00, 0x33, 0x20, box, 0x02, 0x20, 0x55, 0xF7};
      const UCHAR idReply[] = {0xF0, 0x00, 0x00, 0x33, 0x20, box, 0x02, 0x00, 0x55, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      if (!pipe->Exchange(ask, sizeof ask, reply) || !MatchReply(reply->bytes, reply->count, idReply, 15, match))
        continue;
      ULONG n = 0;
      for (int g = 4; g >= 0; --g) n = n << 7 | (match[10 + g] & 0x7F);
      if (OthersHold(n, this)) {
        // A number another interface holds: the next one no entry holds,
        // written back to the interface.
        n = FreeIndexFrom(n + 1, this);
        const UCHAR write[] = {0xF0,
                               0x00,
                               0x00,
                               0x33,
                               0x20,
                               box,
                               0x02,
                               0x01,
                               0x55,
                               0x01,
                               static_cast<UCHAR>(n & 0x7F),
                               static_cast<UCHAR>((n >> 7) & 0x7F),
                               static_cast<UCHAR>((n >> 14) & 0x7F),
                               static_cast<UCHAR>((n >> 21) & 0x7F),
                               static_cast<UCHAR>((n >> 28) & 0x0F),
                               0xF7};
        pipe->Write(write, sizeof write);
        LARGE_INTEGER wait;
        wait.QuadPart = -10000 * 10;  // the write reaches the interface
        KeDelayExecutionThread(KernelMode, FALSE, &wait);
      }
      SetIndex(this, n);
      break;
    }
  }
  UsbMidiFree(reply);
  delete pipe;
}

void UsbMidiController::StopInterface() {
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  RemoveChild();
  delete fPipe;
  fPipe = nullptr;
  KeReleaseMutex(&fMutex, FALSE);
  if (fDevice) fDevice->Stop();
}

void UsbMidiController::PausePorts() {
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  if (fDevice) fDevice->PausePorts();
  KeReleaseMutex(&fMutex, FALSE);
}

void UsbMidiController::ResumePorts() {
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  if (fDevice) fDevice->ResumePorts();
  KeReleaseMutex(&fMutex, FALSE);
}

NTSTATUS UsbMidiController::ServeBytePipe(PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
  if (code != IOCTL_BYTEPIPE_CLOSE && code != IOCTL_BYTEPIPE_READ && code != IOCTL_BYTEPIPE_WRITE)
    return STATUS_INVALID_DEVICE_REQUEST;
  if (irp->RequestorMode != UserMode || fState != kStarted || !fDevice) return STATUS_SUCCESS;
  // The request is captured once, inside the guard, before anything is done.
  void* replyAddress = stack->Parameters.DeviceIoControl.Type3InputBuffer;
  const void* requestAddress = irp->UserBuffer;
  UCHAR* request = nullptr;
  ULONG count = 0;
  NTSTATUS status = STATUS_SUCCESS;
  if (code == IOCTL_BYTEPIPE_READ) {
    __try {
      ProbeForWrite(replyAddress, sizeof(BytePipeReadReply), 1);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      return GetExceptionCode();
    }
  } else if (code == IOCTL_BYTEPIPE_WRITE) {
    if (!requestAddress || !platform::wdm::CopyFromUserMemory(&count, requestAddress, sizeof count))
      return STATUS_ACCESS_VIOLATION;
    // A request beyond what the pipe could hold is refused, not allocated.
    if (count > 16 * kBytePipeBufferBytes) return STATUS_INVALID_PARAMETER;
    request = static_cast<UCHAR*>(UsbMidiAllocate(count ? count : 1));
    if (!request) return STATUS_INSUFFICIENT_RESOURCES;
    if (!platform::wdm::CopyFromUserMemory(request, static_cast<const UCHAR*>(requestAddress) + 4, count)) {
      UsbMidiFree(request);
      return STATUS_ACCESS_VIOLATION;
    }
  }
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  if (code == IOCTL_BYTEPIPE_CLOSE) {
    delete fPipe;
    fPipe = nullptr;
  } else {
    if (!fPipe) {
      fPipe = new (std::nothrow) BytePipe(fDevice);
      if (fPipe) fPipe->Create();
    }
    if (fPipe && NT_SUCCESS(fPipe->Status())) {
      if (code == IOCTL_BYTEPIPE_WRITE) {
        fPipe->Write(request, count);
      } else if (auto* reply = static_cast<BytePipeReadReply*>(UsbMidiAllocate(sizeof(BytePipeReadReply)))) {
        fPipe->Read(reply);
        if (!platform::wdm::CopyToUserMemory(replyAddress, reply, 8 + reply->count)) status = STATUS_ACCESS_VIOLATION;
        UsbMidiFree(reply);
      }
    }
  }
  KeReleaseMutex(&fMutex, FALSE);
  UsbMidiFree(request);
  return status;
}
