// Children of bus drivers: a small bus driver on the root bus reports
// children through IoInvalidateDeviceRelations; the machine builds nodes
// for them (IDs, the function driver of their hardware ID, AddDevice,
// start), writes their instance paths under the service's Enum key, takes
// away the ones no longer reported (surprise removal, then remove), lets a
// device be disabled and rebuilt, and removes a bus's children before the
// bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::wdm::Machine;

const GUID kChildInterface = {0x0A1B2C3D, 0x4E5F, 0x6A7B, {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};

// What every driver of this test did, in order: "bus:<minor>", "fn<id>:<minor>".
struct Journal {
  std::mutex lock;
  std::vector<std::string> events;
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> l(lock);
    events.push_back(e);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> l(lock);
    std::vector<std::string> out;
    out.swap(events);
    return out;
  }
};
Journal gJournal;

// --- The bus driver ---------------------------------------------------------

struct ChildExtension {
  ULONG isChild;  // 1 for a child, 0 for the bus's own device
  ULONG instance;
  bool present;
  bool removed;   // received its remove request
  bool deleted;
  char hardwareId[32];
};

struct BusExtension {
  ULONG isChild;
  PDEVICE_OBJECT lower;
  PDEVICE_OBJECT pdo;
};

struct Bus {
  PDEVICE_OBJECT fdo = nullptr;
  std::vector<PDEVICE_OBJECT> children;
  bool refuseCompatibleIds = true;
} gBus;

PWSTR PoolMultiString(const std::u16string& text) {
  auto* out = static_cast<PWSTR>(ExAllocatePoolWithTag(NonPagedPool, (text.size() + 2) * 2, ZarnPoolTag("TBus")));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size() * 2);
  out[text.size()] = out[text.size() + 1] = 0;
  return out;
}

std::u16string Wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

void DeleteChild(PDEVICE_OBJECT child) {
  auto* ext = static_cast<ChildExtension*>(child->DeviceExtension);
  if (ext->deleted) return;
  ext->deleted = true;
  gBus.children.erase(std::remove(gBus.children.begin(), gBus.children.end(), child), gBus.children.end());
  IoDeleteDevice(child);
}

NTSTATUS ChildPnp(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  auto* ext = static_cast<ChildExtension*>(device->DeviceExtension);
  NTSTATUS status = irp->IoStatus.Status;
  gJournal.Add("child" + std::to_string(ext->instance) + ":" + std::to_string(stack->MinorFunction));
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_SURPRISE_REMOVAL:
      status = STATUS_SUCCESS;
      break;
    case IRP_MN_REMOVE_DEVICE:
      // A child that is still present survives its remove request.
      ext->removed = true;
      if (!ext->present) DeleteChild(device);
      status = STATUS_SUCCESS;
      break;
    case IRP_MN_QUERY_CAPABILITIES:
      stack->Parameters.DeviceCapabilities.Capabilities->SurpriseRemovalOK = 1;
      status = STATUS_SUCCESS;
      break;
    case IRP_MN_QUERY_ID: {
      char16_t instance[8];
      RtlStringCchPrintfW(instance, 8, u"%04x", ext->instance);
      std::u16string text;
      switch (stack->Parameters.QueryId.IdType) {
        case BusQueryDeviceID:
        case BusQueryHardwareIDs:
          text = Wide(ext->hardwareId);
          break;
        case BusQueryInstanceID:
          text = instance;
          break;
        case BusQueryCompatibleIDs:
          if (!gBus.refuseCompatibleIds) text = u"ZarnTest\\Compatible";
          break;
        default:
          break;
      }
      if (text.empty()) {
        status = STATUS_NOT_SUPPORTED;
        break;
      }
      PWSTR answer = PoolMultiString(text);
      if (!answer) {
        status = STATUS_INSUFFICIENT_RESOURCES;
        break;
      }
      irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(answer);
      status = STATUS_SUCCESS;
      break;
    }
    default:
      break;
  }
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS BusPnp(PDEVICE_OBJECT device, PIRP irp) {
  if (*static_cast<ULONG*>(device->DeviceExtension)) return ChildPnp(device, irp);
  auto* ext = static_cast<BusExtension*>(device->DeviceExtension);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  gJournal.Add("bus:" + std::to_string(stack->MinorFunction));
  if (stack->MinorFunction == IRP_MN_QUERY_DEVICE_RELATIONS &&
      stack->Parameters.QueryDeviceRelations.Type == BusRelations) {
    std::vector<PDEVICE_OBJECT> present;
    for (PDEVICE_OBJECT c : gBus.children)
      if (static_cast<ChildExtension*>(c->DeviceExtension)->present) present.push_back(c);
    size_t bytes = sizeof(DEVICE_RELATIONS) + present.size() * sizeof(PDEVICE_OBJECT);
    auto* relations = static_cast<PDEVICE_RELATIONS>(ExAllocatePoolWithTag(PagedPool, bytes, ZarnPoolTag("TBus")));
    relations->Count = static_cast<ULONG>(present.size());
    for (size_t i = 0; i < present.size(); ++i) {
      relations->Objects[i] = present[i];
      ObReferenceObject(present[i]);
    }
    irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(relations);
    irp->IoStatus.Status = STATUS_SUCCESS;
  }
  if (stack->MinorFunction == IRP_MN_REMOVE_DEVICE) {
    // The bus's children go with it.
    for (PDEVICE_OBJECT c : std::vector<PDEVICE_OBJECT>(gBus.children)) DeleteChild(c);
    irp->IoStatus.Status = STATUS_SUCCESS;
    IoSkipCurrentIrpStackLocation(irp);
    NTSTATUS status = IoCallDriver(ext->lower, irp);
    IoDetachDevice(ext->lower);
    IoDeleteDevice(device);
    gBus.fdo = nullptr;
    return status;
  }
  if (stack->MinorFunction == IRP_MN_START_DEVICE || stack->MinorFunction == IRP_MN_QUERY_REMOVE_DEVICE)
    irp->IoStatus.Status = STATUS_SUCCESS;
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(ext->lower, irp);
}

