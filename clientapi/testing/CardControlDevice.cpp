#include "clientapi/testing/CardControlDevice.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "drivers/interface/shell/ApiMethodHost.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/ParamBlockReader.h"
#include "drivers/interface/shell/RingNotifySink.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"

namespace clientapi_testing {

namespace {

constexpr const char16_t* kServiceName = u"ZarnSLStandIn";

std::mutex gMutex;
ApiMethodHost* gSwitch = nullptr;
PDEVICE_OBJECT gDevice = nullptr;
uint32_t gVersion = kDriverApiVersion;
uint32_t gPerformed = 0;
uint32_t gVersionChecks = 0;
bool gSpoilRings = false;
std::multimap<PFILE_OBJECT, ApiSession*> gSessions;

UNICODE_STRING Counted(const char16_t* text) {
  UNICODE_STRING s;
  const size_t n = std::char_traits<char16_t>::length(text);
  s.Buffer = const_cast<PWSTR>(text);
  s.Length = s.MaximumLength = static_cast<USHORT>(n * sizeof(char16_t));
  return s;
}

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

void DetachAll(PFILE_OBJECT file) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto range = gSessions.equal_range(file);
  for (auto it = range.first; it != range.second; ++it) {
    if (gSwitch) gSwitch->SessionDetaching(it->second->Id(), file);
    delete it->second;
  }
  gSessions.erase(range.first, range.second);
}

uint32_t Attach(PFILE_OBJECT file, uint64_t clientBlock, uint32_t attachValue) {
  if (attachValue != kUserAttachValue || !clientBlock) return 0;
  auto* block = reinterpret_cast<ClientBlock*>(static_cast<uintptr_t>(clientBlock));
  ProbeForWrite(block, sizeof(ClientBlock), 1);
  // The block is the caller's memory, reached through the kernel's copies
  // (the caller may be a program of another process).
  auto setDriverSession = [block](uint64_t id) {
    if (!platform::wdm::CopyToUserMemory(&block->driverSession, &id, sizeof id)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  };
  auto* session = new (std::nothrow) ApiSession(UserMode);
  if (!session) return 0;
  if (!session->AssignId()) {
    delete session;
    return 0;
  }
  setDriverSession(session->Id());
  if (!session->Open(clientBlock, attachValue, UserMode)) {
    const uint64_t none = 0;
    platform::wdm::CopyToUserMemory(&block->driverSession, &none, sizeof none);
    delete session;
    return 0;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  if (gSpoilRings) {
    if (auto* sink = dynamic_cast<RingNotifySink*>(session->Sink()))
      if (sink->KernelRing()) *RingRegionSizeWord(sink->KernelRing()) = 0;
  }
  gSessions.emplace(file, session);
  return 1;
}

uint32_t CallOperation(PFILE_OBJECT file, uint32_t selector, uint64_t argument) {
  ApiSession* session = nullptr;
  ApiMethodHost* methodSwitch = nullptr;
  uint32_t version = 0;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gSessions.find(file);
    if (it == gSessions.end()) return 0;
    session = it->second;
    methodSwitch = gSwitch;
    version = gVersion;
    if (selector == 0) ++gVersionChecks;
  }
  if (selector == 0) {
    const uint32_t client = static_cast<uint32_t>(argument);
    if (client == version) return 0;
    return client < version ? kApiVersionTooOld : kApiVersionTooNew;
  }
  // The card driver performs nothing while the caller's code is set.
  ParamBlockReader check(argument, UserMode);
  uint32_t code = 0;
  if (!platform::wdm::CopyFromUserMemory(&code, &check.Status()->code, sizeof code)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  if (code != 0) return 0;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    ++gPerformed;
  }
  return methodSwitch ? methodSwitch->CallMethod(*session, selector, argument) : 0;
}

NTSTATUS DispatchCreateClose(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->MajorFunction != IRP_MJ_CREATE) DetachAll(stack->FileObject);
  return Complete(irp, STATUS_SUCCESS, 0);
}

NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const auto& parameters = stack->Parameters.DeviceIoControl;
  if (irp->RequestorMode != UserMode) return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  if (parameters.InputBufferLength < kMethodRequestReadSize || parameters.OutputBufferLength < sizeof(uint32_t))
    return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
  NTSTATUS status = STATUS_SUCCESS;
  __try {
    MethodRequest request;
    ProbeForRead(parameters.Type3InputBuffer, kMethodRequestReadSize, 1);
    if (!platform::wdm::CopyFromUserMemory(&request, parameters.Type3InputBuffer, kMethodRequestReadSize))
      ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    uint32_t result = 0;
    switch (FunctionOfControlCode(parameters.IoControlCode) - kFunctionBase) {
      case kCallOpen:
        result = Attach(stack->FileObject, request.clientBlock, static_cast<uint32_t>(request.argument));
        break;
      case kCallClose:
        DetachAll(stack->FileObject);
        result = 1;
        break;
      case kCallMethod:
        result = CallOperation(stack->FileObject, request.selector, request.argument);
        break;
      default:
        break;
    }
    ProbeForWrite(irp->UserBuffer, sizeof(uint32_t), 1);
    if (!platform::wdm::CopyToUserMemory(irp->UserBuffer, &result, sizeof(result))) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    status = GetExceptionCode();
  }
  return Complete(irp, status, sizeof(uint32_t));
}

