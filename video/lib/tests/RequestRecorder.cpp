#include "video/lib/tests/RequestRecorder.h"

#include <mutex>
#include <utility>

#include "platform/wdm/io.h"
#include "platform/wdm/wdm.h"

namespace {

constexpr const char16_t* kService = u"ZarnVideoRequestRecorder";
constexpr ULONG kMaximumCopy = 4096;

struct State {
  PDEVICE_OBJECT target = nullptr;
  PDEVICE_OBJECT device = nullptr;
  PDEVICE_OBJECT lower = nullptr;
  RequestRecorder::Inspector inspector;
  RequestRecorder::Answerer answerer;
  std::mutex mutex;
  std::vector<RecordedRequest> requests;
};
State& S() {
  static State state;
  return state;
}

NTSTATUS Pass(PDEVICE_OBJECT, PIRP irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(S().lower, irp);
}

NTSTATUS Record(PDEVICE_OBJECT device, PIRP irp) {
  const PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const auto& control = stack->Parameters.DeviceIoControl;
  RecordedRequest request;
  request.code = control.IoControlCode;
  request.at = platform::Clock::Now();
  request.inputBytes = control.InputBufferLength;
  request.outputBytes = control.OutputBufferLength;
  if (control.Type3InputBuffer && control.InputBufferLength <= kMaximumCopy) {
    const auto* in = static_cast<const uint8_t*>(control.Type3InputBuffer);
    request.input.assign(in, in + control.InputBufferLength);
  }
  if (S().inspector) S().inspector(request);
  const bool answered = S().answerer && S().answerer(request);
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().requests.push_back(std::move(request));
  }
  if (!answered) return Pass(device, irp);
  irp->IoStatus.Status = STATUS_SUCCESS;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

void Unload(PDRIVER_OBJECT) {
  if (S().lower) IoDetachDevice(S().lower);
  if (S().device) IoDeleteDevice(S().device);
  S().lower = S().device = nullptr;
}

NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE}) driver->MajorFunction[major] = Pass;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = Record;
  driver->DriverUnload = Unload;
  const NTSTATUS status = IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &S().device);
  if (!NT_SUCCESS(status)) return status;
  S().lower = IoAttachDeviceToDeviceStack(S().device, S().target);
  if (!S().lower) {
    IoDeleteDevice(S().device);
    S().device = nullptr;
    return STATUS_NO_SUCH_DEVICE;
  }
  S().device->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

}  // namespace

RequestRecorder::RequestRecorder(platform::wdm::Machine& machine, const char16_t* deviceName, Inspector inspector,
                                 Answerer answerer)
    : fMachine(machine) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, deviceName);
  PFILE_OBJECT file = nullptr;
  PDEVICE_OBJECT target = nullptr;
  if (!NT_SUCCESS(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &target))) return;
  ObDereferenceObject(file);
  S().target = target;
  S().inspector = std::move(inspector);
  S().answerer = std::move(answerer);
  Take();
  fMachine.RegisterDriver(kService, Entry);
  fAttached = NT_SUCCESS(fMachine.LoadDriver(kService));
}

RequestRecorder::~RequestRecorder() { Detach(); }

bool RequestRecorder::Detach() {
  if (!fAttached) return true;
  fAttached = false;
  platform::wdm::UnloadReport report;
  fMachine.UnloadDriver(kService, &report);
  S().inspector = nullptr;
  S().answerer = nullptr;
  return report.Clean();
}

std::vector<RecordedRequest> RequestRecorder::Take() {
  std::lock_guard<std::mutex> lock(S().mutex);
  std::vector<RecordedRequest> requests;
  requests.swap(S().requests);
  return requests;
}