NTSTATUS BusPower(PDEVICE_OBJECT device, PIRP irp) {
  NTSTATUS status = STATUS_SUCCESS;
  if (*static_cast<ULONG*>(device->DeviceExtension)) {
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
  }
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(static_cast<BusExtension*>(device->DeviceExtension)->lower, irp);
}

NTSTATUS BusAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  NTSTATUS status = IoCreateDevice(driver, sizeof(BusExtension), nullptr, FILE_DEVICE_BUS_EXTENDER, 0, FALSE,
                                   &gBus.fdo);
  if (!NT_SUCCESS(status)) return status;
  auto* ext = static_cast<BusExtension*>(gBus.fdo->DeviceExtension);
  ext->pdo = pdo;
  ext->lower = IoAttachDeviceToDeviceStack(gBus.fdo, pdo);
  gBus.fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

NTSTATUS BusEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->DriverExtension->AddDevice = BusAddDevice;
  driver->MajorFunction[IRP_MJ_PNP] = BusPnp;
  driver->MajorFunction[IRP_MJ_POWER] = BusPower;
  driver->DriverUnload = [](PDRIVER_OBJECT) {};
  return STATUS_SUCCESS;
}

// Plugs a child into the bus (reported at the next relations query).
PDEVICE_OBJECT PlugChild(const char* hardwareId, ULONG instance) {
  PDEVICE_OBJECT child = nullptr;
  EXPECT_EQ(IoCreateDevice(gBus.fdo->DriverObject, sizeof(ChildExtension), nullptr, FILE_DEVICE_UNKNOWN,
                           FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &child),
            STATUS_SUCCESS);
  auto* ext = static_cast<ChildExtension*>(child->DeviceExtension);
  ext->isChild = 1;
  ext->instance = instance;
  ext->present = true;
  std::strncpy(ext->hardwareId, hardwareId, sizeof(ext->hardwareId) - 1);
  child->Flags |= DO_BUS_ENUMERATED_DEVICE;
  child->Flags &= ~DO_DEVICE_INITIALIZING;
  gBus.children.push_back(child);
  return child;
}

// Pulls a child: it is no longer reported; the bus deletes it at its
// remove request (or now, when it had one already).
void PullChild(PDEVICE_OBJECT child) {
  auto* ext = static_cast<ChildExtension*>(child->DeviceExtension);
  ext->present = false;
  if (ext->removed) DeleteChild(child);
}

// --- The function driver of the children -------------------------------------

struct FunctionExtension {
  PDEVICE_OBJECT lower;
  ULONG instance;
  UNICODE_STRING link;
};

struct FunctionDriver {
  int loads = 0;
  std::vector<std::u16string> enumSeenAtAdd;  // Services\TestChildFn\Enum "0" when AddDevice ran
  LONGLONG startSleep = 0;  // how long a start waits on the machine clock, in 100 ns
} gFn;
std::atomic<int> gStartsDone{0};  // starts that came to their end