void Unload(PDRIVER_OBJECT) {
  std::multimap<PFILE_OBJECT, ApiSession*> sessions;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    sessions.swap(gSessions);
  }
  for (auto& [file, session] : sessions) delete session;
  UNICODE_STRING link = Counted(u"\\DosDevices\\ZARNSL");
  IoDeleteSymbolicLink(&link);
  if (gDevice) IoDeleteDevice(gDevice);
  gDevice = nullptr;
}

NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  UNICODE_STRING name = Counted(u"\\Device\\ZarnSLControl");
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_SOUND, 0, FALSE, &gDevice);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING link = Counted(u"\\DosDevices\\ZARNSL");
  status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(gDevice);
    gDevice = nullptr;
    return status;
  }
  gDevice->Flags &= ~DO_DEVICE_INITIALIZING;
  driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
  driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCreateClose;
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
  driver->DriverUnload = Unload;
  return STATUS_SUCCESS;
}

}  // namespace

CardControlDevice::CardControlDevice(ApiMethodHost* methodSwitch) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gSwitch = methodSwitch;
    gVersion = kDriverApiVersion;
    gPerformed = 0;
    gVersionChecks = 0;
    gSpoilRings = false;
  }
  platform::wdm::Machine* machine = platform::wdm::Machine::Current();
  if (!machine) return;
  machine->RegisterDriver(kServiceName, Entry);
  fLoaded = NT_SUCCESS(machine->LoadDriver(kServiceName));
}

CardControlDevice::~CardControlDevice() {
  if (fLoaded) {
    if (platform::wdm::Machine* machine = platform::wdm::Machine::Current()) machine->UnloadDriver(kServiceName);
  }
  std::lock_guard<std::mutex> lock(gMutex);
  gSwitch = nullptr;
}

void CardControlDevice::SetDriverVersion(uint32_t version) {
  std::lock_guard<std::mutex> lock(gMutex);
  gVersion = version;
}

uint32_t CardControlDevice::PerformedCount() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gPerformed;
}

}  // namespace clientapi_testing

namespace clientapi_testing {
uint32_t CardControlDevice::VersionChecks() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gVersionChecks;
}
}  // namespace clientapi_testing

namespace clientapi_testing {
void CardControlDevice::SetSpoilRings(bool spoil) {
  std::lock_guard<std::mutex> lock(gMutex);
  gSpoilRings = spoil;
}
}  // namespace clientapi_testing
