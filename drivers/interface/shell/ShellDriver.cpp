#include "drivers/interface/shell/ShellDriver.h"

#include "drivers/interface/shell/ControlDispatch.h"

namespace {

PDEVICE_OBJECT gControlDevice = nullptr;

void ShellDriverUnload(PDRIVER_OBJECT) {
  ControlDispatch::Stop();
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, u"\\DosDevices\\ZARNFWA");
  IoDeleteSymbolicLink(&link);
  if (gControlDevice) IoDeleteDevice(gControlDevice);
  gControlDevice = nullptr;
}

}  // namespace

NTSTATUS InterfaceShellDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\ZarnFWAControl");
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_SOUND, 0, FALSE, &gControlDevice);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING link;
  RtlInitUnicodeString(&link, u"\\DosDevices\\ZARNFWA");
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