NTSTATUS FunctionPnp(PDEVICE_OBJECT device, PIRP irp) {
  auto* ext = static_cast<FunctionExtension*>(device->DeviceExtension);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  gJournal.Add("fn" + std::to_string(ext->instance) + ":" + std::to_string(stack->MinorFunction));
  if (stack->MinorFunction == IRP_MN_START_DEVICE) {
    // A device that waits for its hardware while it starts.
    if (gFn.startSleep) {
      LARGE_INTEGER wait;
      wait.QuadPart = -gFn.startSleep;
      KeDelayExecutionThread(KernelMode, FALSE, &wait);
    }
    IoSetDeviceInterfaceState(&ext->link, TRUE);
    ++gStartsDone;
  }
  if (stack->MinorFunction == IRP_MN_REMOVE_DEVICE) {
    IoSetDeviceInterfaceState(&ext->link, FALSE);
    RtlFreeUnicodeString(&ext->link);
    irp->IoStatus.Status = STATUS_SUCCESS;
    IoSkipCurrentIrpStackLocation(irp);
    NTSTATUS status = IoCallDriver(ext->lower, irp);
    IoDetachDevice(ext->lower);
    IoDeleteDevice(device);
    return status;
  }
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(ext->lower, irp);
}

NTSTATUS FunctionAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  PDEVICE_OBJECT fdo = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(FunctionExtension), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  auto* ext = static_cast<FunctionExtension*>(fdo->DeviceExtension);
  ext->instance = static_cast<ChildExtension*>(pdo->DeviceExtension)->instance;
  ext->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
  static char16_t reference[] = u"Wave";
  UNICODE_STRING ref;
  RtlInitUnicodeString(&ref, reference);
  IoRegisterDeviceInterface(pdo, &kChildInterface, &ref, &ext->link);
  platform::RegistryValue value;
  if (platform::RegistryQueryValue(Machine::ServiceKeyPath(u"TestChildFn") + u"\\Enum", u"0", &value) ==
      ERROR_SUCCESS)
    gFn.enumSeenAtAdd.push_back(platform::RegistryDataToString(value.data));
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

NTSTATUS FunctionEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  ++gFn.loads;
  driver->DriverExtension->AddDevice = FunctionAddDevice;
  driver->MajorFunction[IRP_MJ_PNP] = FunctionPnp;
  driver->DriverUnload = [](PDRIVER_OBJECT) {};
  return STATUS_SUCCESS;
}

std::string Minor(const char* who, int minor) { return std::string(who) + ":" + std::to_string(minor); }

std::u16string EnumValue(const char16_t* name) {
  platform::RegistryValue value;
  if (platform::RegistryQueryValue(Machine::ServiceKeyPath(u"TestChildFn") + u"\\Enum", name, &value) !=
      ERROR_SUCCESS)
    return u"<none>";
  if (value.type == REG_DWORD) {
    DWORD n = 0;
    std::memcpy(&n, value.data.data(), sizeof(n));
    return u"#" + std::u16string(1, static_cast<char16_t>(u'0' + n));
  }
  return platform::RegistryDataToString(value.data);
}

class ChildrenOfBuses : public ::testing::Test {
 protected:
  void SetUp() override {
    gBus = Bus{};
    gFn = FunctionDriver{};
    gStartsDone = 0;
    gJournal.Take();
    fMachine.RegisterDriver(u"TestBus", BusEntry);
    fMachine.RegisterDriver(u"TestChildFn", FunctionEntry);
    fMachine.SetHardwareIdService(u"ZarnTest\\Child", u"TestChildFn");
    ASSERT_EQ(fMachine.AddRootDevice(u"TestBus", {u"ROOT\\ZarnTestBus"}, &fBusPdo), STATUS_SUCCESS);
    gJournal.Take();
  }

  // What a bus driver does when its children change, and the wait for the
  // system worker that answers it.
  void Invalidate() {
    IoInvalidateDeviceRelations(fBusPdo, BusRelations);
    platform::wdm::SettleKernel();
  }

  Machine fMachine;
  PDEVICE_OBJECT fBusPdo = nullptr;
};

