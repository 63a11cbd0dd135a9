#include "drivers/interface/shell/DriverShell.h"

#include "drivers/interface/devices/ModelClasses.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ControlDevice.h"
#include "drivers/interface/shell/ControlDispatch.h"
#include "drivers/interface/shell/FunctionalDevice.h"

namespace {

DriverShell* volatile gShell = nullptr;
// The model classes, audio devices and transports the entry put in place.
model_classes::Installation gModelClasses;

NTSTATUS Complete(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = 0;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

bool IsControl(DriverShell* shell, PDEVICE_OBJECT device) {
  return shell->Control() && device == shell->Control()->DeviceObject();
}

NTSTATUS DispatchClose(PDEVICE_OBJECT device, PIRP irp) {
  DriverShell* shell = DriverShell::Instance();
  const bool control = shell && IsControl(shell, device);
  const NTSTATUS status = ControlDispatch::DispatchClose(device, irp);
  // A close releases one reference a kind-2 client left behind.
  if (control) shell->Control()->OnHandleClosed();
  return status;
}

NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  if (!DriverShell::Instance()) return Complete(irp, STATUS_UNSUCCESSFUL);
  return ControlDispatch::DispatchDeviceControl(device, irp);
}

// Plug and Play, power and WMI: the control device answers at once; a
// functional device handles them itself.
NTSTATUS DispatchDeviceRequest(PDEVICE_OBJECT device, PIRP irp) {
  DriverShell* shell = DriverShell::Instance();
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (!shell) {
    if (stack->MajorFunction == IRP_MJ_POWER) PoStartNextPowerIrp(irp);
    return Complete(irp, STATUS_UNSUCCESSFUL);
  }
  FunctionalDeviceBase* functional = FunctionalDeviceBase::Of(device);
  if (IsControl(shell, device) || !functional) {
    if (stack->MajorFunction == IRP_MJ_POWER) PoStartNextPowerIrp(irp);
    return Complete(irp, STATUS_SUCCESS);
  }
  switch (stack->MajorFunction) {
    case IRP_MJ_PNP:
      return functional->DispatchPnp(irp);
    case IRP_MJ_POWER:
      return functional->DispatchPower(irp);
    default:
      return functional->DispatchWmi(irp);
  }
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physical) {
  DriverShell* shell = DriverShell::Instance();
  if (!shell) return STATUS_UNSUCCESSFUL;
  // A control device deleted when the last interface left comes back.
  shell->Control()->CreateControlDevice();
  auto* device = new (std::nothrow) FunctionalDevice(shell->Control(), driver, physical);
  if (!device) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = device->Construct();
  if (!NT_SUCCESS(status)) delete device;
  return status;
}

void Unload(PDRIVER_OBJECT) {
  DriverShell* shell = __atomic_exchange_n(&gShell, static_cast<DriverShell*>(nullptr), __ATOMIC_SEQ_CST);
  delete shell;
}

}  // namespace

DriverShell* DriverShell::Instance() { return __atomic_load_n(&gShell, __ATOMIC_SEQ_CST); }

DriverShell::DriverShell(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  fControl = new (std::nothrow) ControlDevice(driver);
  if (!fControl || !fControl->DeviceObject()) return;
  ControlDispatch::Install(driver);
  driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
  driver->MajorFunction[IRP_MJ_PNP] = DispatchDeviceRequest;
  driver->MajorFunction[IRP_MJ_POWER] = DispatchDeviceRequest;
  driver->MajorFunction[IRP_MJ_SYSTEM_CONTROL] = DispatchDeviceRequest;
  driver->DriverExtension->AddDevice = AddDevice;
  driver->DriverUnload = Unload;
  StatusBlock status{};
  DriverHoster* host = DriverHoster::Instance(&status);
  if (!host) return;
  host->SetBusClient(fControl);
  if (registryPath && registryPath->Buffer) {
    // The path is counted; the host keeps a terminated copy.
    const USHORT chars = registryPath->Length / sizeof(WCHAR);
    auto* text = static_cast<char16_t*>(DriverPool::Allocate((chars + 1) * sizeof(char16_t)));
    if (!text) return;
    for (USHORT i = 0; i < chars; ++i) text[i] = registryPath->Buffer[i];
    text[chars] = 0;
    const bool kept = host->SetServiceKeyPath(text);
    DriverPool::Free(text);
    if (!kept) return;
  }
  ApiSession::SetMethodHost(&fSwitch);
  fHostReady = true;
}

DriverShell::~DriverShell() {
  // Sessions still attached go first (their clients leave the host), then
  // the host, then the control device it talks to.
  ControlDispatch::Stop();
  if (ApiSession::MethodHost() == &fSwitch) ApiSession::SetMethodHost(nullptr);
  DriverHoster::DestroyInstance();
  delete fControl;
  fControl = nullptr;
  model_classes::UninstallForDriver(gModelClasses);
  gModelClasses = {};
}

NTSTATUS InterfaceDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  auto* shell = new (std::nothrow) DriverShell(driver, registryPath);
  if (!shell) return STATUS_INSUFFICIENT_RESOURCES;
  __atomic_store_n(&gShell, shell, __ATOMIC_SEQ_CST);
  if (!shell->IsValid()) {
    __atomic_store_n(&gShell, static_cast<DriverShell*>(nullptr), __ATOMIC_SEQ_CST);
    delete shell;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  gModelClasses = model_classes::InstallForDriver();
  return STATUS_SUCCESS;
}
