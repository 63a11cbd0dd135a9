#include "drivers/interface/shell/ControlDispatch.h"

#include <cstring>

#include "drivers/interface/shell/ApiGateway.h"
#include "drivers/interface/shell/ApiMethodHost.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/MdlHelpers.h"
#include "drivers/interface/shell/SessionTable.h"

namespace {

PDEVICE_OBJECT gControlDevice = nullptr;
volatile LONG gShellPresent = 0;
volatile LONG gOpenHandles = 0;

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

// Other drivers' control devices and their method hosts.
constexpr int kOtherDevices = 4;
struct OtherDevice {
  PDEVICE_OBJECT device;
  ApiMethodHost* host;
};
OtherDevice gOthers[kOtherDevices] = {};
KSPIN_LOCK gOthersLock = 0;

bool IsShellDevice(PDEVICE_OBJECT device) {
  return device && device == __atomic_load_n(&gControlDevice, __ATOMIC_SEQ_CST);
}

// The host of another driver's control device; false when it is none.
bool OtherHost(PDEVICE_OBJECT device, ApiMethodHost** host) {
  if (!device) return false;
  KIRQL old;
  KeAcquireSpinLock(&gOthersLock, &old);
  bool found = false;
  for (const OtherDevice& o : gOthers)
    if (o.device == device) {
      *host = o.host;
      found = true;
    }
  KeReleaseSpinLock(&gOthersLock, old);
  return found;
}

// The slot of another driver's control device, -1 when it is none.
int OtherSlot(PDEVICE_OBJECT device) {
  if (!device) return -1;
  KIRQL old;
  KeAcquireSpinLock(&gOthersLock, &old);
  int slot = -1;
  for (int i = 0; i < kOtherDevices; ++i)
    if (gOthers[i].device == device) slot = i;
  KeReleaseSpinLock(&gOthersLock, old);
  return slot;
}

uint32_t OtherGateway(int slot, uint64_t clientBlock, uint32_t callType, uint32_t selector, uint64_t argument,
                      FILE_OBJECT* fileObject);

// The gateway entry kernel clients of another driver's control device get:
// the sessions they open belong to that driver's host (a session keeps its
// host, so its calls and close go to it whatever entry they come through).
template <int kSlot>
uint32_t OtherGatewayEntry(uint64_t clientBlock, uint32_t callType, uint32_t selector, uint64_t argument,
                           FILE_OBJECT* fileObject) {
  return OtherGateway(kSlot, clientBlock, callType, selector, argument, fileObject);
}
constexpr ApiGatewayEntry kOtherEntries[kOtherDevices] = {&OtherGatewayEntry<0>, &OtherGatewayEntry<1>,
                                                          &OtherGatewayEntry<2>, &OtherGatewayEntry<3>};
static_assert(kOtherDevices == 4, "one entry per slot");

uint32_t OtherGateway(int slot, uint64_t clientBlock, uint32_t callType, uint32_t selector, uint64_t argument,
                      FILE_OBJECT* fileObject) {
  KIRQL old;
  KeAcquireSpinLock(&gOthersLock, &old);
  ApiMethodHost* host = gOthers[slot].device ? gOthers[slot].host : nullptr;
  KeReleaseSpinLock(&gOthersLock, old);
  // A removed device's entry opens nothing (it would attach to the shell's
  // host); sessions already open go on to their own host.
  if (!host && callType == kCallOpen) return 0;
  if (callType == kCallGateway) {
    if (!argument) return 0;
    const uint64_t entry = reinterpret_cast<uint64_t>(kOtherEntries[slot]);
    std::memcpy(reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(argument + 16)), &entry, sizeof entry);
    return 1;
  }
  ApiSession::RequestHostScope scope(host);
  return ApiGateway(clientBlock, callType, selector, argument, fileObject);
}

bool IsControlDevice(PDEVICE_OBJECT device) {
  ApiMethodHost* host = nullptr;
  return IsShellDevice(device) || OtherHost(device, &host);
}

void DetachAllOf(PFILE_OBJECT fileObject) {
  if (!fileObject) return;
  while (DetachFileSession(fileObject)) {
  }
}

// Raw code 4 from a kernel caller: the gateway entry into its 8-byte buffer
// (another driver's device gives the entry of its slot).
NTSTATUS ServeGatewayEntry(PIRP irp, PIO_STACK_LOCATION stack, int otherSlot) {
  if (stack->Parameters.DeviceIoControl.OutputBufferLength < sizeof(uint64_t))
    return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
  void* target = nullptr;
  if (irp->MdlAddress) target = MapMdlSystem(irp->MdlAddress);
  else if (irp->AssociatedIrp.SystemBuffer) target = irp->AssociatedIrp.SystemBuffer;
  else target = irp->UserBuffer;
  if (!target) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
  const uint64_t entry = otherSlot >= 0 ? reinterpret_cast<uint64_t>(kOtherEntries[otherSlot])
                                         : reinterpret_cast<uint64_t>(&ApiGateway);
  std::memcpy(target, &entry, sizeof(entry));
  // A buffered request gets back only the bytes the completion reports.
  return Complete(irp, STATUS_SUCCESS, sizeof(entry));
}

