#include "drivers/interface/shell/ShellDriver.h"

#include <string>

#include "drivers/interface/shell/ControlDispatch.h"

namespace {

PDEVICE_OBJECT gControlDevice = nullptr;

UNICODE_STRING Counted(const char16_t* text) {
  UNICODE_STRING s;
  const size_t n = std::char_traits<char16_t>::length(text);
  s.Buffer = const_cast<PWSTR>(text);
  s.Length = s.MaximumLength = static_cast<USHORT>(n * sizeof(char16_t));
  return s;
}

void ShellDriverUnload(PDRIVER_OBJECT) {
  ControlDispatch::Stop();
  UNICODE_STRING link = Counted(u"\\DosDevices\\ZARNFWA");
  IoDeleteSymbolicLink(&link);
  if (gControlDevice) IoDeleteDevice(gControlDevice);
  gControlDevice = nullptr;
}

}  // namespace

NTSTATUS InterfaceShellDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  UNICODE_STRING name = Counted(u"\\Device\\ZarnFWAControl");
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_SOUND, 0, FALSE, &gControlDevice);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING link = Counted(u"\\DosDevices\\ZARNFWA");
  status = IoCreateSymbolicLink(&link, &name);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(gControlDevice);
    gControlDevice = nullptr;
    return status;
  }
  gControlDevice->Flags &= ~DO_DEVICE_INITIALIZING;
  ControlDispatch::Install(driver);
  driver->DriverUnload = ShellDriverUnload;
  ControlDispatch::Start(gControlDevice);
  return STATUS_SUCCESS;
}

PDEVICE_OBJECT InterfaceControlDevice() { return gControlDevice; }
