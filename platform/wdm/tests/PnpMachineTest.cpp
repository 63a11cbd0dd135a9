// A function driver on the machine's root bus: AddDevice and start, the
// physical device object found through a target-relation query, device
// interfaces with their arrival and removal notifications, and removal
// that leaves nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"

namespace {

using platform::wdm::Machine;

const GUID kInterface = {0x8CE6EECA, 0xFE3B, 0x4CE3, {0x88, 0xF6, 0x16, 0xA1, 0xB9, 0x6A, 0x56, 0x5B}};

struct Function {
  PDEVICE_OBJECT fdo = nullptr;
  PDEVICE_OBJECT lower = nullptr;
  UNICODE_STRING link{};
  std::vector<UCHAR> minors;
} gFunction;

NTSTATUS SignalCompletion(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// Passes the request down and waits for the bus to finish it first.
NTSTATUS ForwardAndWait(PIRP irp) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, SignalCompletion, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(gFunction.lower, irp) == STATUS_PENDING)
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  return irp->IoStatus.Status;
}

NTSTATUS FunctionPnp(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  gFunction.minors.push_back(stack->MinorFunction);
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE: {
      NTSTATUS status = ForwardAndWait(irp);
      if (NT_SUCCESS(status)) IoSetDeviceInterfaceState(&gFunction.link, TRUE);
      irp->IoStatus.Status = status;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      return status;
    }
    case IRP_MN_REMOVE_DEVICE: {
      IoSetDeviceInterfaceState(&gFunction.link, FALSE);
      RtlFreeUnicodeString(&gFunction.link);
      irp->IoStatus.Status = STATUS_SUCCESS;
      IoSkipCurrentIrpStackLocation(irp);
      NTSTATUS status = IoCallDriver(gFunction.lower, irp);
      IoDetachDevice(gFunction.lower);
      IoDeleteDevice(gFunction.fdo);
      gFunction.fdo = nullptr;
      return status;
    }
    default:
      IoSkipCurrentIrpStackLocation(irp);
      return IoCallDriver(gFunction.lower, irp);
  }
}

NTSTATUS FunctionAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  NTSTATUS status = IoCreateDevice(driver, 32, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &gFunction.fdo);
  if (!NT_SUCCESS(status)) return status;
  gFunction.lower = IoAttachDeviceToDeviceStack(gFunction.fdo, pdo);
  status = IoRegisterDeviceInterface(pdo, &kInterface, nullptr, &gFunction.link);
  gFunction.fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return status;
}

NTSTATUS FunctionEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->DriverExtension->AddDevice = FunctionAddDevice;
  driver->MajorFunction[IRP_MJ_PNP] = FunctionPnp;
  driver->DriverUnload = [](PDRIVER_OBJECT) {};
  return STATUS_SUCCESS;
}