TEST_F(ChildrenOfBuses, NewChildBecomesAStartedNodeWithItsDriverIdsAndInstancePath) {
  PDEVICE_OBJECT child = PlugChild("ZarnTest\\Child", 0x300);
  EXPECT_EQ(gFn.loads, 0);
  Invalidate();
  // Query ID 0, 1, 2 (refused), 3, capabilities; then the driver loads
  // and the stack starts, with the resources its bus assigned; then the
  // started stack is asked for its capabilities, the function driver first.
  EXPECT_EQ(gJournal.Take(), (std::vector<std::string>{"bus:7", "child768:19", "child768:19", "child768:19",
                                                       "child768:19", "child768:9", "child768:10", "fn768:0", "child768:0",
                                                       "fn768:9", "child768:9"}));
  EXPECT_EQ(gFn.loads, 1);
  ASSERT_EQ(fMachine.Children(fBusPdo), std::vector<PDEVICE_OBJECT>{child});
  Machine::DeviceInfo info;
  ASSERT_TRUE(fMachine.Describe(child, &info));
  EXPECT_EQ(info.parent, fBusPdo);
  EXPECT_EQ(info.deviceId, u"ZarnTest\\Child");
  EXPECT_EQ(info.instanceId, u"0300");
  EXPECT_EQ(info.instancePath, u"ZarnTest\\Child\\0300");
  EXPECT_EQ(info.service, u"TestChildFn");
  EXPECT_TRUE(info.compatibleIds.empty());
  EXPECT_TRUE(info.started);
  EXPECT_FALSE(info.driverless || info.disabled || info.failed);
  EXPECT_EQ(fMachine.FindDevice(u"zarntest\\child\\0300"), child);
  // The service's Enum key names the device before AddDevice runs.
  EXPECT_EQ(gFn.enumSeenAtAdd, std::vector<std::u16string>{u"ZarnTest\\Child\\0300"});
  EXPECT_EQ(EnumValue(u"Count"), u"#1");

  // The enumerator is the device ID's first part; the interface link is
  // the instance path with '#', the class in lower case, the reference.
  char16_t enumerator[32] = {};
  ULONG length = 0;
  EXPECT_EQ(IoGetDeviceProperty(child, DevicePropertyEnumeratorName, sizeof(enumerator), enumerator, &length),
            STATUS_SUCCESS);
  EXPECT_EQ(std::u16string(enumerator), u"ZarnTest");
  const std::u16string link = u"\\??\\ZarnTest#Child#0300#{0a1b2c3d-4e5f-6a7b-8c9d-aebfc0d1e2f3}\\Wave";
  EXPECT_NE(platform::wdm::LookupDevice(link), nullptr);

  // A second child of the same driver: no second load, Enum lists both.
  PDEVICE_OBJECT second = PlugChild("ZarnTest\\Child", 10);
  Invalidate();
  EXPECT_EQ(gFn.loads, 1);
  ASSERT_TRUE(fMachine.Describe(second, &info));
  EXPECT_EQ(info.instanceId, u"000a");
  EXPECT_EQ(EnumValue(u"Count"), u"#2");
  EXPECT_EQ(EnumValue(u"1"), u"ZarnTest\\Child\\000a");
  // Asking again with nothing changed changes nothing.
  gJournal.Take();
  Invalidate();
  EXPECT_EQ(gJournal.Take(), std::vector<std::string>{"bus:7"});
}

TEST_F(ChildrenOfBuses, AStartAsleepOnTheManualClockSettlesAndTheNextQueryJoinsTheRunningEnumeration) {
  platform::testing::ScopedManualClock manual;
  gFn.startSleep = 50 * 10'000;  // 50 ms
  PDEVICE_OBJECT first = PlugChild("ZarnTest\\Child", 1);
  IoInvalidateDeviceRelations(fBusPdo, BusRelations);
  // The start sleeps until the clock moves: nothing else can happen, so
  // the settle ends at once instead of waiting out its real time.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(platform::wdm::SettleKernel(true, 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
  EXPECT_EQ(gStartsDone, 0);
  // A second child reported meanwhile: its query does not hold a worker
  // behind the sleeping one, so the kernel still settles.
  PDEVICE_OBJECT second = PlugChild("ZarnTest\\Child", 2);
  IoInvalidateDeviceRelations(fBusPdo, BusRelations);
  EXPECT_TRUE(platform::wdm::SettleKernel(true, 5000));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
  // The clock moves: the first start ends, the running enumeration takes
  // up the second query and starts the second child, which sleeps too.
  platform::Clock::AdvanceMs(50);
  EXPECT_TRUE(platform::wdm::SettleKernel(true, 5000));
  EXPECT_EQ(gStartsDone, 1);
  platform::Clock::AdvanceMs(50);
  EXPECT_TRUE(platform::wdm::SettleKernel(true, 5000));
  EXPECT_EQ(gStartsDone, 2);
  Machine::DeviceInfo info;
  ASSERT_TRUE(fMachine.Describe(first, &info));
  EXPECT_TRUE(info.started);
  ASSERT_TRUE(fMachine.Describe(second, &info));
  EXPECT_TRUE(info.started);
  EXPECT_EQ(fMachine.Children(fBusPdo), (std::vector<PDEVICE_OBJECT>{first, second}));
}