NTSTATUS ServeUserRequest(PIRP irp, PIO_STACK_LOCATION stack) {
  const auto& parameters = stack->Parameters.DeviceIoControl;
  // Nothing is read or written unless the caller's buffers are as long as
  // the protocol needs.
  if (parameters.InputBufferLength < kMethodRequestReadSize || parameters.OutputBufferLength < sizeof(uint32_t))
    return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
  const uint32_t function = FUNCTION_FROM_CTL_CODE(parameters.IoControlCode);
  const uint32_t callType = function - kFunctionBase;
  NTSTATUS status = STATUS_SUCCESS;
  __try {
    MethodRequest request;
    // The result word is checked before anything runs, so that no session
    // is attached (and no operation done) for a caller who cannot learn of it.
    ProbeForWrite(irp->UserBuffer, sizeof(uint32_t), 1);
    // The request is probed and copied in one step; the result is stored
    // the same way, so a buffer the caller unmapped during the call is a
    // fault status, not a crash.
    if (!platform::wdm::CopyFromUserMemory(&request, parameters.Type3InputBuffer, kMethodRequestReadSize))
      ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    const uint32_t result = ApiGatewayCall(request.clientBlock, callType, request.selector, request.argument,
                                           stack->FileObject, UserMode);
    if (!platform::wdm::CopyToUserMemory(irp->UserBuffer, &result, sizeof(result)))
      ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    status = GetExceptionCode();
  }
  return Complete(irp, status, sizeof(uint32_t));
}

}  // namespace

void ControlDispatch::Install(PDRIVER_OBJECT driver) {
  driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
  driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
}

void ControlDispatch::Start(PDEVICE_OBJECT controlDevice) {
  __atomic_store_n(&gControlDevice, controlDevice, __ATOMIC_SEQ_CST);
  InterlockedExchange(&gShellPresent, 1);
}

void ControlDispatch::Stop() {
  InterlockedExchange(&gShellPresent, 0);
  __atomic_store_n(&gControlDevice, static_cast<PDEVICE_OBJECT>(nullptr), __ATOMIC_SEQ_CST);
  ApiSession** sessions = nullptr;
  const uint32_t count = SessionTable::Drain(&sessions);
  for (uint32_t i = 0; i < count; ++i) {
    if (ApiMethodHost* host = sessions[i]->Host()) host->SessionDetaching(sessions[i]->Id(), nullptr);
    delete sessions[i];
  }
  SessionTable::FreeDrained(sessions);
}

bool ControlDispatch::AddDevice(PDEVICE_OBJECT device, ApiMethodHost* host) {
  KIRQL old;
  KeAcquireSpinLock(&gOthersLock, &old);
  bool added = false;
  for (OtherDevice& o : gOthers)
    if (!added && !o.device) {
      o = OtherDevice{device, host};
      added = true;
    }
  KeReleaseSpinLock(&gOthersLock, old);
  return added;
}

void ControlDispatch::RemoveDevice(PDEVICE_OBJECT device) {
  KIRQL old;
  KeAcquireSpinLock(&gOthersLock, &old);
  for (OtherDevice& o : gOthers)
    if (o.device == device) o = OtherDevice{};
  KeReleaseSpinLock(&gOthersLock, old);
}

LONG ControlDispatch::OpenHandles() { return InterlockedCompareExchange(&gOpenHandles, 0, 0); }

NTSTATUS ControlDispatch::DispatchCreate(PDEVICE_OBJECT device, PIRP irp) {
  if (!IsControlDevice(device)) return Complete(irp, STATUS_UNSUCCESSFUL, 0);
  if (IsShellDevice(device)) InterlockedIncrement(&gOpenHandles);
  return Complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS ControlDispatch::DispatchCleanup(PDEVICE_OBJECT device, PIRP irp) {
  // The sessions of a handle go while its process is still there, so the
  // rings' user mappings are removed in the client's own address space.
  DetachAllOf(IoGetCurrentIrpStackLocation(irp)->FileObject);
  return Complete(irp, IsControlDevice(device) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL, 0);
}

NTSTATUS ControlDispatch::DispatchClose(PDEVICE_OBJECT device, PIRP irp) {
  DetachAllOf(IoGetCurrentIrpStackLocation(irp)->FileObject);
  if (!IsControlDevice(device)) return Complete(irp, STATUS_UNSUCCESSFUL, 0);
  if (IsShellDevice(device)) InterlockedDecrement(&gOpenHandles);
  return Complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS ControlDispatch::DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  // Another driver's control device attaches sessions of its own host.
  ApiMethodHost* other = nullptr;
  const bool isOther = OtherHost(device, &other);
  if (!isOther && !InterlockedCompareExchange(&gShellPresent, 0, 0)) return Complete(irp, STATUS_UNSUCCESSFUL, 0);
  ApiSession::RequestHostScope scope(other);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (irp->RequestorMode == UserMode) return ServeUserRequest(irp, stack);
  if (stack->Parameters.DeviceIoControl.IoControlCode == kIoctlRawGetGateway)
    return ServeGatewayEntry(irp, stack, isOther ? OtherSlot(device) : -1);
  return Complete(irp, STATUS_SUCCESS, 0);
}