// What a driver does to learn its physical device object.
PDEVICE_OBJECT QueryPhysicalDevice(PDEVICE_OBJECT device) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK iosb{};
  PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, device, nullptr, 0, nullptr, &done, &iosb);
  if (!irp) return nullptr;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MinorFunction = IRP_MN_QUERY_DEVICE_RELATIONS;
  stack->Parameters.QueryDeviceRelations.Type = TargetDeviceRelation;
  if (IoCallDriver(device, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  if (!NT_SUCCESS(iosb.Status)) return nullptr;
  auto* relations = reinterpret_cast<PDEVICE_RELATIONS>(iosb.Information);
  PDEVICE_OBJECT pdo = relations->Count ? relations->Objects[0] : nullptr;
  if (pdo) ObDereferenceObject(pdo);
  ExFreePool(relations);
  return pdo;
}

struct Arrivals {
  std::mutex lock;
  std::vector<std::string> events;
};

NTSTATUS OnInterfaceChange(PVOID record, PVOID context) {
  auto* change = static_cast<PDEVICE_INTERFACE_CHANGE_NOTIFICATION>(record);
  auto* arrivals = static_cast<Arrivals*>(context);
  std::lock_guard<std::mutex> lock(arrivals->lock);
  bool arrival = std::memcmp(&change->Event, &GUID_DEVICE_INTERFACE_ARRIVAL, sizeof(GUID)) == 0;
  arrivals->events.push_back(arrival ? "arrival" : "removal");
  return STATUS_SUCCESS;
}

TEST(PnpMachine, RootDeviceIsAddedStartedQueriedAndRemovedCleanly) {
  gFunction = Function{};
  Machine machine;
  machine.RegisterDriver(u"PnpFunction", FunctionEntry);
  Arrivals arrivals;
  PVOID entry = nullptr;
  ASSERT_EQ(IoRegisterPlugPlayNotification(EventCategoryDeviceInterfaceChange, 0, const_cast<GUID*>(&kInterface),
                                           nullptr, OnInterfaceChange, &arrivals, &entry),
            STATUS_SUCCESS);
  PDEVICE_OBJECT pdo = nullptr;
  ASSERT_EQ(machine.AddRootDevice(u"PnpFunction", {u"ROOT\\ZarnTest", u"ZarnTest"}, &pdo), STATUS_SUCCESS);
  ASSERT_TRUE(pdo);
  ASSERT_TRUE(gFunction.fdo);
  EXPECT_EQ(gFunction.lower, pdo);
  EXPECT_EQ(machine.Devices(), std::vector<PDEVICE_OBJECT>{pdo});
  EXPECT_EQ(gFunction.minors, std::vector<UCHAR>{IRP_MN_START_DEVICE});
  EXPECT_EQ(QueryPhysicalDevice(gFunction.fdo), pdo);
  platform::wdm::SettleKernel();
  {
    std::lock_guard<std::mutex> lock(arrivals.lock);
    EXPECT_EQ(arrivals.events, std::vector<std::string>{"arrival"});
  }
  // The interface's link leads to the device.
  std::u16string link(gFunction.link.Buffer, gFunction.link.Length / sizeof(WCHAR));
  EXPECT_EQ(link.rfind(u"\\??\\ROOT#", 0), 0u);
  EXPECT_EQ(platform::wdm::LookupDevice(link), pdo);

  ASSERT_EQ(machine.RemoveDevice(pdo), STATUS_SUCCESS);
  EXPECT_EQ(gFunction.fdo, nullptr);
  EXPECT_EQ(platform::wdm::LookupDevice(link), nullptr);
  platform::wdm::SettleKernel();
  {
    std::lock_guard<std::mutex> lock(arrivals.lock);
    EXPECT_EQ(arrivals.events, (std::vector<std::string>{"arrival", "removal"}));
  }
  IoUnregisterPlugPlayNotification(entry);
  platform::wdm::UnloadReport report;
  ASSERT_EQ(machine.UnloadDriver(u"PnpFunction", &report), STATUS_SUCCESS);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

TEST(PnpMachine, ExistingInterfacesAreReportedOnRegistration) {
  gFunction = Function{};
  Machine machine;
  machine.RegisterDriver(u"PnpFunction", FunctionEntry);
  ASSERT_EQ(machine.AddRootDevice(u"PnpFunction", {u"ROOT\\ZarnTest"}), STATUS_SUCCESS);
  Arrivals arrivals;
  PVOID entry = nullptr;
  ASSERT_EQ(IoRegisterPlugPlayNotification(EventCategoryDeviceInterfaceChange,
                                           PNPNOTIFY_DEVICE_INTERFACE_INCLUDE_EXISTING_INTERFACES,
                                           const_cast<GUID*>(&kInterface), nullptr, OnInterfaceChange, &arrivals,
                                           &entry),
            STATUS_SUCCESS);
  {
    std::lock_guard<std::mutex> lock(arrivals.lock);
    EXPECT_EQ(arrivals.events, std::vector<std::string>{"arrival"});
  }
  IoUnregisterPlugPlayNotification(entry);
  // The machine removes the device and unloads the driver when it goes.
}

}  // namespace