TEST_F(ChildrenOfBuses, ChildNoLongerReportedIsSurpriseRemovedThenRemovedAndForgotten) {
  PDEVICE_OBJECT child = PlugChild("ZarnTest\\Child", 1);
  Invalidate();
  const std::u16string link = u"\\??\\ZarnTest#Child#0001#{0a1b2c3d-4e5f-6a7b-8c9d-aebfc0d1e2f3}\\Wave";
  ASSERT_NE(platform::wdm::LookupDevice(link), nullptr);
  gJournal.Take();
  PullChild(child);
  Invalidate();
  EXPECT_EQ(gJournal.Take(), (std::vector<std::string>{"bus:7", Minor("fn1", IRP_MN_SURPRISE_REMOVAL),
                                                       Minor("child1", IRP_MN_SURPRISE_REMOVAL),
                                                       Minor("fn1", IRP_MN_REMOVE_DEVICE),
                                                       Minor("child1", IRP_MN_REMOVE_DEVICE)}));
  EXPECT_TRUE(fMachine.Children(fBusPdo).empty());
  EXPECT_TRUE(gBus.children.empty());
  EXPECT_EQ(platform::wdm::LookupDevice(link), nullptr);
  EXPECT_EQ(EnumValue(u"Count"), u"#0");
  EXPECT_EQ(EnumValue(u"0"), u"<none>");
  platform::wdm::UnloadReport report;
  ASSERT_EQ(fMachine.UnloadDriver(u"TestChildFn", &report), STATUS_SUCCESS);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

TEST_F(ChildrenOfBuses, ChildWithoutAServiceStaysDriverlessAndIsRemovedWhenPulled) {
  PDEVICE_OBJECT child = PlugChild("ZarnTest\\Unknown", 2);
  gBus.refuseCompatibleIds = false;
  Invalidate();
  Machine::DeviceInfo info;
  ASSERT_TRUE(fMachine.Describe(child, &info));
  EXPECT_TRUE(info.driverless);
  EXPECT_FALSE(info.started);
  EXPECT_TRUE(info.service.empty());
  EXPECT_EQ(info.compatibleIds, std::vector<std::u16string>{u"ZarnTest\\Compatible"});
  EXPECT_EQ(gFn.loads, 0);
  EXPECT_EQ(fMachine.Driver(u"TestChildFn"), nullptr);
  // A compatible ID that names a service is enough.
  fMachine.SetHardwareIdService(u"ZARNTEST\\COMPATIBLE", u"TestChildFn");
  PDEVICE_OBJECT other = PlugChild("ZarnTest\\Unknown", 3);
  Invalidate();
  ASSERT_TRUE(fMachine.Describe(other, &info));
  EXPECT_TRUE(info.started);
  EXPECT_EQ(info.service, u"TestChildFn");
  gJournal.Take();
  PullChild(child);
  Invalidate();
  // Never started: remove only.
  EXPECT_EQ(gJournal.Take(), (std::vector<std::string>{"bus:7", Minor("child2", IRP_MN_REMOVE_DEVICE)}));
  EXPECT_EQ(fMachine.Children(fBusPdo), std::vector<PDEVICE_OBJECT>{other});
}

TEST_F(ChildrenOfBuses, DisabledChildKeepsItsNodeAndIsRebuiltAtTheNextQuery) {
  PDEVICE_OBJECT child = PlugChild("ZarnTest\\Child", 4);
  Invalidate();
  gJournal.Take();
  ASSERT_EQ(fMachine.DisableDevice(child), STATUS_SUCCESS);
  EXPECT_EQ(gJournal.Take(),
            (std::vector<std::string>{Minor("fn4", IRP_MN_QUERY_REMOVE_DEVICE), Minor("child4", IRP_MN_QUERY_REMOVE_DEVICE),
                                      Minor("fn4", IRP_MN_REMOVE_DEVICE), Minor("child4", IRP_MN_REMOVE_DEVICE)}));
  Machine::DeviceInfo info;
  ASSERT_TRUE(fMachine.Describe(child, &info));
  EXPECT_TRUE(info.disabled);
  EXPECT_FALSE(info.started);
  EXPECT_EQ(EnumValue(u"Count"), u"#0");
  EXPECT_EQ(gBus.children, std::vector<PDEVICE_OBJECT>{child});  // still present on its bus
  // The next query finds it reported and builds its stack again.
  Invalidate();
  EXPECT_EQ(gJournal.Take(), (std::vector<std::string>{"bus:7", "child4:10", "fn4:0", "child4:0", "fn4:9", "child4:9"}));
  ASSERT_TRUE(fMachine.Describe(child, &info));
  EXPECT_TRUE(info.started);
  EXPECT_EQ(EnumValue(u"0"), u"ZarnTest\\Child\\0004");

  // Disabled, then pulled: the bus already had its remove request and
  // deleted it; the node goes with one more remove request to the object.
  ASSERT_EQ(fMachine.DisableDevice(child), STATUS_SUCCESS);
  PullChild(child);
  gJournal.Take();
  Invalidate();
  EXPECT_EQ(gJournal.Take(), (std::vector<std::string>{"bus:7", Minor("child4", IRP_MN_REMOVE_DEVICE)}));
  EXPECT_TRUE(fMachine.Children(fBusPdo).empty());
}

TEST_F(ChildrenOfBuses, RemovingTheBusRemovesItsChildrenFirstAndLeavesNothing) {
  PlugChild("ZarnTest\\Child", 5);
  PlugChild("ZarnTest\\Child", 6);
  Invalidate();
  gJournal.Take();
  // Six device objects go: two children with their function devices, the
  // bus's device and its physical device object.
  const size_t devicesBefore = platform::wdm::Pool::Allocations(ZarnPoolTag("Devi"));
  ASSERT_EQ(fMachine.RemoveDevice(fBusPdo), STATUS_SUCCESS);
  std::vector<std::string> events = gJournal.Take();
  // Query remove climbs from the children to the bus, remove likewise.
  const std::vector<std::string> expected = {
      Minor("fn5", IRP_MN_QUERY_REMOVE_DEVICE), Minor("child5", IRP_MN_QUERY_REMOVE_DEVICE),
      Minor("fn6", IRP_MN_QUERY_REMOVE_DEVICE), Minor("child6", IRP_MN_QUERY_REMOVE_DEVICE),
      Minor("bus", IRP_MN_QUERY_REMOVE_DEVICE), Minor("fn6", IRP_MN_REMOVE_DEVICE),
      Minor("child6", IRP_MN_REMOVE_DEVICE),    Minor("fn5", IRP_MN_REMOVE_DEVICE),
      Minor("child5", IRP_MN_REMOVE_DEVICE),    Minor("bus", IRP_MN_REMOVE_DEVICE)};
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(fMachine.Devices().empty());
  EXPECT_EQ(EnumValue(u"Count"), u"#0");
  platform::wdm::UnloadReport report;
  ASSERT_EQ(fMachine.UnloadDriver(u"TestChildFn", &report), STATUS_SUCCESS);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  ASSERT_EQ(fMachine.UnloadDriver(u"TestBus", &report), STATUS_SUCCESS);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  // Every reference the relations lists and the nodes took was dropped:
  // all six objects are freed.
  EXPECT_EQ(platform::wdm::Pool::Allocations(ZarnPoolTag("Devi")), devicesBefore - 6);
}

TEST_F(ChildrenOfBuses, UnloadingTheFunctionDriverTakesItsStacksDownAndTheNextQueryBringsThemBack) {
  PDEVICE_OBJECT child = PlugChild("ZarnTest\\Child", 7);
  Invalidate();
  platform::wdm::UnloadReport report;
  ASSERT_EQ(fMachine.UnloadDriver(u"TestChildFn", &report), STATUS_SUCCESS);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  Machine::DeviceInfo info;
  ASSERT_TRUE(fMachine.Describe(child, &info));
  EXPECT_TRUE(info.disabled);
  Invalidate();
  EXPECT_EQ(gFn.loads, 2);  // loaded again on use
  ASSERT_TRUE(fMachine.Describe(child, &info));
  EXPECT_TRUE(info.started);
}

}  // namespace
