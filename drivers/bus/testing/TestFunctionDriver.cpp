#include "drivers/bus/testing/TestFunctionDriver.h"

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

namespace bustest {
namespace {

struct Instance;

class FunctionContext final : public ChildContext {
 public:
  explicit FunctionContext(Instance* instance) : fInstance(instance) {}
  bool Reattach() override;
  void Detach() override;

 private:
  Instance* fInstance;
};

struct Instance {
  FunctionInstance data;
  FunctionContext context{this};
};

std::recursive_mutex gLock;
std::vector<std::unique_ptr<Instance>> gInstances;

Instance* InstanceOf(PDEVICE_OBJECT fdo) { return *static_cast<Instance**>(fdo->DeviceExtension); }

Instance* LiveInstance(ULONG id) {
  for (auto& i : gInstances)
    if (!i->data.removed && i->data.id == id) return i.get();
  return nullptr;
}

bool FunctionContext::Reattach() {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  FunctionInstance& d = fInstance->data;
  ++d.reattaches;
  if (!d.reattachAnswer) return false;
  // The re-added child carries its owner's new parent object.
  if (d.parent) d.parent->Release();
  d.parent = d.bus->SetChildContext(d.id, this);
  return true;
}

void FunctionContext::Detach() {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  FunctionInstance& d = fInstance->data;
  ++d.detaches;
  if (d.parent) d.parent->Release();
  d.parent = nullptr;
}

NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS FunctionPnp(PDEVICE_OBJECT fdo, PIRP irp) {
  Instance* instance = InstanceOf(fdo);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PDEVICE_OBJECT lower;
  {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    instance->data.minors.push_back(stack->MinorFunction);
    instance->data.childFlags.push_back(static_cast<ChildDeviceExtension*>(instance->data.pdo->DeviceExtension)->flags);
    lower = instance->data.lower;
  }
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE: {
      KEVENT done;
      KeInitializeEvent(&done, NotificationEvent, FALSE);
      IoCopyCurrentIrpStackLocationToNext(irp);
      IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
      if (IoCallDriver(lower, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
      NTSTATUS status = irp->IoStatus.Status;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      return status;
    }
    case IRP_MN_REMOVE_DEVICE: {
      {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        if (instance->data.parent) instance->data.parent->Release();
        instance->data.parent = nullptr;
        instance->data.removed = true;
      }
      irp->IoStatus.Status = STATUS_SUCCESS;
      IoSkipCurrentIrpStackLocation(irp);
      NTSTATUS status = IoCallDriver(lower, irp);
      IoDetachDevice(lower);
      IoDeleteDevice(fdo);
      return status;
    }
    case IRP_MN_SURPRISE_REMOVAL:
    case IRP_MN_QUERY_REMOVE_DEVICE:
      irp->IoStatus.Status = STATUS_SUCCESS;
      [[fallthrough]];
    default:
      IoSkipCurrentIrpStackLocation(irp);
      return IoCallDriver(lower, irp);
  }
}

NTSTATUS FunctionPower(PDEVICE_OBJECT fdo, PIRP irp) {
  PoStartNextPowerIrp(irp);
  IoSkipCurrentIrpStackLocation(irp);
  return PoCallDriver(InstanceOf(fdo)->data.lower, irp);
}

NTSTATUS FunctionAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  PDEVICE_OBJECT fdo = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(Instance*), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  auto owned = std::make_unique<Instance>();
  Instance* instance = owned.get();
  *static_cast<Instance**>(fdo->DeviceExtension) = instance;
  FunctionInstance& d = instance->data;
  d.fdo = fdo;
  d.pdo = pdo;
  d.service = std::u16string(driver->DriverExtension->ServiceKeyName.Buffer,
                             driver->DriverExtension->ServiceKeyName.Length / sizeof(WCHAR));
  d.lower = IoAttachDeviceToDeviceStack(fdo, pdo);
  // The layout crosses drivers: read it by its offsets.
  const auto* extension = static_cast<const unsigned char*>(pdo->DeviceExtension);
  std::memcpy(&d.bus, extension + 24, sizeof(d.bus));
  std::memcpy(&d.id, extension + 32, sizeof(d.id));
  {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    gInstances.push_back(std::move(owned));
  }
  if (d.bus) {
    ChildParentObject* parent = d.bus->SetChildContext(d.id, &instance->context);
    std::lock_guard<std::recursive_mutex> lock(gLock);
    d.parent = parent;
  }
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

// A Plug and Play request from the function driver down to its child.
NTSTATUS SendDown(ULONG id, UCHAR minor, NTSTATUS initialStatus, const std::function<void(PIO_STACK_LOCATION)>& fill,
                  ULONG_PTR* information) {
  PDEVICE_OBJECT lower;
  {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    Instance* instance = LiveInstance(id);
    if (!instance) return STATUS_NO_SUCH_DEVICE;
    lower = instance->data.lower;
  }
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK iosb{};
  PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, lower, nullptr, 0, nullptr, &done, &iosb);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  irp->IoStatus.Status = initialStatus;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MinorFunction = minor;
  if (fill) fill(stack);
  if (IoCallDriver(lower, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  if (information) *information = iosb.Information;
  return iosb.Status;
}

}  // namespace

void ResetFunctionDrivers() {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  gInstances.clear();
}

NTSTATUS TestFunctionDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->DriverExtension->AddDevice = FunctionAddDevice;
  driver->MajorFunction[IRP_MJ_PNP] = FunctionPnp;
  driver->MajorFunction[IRP_MJ_POWER] = FunctionPower;
  driver->DriverUnload = [](PDRIVER_OBJECT) {};
  return STATUS_SUCCESS;
}

std::vector<FunctionInstance> FunctionInstances() {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  std::vector<FunctionInstance> out;
  for (auto& i : gInstances) out.push_back(i->data);
  return out;
}

bool FindFunction(ULONG id, FunctionInstance* instance) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  Instance* live = LiveInstance(id);
  if (live && instance) *instance = live->data;
  return live != nullptr;
}

void SetFunctionBusy(ULONG id, bool busy) {
  ChildBus* bus = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    for (auto& i : gInstances)
      if (i->data.id == id) bus = i->data.bus;
  }
  if (bus) bus->SetChildIdle(id, !busy);
}

void SetReattachAnswer(ULONG id, bool answer) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  if (Instance* instance = LiveInstance(id)) instance->data.reattachAnswer = answer;
}

NTSTATUS QueryResourceInterface(ULONG id, USHORT size, USHORT version, ChildResourceInterface* record) {
  return SendDown(
      id, IRP_MN_QUERY_INTERFACE, STATUS_NOT_SUPPORTED,
      [&](PIO_STACK_LOCATION stack) {
        stack->Parameters.QueryInterface.InterfaceType = &kChildResourceInterfaceGuid;
        stack->Parameters.QueryInterface.Size = size;
        stack->Parameters.QueryInterface.Version = version;
        stack->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(record);
      },
      nullptr);
}

NTSTATUS SendToChild(ULONG id, UCHAR minor, NTSTATUS initialStatus, ULONG_PTR* information, PVOID argument) {
  return SendDown(
      id, minor, initialStatus, [&](PIO_STACK_LOCATION stack) { stack->Parameters.Others.Argument1 = argument; },
      information);
}

}  // namespace bustest
