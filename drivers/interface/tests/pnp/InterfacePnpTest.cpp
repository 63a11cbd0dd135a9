// The interface driver on Plug and Play: booting with the software bus,
// units plugged into the simulated buses becoming functional devices with
// their interfaces and models, the software-bus children, removal, power,
// and an unload that leaves nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <thread>

#include "PnpTestSupport.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ControlDevice.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"

namespace {

using pnp_test::Models;
using pnp_test::PnpMachine;

const GUID kPerInterface = FunctionalDeviceBase::kDeviceInterface;
const GUID kMain = ControlDevice::kMainInterface;

struct Arrival {
  uint32_t modelCode;
  uint64_t uniqueId;
};
std::vector<Arrival> gArrivals;

AudioDevice* RecordArrival(DriverHoster&, uint32_t modelCode, uint64_t uniqueId, uint64_t) {
  gArrivals.push_back({modelCode, uniqueId});
  return nullptr;
}

class InterfacePnpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gArrivals.clear();
    DriverHoster::SetAudioDeviceCreator(RecordArrival);
  }
  void TearDown() override { DriverHoster::SetAudioDeviceCreator(nullptr); }
};

TEST_F(InterfacePnpTest, BootBuildsTheControlDeviceAndConnectsToTheSoftwareBusWhenItArrives) {
  PnpMachine m;
  ControlDevice* control = m.Control();
  ASSERT_NE(control, nullptr);
  PDEVICE_OBJECT device = control->DeviceObject();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(platform::wdm::DeviceName(device), u"\\DosDevices\\ZARNFWA");
  EXPECT_EQ(device->DeviceType, FILE_DEVICE_SOUND);
  uint32_t marker = 0;
  std::memcpy(&marker, device->DeviceExtension, sizeof marker);
  EXPECT_EQ(marker, 0x200u);
  EXPECT_FALSE(control->BusConnected());

  ASSERT_EQ(m.SoftBus().Arrive(), STATUS_SUCCESS);
  m.Settle();
  EXPECT_TRUE(control->BusConnected());
  EXPECT_EQ(m.SoftBus().Bus().Clients(), 1u);

  // A user program's numbered calls now reach the selector switch.
  EXPECT_NE(dynamic_cast<SelectorSwitch*>(ApiSession::MethodHost()), nullptr);
  {
    // Operation 6 registers a client with the DriverHoster.
    interface_test::UserClient user;
    ASSERT_TRUE(user.IsOpen());
    ASSERT_EQ(user.Attach(), 1u);
    StatusBlock status{};
    uint8_t block[8 + 4 + sizeof(ClientTarget)] = {};
    const uint64_t statusAddress = reinterpret_cast<uint64_t>(&status);
    const uint32_t kind = 1;
    std::memcpy(block, &statusAddress, 8);
    std::memcpy(block + 8, &kind, 4);
    const uint32_t id = user.Send(3, 6, reinterpret_cast<uint64_t>(block));
    EXPECT_EQ(id, DriverHoster::kFirstClientId);
    EXPECT_EQ(status.code, 0u);
    StatusBlock none{};
    EXPECT_EQ(DriverHoster::Instance(&none)->ClientCount(), 1u);
  }

  m.SoftBus().Leave();
  EXPECT_FALSE(control->BusConnected());
  std::string report;
  EXPECT_TRUE(m.UnloadClean(&report)) << report;
}

TEST_F(InterfacePnpTest, PluggedFireWireUnitBecomesAStartedFunctionalDeviceWithItsInterfacesAndModel) {
  PnpMachine m;
  const uint32_t slot = m.Plug("firewire Tavrikmk3 product=21 unique=0x5A524E0000150001");
  FunctionalDevice* fd = m.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  EXPECT_EQ(fd->DeviceObject()->DeviceType, FILE_DEVICE_SOUND);
  EXPECT_EQ(fd->State(), FunctionalDeviceBase::kStarted);
  const auto* ext = static_cast<const ShellDeviceExtension*>(fd->DeviceObject()->DeviceExtension);
  EXPECT_EQ(ext->marker, 0u);
  EXPECT_EQ(ext->lower, fd->LowerDevice());
  ASSERT_NE(fd->Model(), nullptr);
  EXPECT_EQ(fd->Model()->GetProductId(), 21u);
  EXPECT_EQ(fd->Model()->GetModelDescriptorId(), 12u);
  EXPECT_EQ(Models().lastFactoryBusKind, 0u);
  ASSERT_EQ(gArrivals.size(), 1u);
  EXPECT_EQ(gArrivals[0].modelCode, 12u);
  EXPECT_EQ(m.EnabledInterfaces(kPerInterface).size(), 1u);
  const auto main = m.EnabledInterfaces(kMain);
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(m.Control()->MainInterfaceCarrier(), fd->PhysicalDevice());
  EXPECT_EQ(m.Control()->RegisteredDevices(), 1u);
  // The 1394 query ran on a generation-4 system: no bus reset.
  EXPECT_EQ(m.Buses().Generation1394(), 0u);

  m.Pull(slot);
  EXPECT_EQ(Models().live, 0);
  EXPECT_EQ(Models().removals, 2) << "surprise removal, then remove";
  EXPECT_TRUE(m.EnabledInterfaces(kPerInterface).empty());
  EXPECT_TRUE(m.EnabledInterfaces(kMain).empty());
  std::string report;
  EXPECT_TRUE(m.UnloadClean(&report)) << report;
}

TEST_F(InterfacePnpTest, ProductIdsChooseTheModelAndItsTransportWord) {
  const struct {
    const char* unit;
    uint32_t product;
    uint32_t modelCode;
    uint32_t factoryBus;
  } cases[] = {
      {"firewire Quiven product=0x21", 33, 11, 0},
      {"usb Sollen8USB product=87", 87, 9, 1},
      {"usb Tavrikmk3Hybrid product=48", 48, 16, 1},
      {"firewire Tavrikmk3Hybrid product=48", 48, 16, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    PnpMachine m;
    const uint32_t slot = m.Plug(c.unit);
    FunctionalDevice* fd = m.FunctionalOf(slot);
    ASSERT_NE(fd, nullptr);
    ASSERT_NE(fd->Model(), nullptr);
    EXPECT_EQ(fd->Model()->GetProductId(), c.product);
    EXPECT_EQ(fd->Model()->GetModelDescriptorId(), c.modelCode);
    EXPECT_EQ(Models().lastFactoryBusKind, c.factoryBus);
  }
}

TEST_F(InterfacePnpTest, UnitsWithoutAModelFailTheirStart) {
  const char* units[] = {
      "usb Updater product=10",       // a USB product without a transport
      "firewire Unknown product=0x0", // key 0x13 holds no product
  };
  for (const char* unit : units) {
    SCOPED_TRACE(unit);
    PnpMachine m;
    const uint32_t slot = m.Plug(unit);
    EXPECT_EQ(Models().live, 0);
    platform::wdm::Machine::DeviceInfo info;
    PDEVICE_OBJECT pdo = m.Buses().ChildOf(slot);
    ASSERT_NE(pdo, nullptr);
    ASSERT_TRUE(m.Machine().Describe(pdo, &info));
    EXPECT_TRUE(info.failed);
    EXPECT_FALSE(info.started);
  }
}

TEST_F(InterfacePnpTest, HardwareIdOfAnotherBusFailsTheStartWithInsufficientResources) {
  PnpMachine m;
  // The failed device is removed at once, and the control device then waits
  // a second of machine time: the add runs beside the clock.
  std::atomic<NTSTATUS> status{STATUS_PENDING};
  std::thread add([&] {
    PDEVICE_OBJECT pdo = nullptr;
    status = m.Machine().AddRootDevice(kInterfaceDriverServiceName, {u"ACPI\\ZARN0001"}, &pdo);
  });
  while (status.load() == STATUS_PENDING) m.Settle();
  add.join();
  EXPECT_EQ(status.load(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(Models().created, 0);
  EXPECT_EQ(m.Control()->RegisteredDevices(), 0u);
  std::string report;
  EXPECT_TRUE(m.UnloadClean(&report)) << report;
}

TEST_F(InterfacePnpTest, NewerSystemsResetTheBusBeforeReadingTheProduct) {
  PnpMachine m(/*generation5=*/true);
  const uint32_t slot = m.Plug("firewire Tavrikmk3 product=21");
  EXPECT_EQ(m.Buses().Generation1394(), 1u);
  ASSERT_NE(m.FunctionalOf(slot), nullptr);
  EXPECT_NE(m.FunctionalOf(slot)->Model(), nullptr);
}

TEST_F(InterfacePnpTest, ChildrenFollowTheMaskOnceTheBusArrivesAndCarryTheirDescriptions) {
  PnpMachine m;
  m.Plug("firewire Tavrikmk3 product=21");
  ControlDevice* control = m.Control();
  control->UpdateChildDevices(5);
  EXPECT_EQ(control->CurrentMask(), 0u);
  EXPECT_TRUE(m.SoftBus().Bus().Children().empty());

  ASSERT_EQ(m.SoftBus().Arrive(), STATUS_SUCCESS);
  m.Settle();
  const auto children = m.SoftBus().Bus().Children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(control->CurrentMask(), 5u);
  EXPECT_STREQ(children[0].description.hardwareId, "ZarnFWAudio64\\zfwawave64");
  EXPECT_STREQ(children[1].description.hardwareId, "ZarnFWAudio64\\ZFWAMidi");
  EXPECT_EQ(children[0].description.instance, 0u);
  EXPECT_EQ(children[0].description.kindId, ControlDevice::kChildKindGuid[0]);
  EXPECT_EQ(children[1].description.kindId, ControlDevice::kChildKindGuid[2]);
  EXPECT_EQ(children[1].description.parentObject, nullptr);
  EXPECT_EQ(control->ChildId(0), children[0].id);
  EXPECT_EQ(control->ChildId(2), children[1].id);

  // Mask 4: the wave child goes, the MIDI child stays.
  control->UpdateChildDevices(4);
  ASSERT_EQ(m.SoftBus().Bus().Children().size(), 1u);
  EXPECT_EQ(m.SoftBus().Bus().Children()[0].description.kindId, ControlDevice::kChildKindGuid[2]);
}

TEST_F(InterfacePnpTest, BusOfAnotherInterfaceVersionIsNotUsedAndARefusedChildEndsThePass) {
  PnpMachine m;
  m.Plug("firewire Tavrikmk3 product=21");
  m.SoftBus().Bus().version = 2;
  ASSERT_EQ(m.SoftBus().Arrive(), STATUS_SUCCESS);
  m.Settle();
  m.Control()->UpdateChildDevices(5);
  EXPECT_FALSE(m.Control()->BusConnected());
  EXPECT_EQ(m.SoftBus().Bus().Clients(), 0u);
  EXPECT_TRUE(m.SoftBus().Bus().Children().empty());
  m.SoftBus().Leave();

  m.SoftBus().Bus().version = 1;
  m.SoftBus().Bus().refuse = true;
  ASSERT_EQ(m.SoftBus().Arrive(), STATUS_SUCCESS);
  m.Settle();
  EXPECT_TRUE(m.Control()->BusConnected());
  EXPECT_EQ(m.Control()->CurrentMask(), 0u);
  m.SoftBus().Bus().refuse = false;
  m.Control()->UpdateChildDevices(1);
  EXPECT_EQ(m.Control()->CurrentMask(), 1u);
}

TEST_F(InterfacePnpTest, MissingOrOverlongChildHardwareIdCreatesNoChild) {
  PnpMachine m;
  m.Plug("firewire Tavrikmk3 product=21");
  std::u16string longWord(200, u'x');
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Services\\ZarnFWA64\\Children", 0,
                          KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  RegSetValueExW(key, u"0", 0, REG_SZ, reinterpret_cast<const BYTE*>(longWord.c_str()),
                 static_cast<DWORD>((longWord.size() + 1) * 2));
  RegDeleteValueW(key, u"2");
  RegCloseKey(key);
  ASSERT_EQ(m.SoftBus().Arrive(), STATUS_SUCCESS);
  m.Settle();
  m.Control()->UpdateChildDevices(5);
  EXPECT_TRUE(m.SoftBus().Bus().Children().empty());
  EXPECT_EQ(m.Control()->CurrentMask(), 0u);
}

TEST_F(InterfacePnpTest, RemovingTheCarrierMovesTheMainInterfaceToTheNextDevice) {
  PnpMachine m;
  const uint32_t first = m.Plug("firewire Tavrikmk3 product=21 unique=0x5A524E0000150001");
  const uint32_t second = m.Plug("firewire Tavrikmk3 product=21 unique=0x5A524E0000150002");
  FunctionalDevice* next = m.FunctionalOf(second);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(m.Control()->MainInterfaceCarrier(), m.FunctionalOf(first)->PhysicalDevice());
  EXPECT_EQ(m.EnabledInterfaces(kPerInterface).size(), 2u);
  m.Pull(first);
  EXPECT_EQ(m.Control()->MainInterfaceCarrier(), next->PhysicalDevice());
  const auto main = m.EnabledInterfaces(kMain);
  ASSERT_EQ(main.size(), 1u);
  EXPECT_NE(main[0].find(u"5A524E0000150002"), std::u16string::npos);
  EXPECT_TRUE(m.Control()->IsInterfaceDevice(next->DeviceObject()));
}

TEST_F(InterfacePnpTest, OpenHandleKeepsTheControlDeviceAfterTheLastDeviceAndItReconnects) {
  PnpMachine m;
  ASSERT_EQ(m.SoftBus().Arrive(), STATUS_SUCCESS);
  const uint32_t slot = m.Plug("firewire Tavrikmk3 product=21");
  HANDLE handle = CreateFileW(kInterfaceDriverUserDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  m.Pull(slot);
  ASSERT_NE(m.Control()->DeviceObject(), nullptr);
  EXPECT_TRUE(m.Control()->BusConnected());
  EXPECT_FALSE(m.Control()->IsRemoving());
  CloseHandle(handle);

  // A kind-2 client's reference is released by the next handle close, so
  // the control device goes after the last device; the next device brings
  // it back.
  const uint32_t again = m.Plug("firewire Tavrikmk3 product=21");
  handle = CreateFileW(kInterfaceDriverUserDeviceName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  m.Control()->AddReference();
  m.Control()->ReleaseReference();
  CloseHandle(handle);
  m.Pull(again);
  EXPECT_EQ(m.Control()->DeviceObject(), nullptr);
  EXPECT_FALSE(m.Control()->BusConnected());
  m.Plug("firewire Tavrikmk3 product=21");
  EXPECT_NE(m.Control()->DeviceObject(), nullptr);
  EXPECT_TRUE(m.Control()->BusConnected());
}

TEST_F(InterfacePnpTest, SleepRequestsD3BeforeTheSystemRequestGoesDownAndWakingComesBackToD0) {
  PnpMachine m;
  const uint32_t slot = m.Plug("firewire Tavrikmk3 product=21");
  FunctionalDevice* fd = m.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  EXPECT_EQ(fd->DevicePower(), PowerDeviceD0);
  EXPECT_EQ(m.Machine().SetSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
  m.Settle();
  EXPECT_EQ(fd->DevicePower(), PowerDeviceD3);
  EXPECT_EQ(Models().sleeps, 1);
  EXPECT_EQ(m.Machine().SetSystemPower(PowerSystemWorking), STATUS_SUCCESS);
  m.Settle();
  EXPECT_EQ(fd->DevicePower(), PowerDeviceD0);
}

TEST_F(InterfacePnpTest, RemoveWaitsForARequestStillInsideTheDevice) {
  PnpMachine m;
  const uint32_t slot = m.Plug("firewire Tavrikmk3 product=21");
  FunctionalDevice* fd = m.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  PDEVICE_OBJECT device = fd->DeviceObject();
  ObReferenceObject(device);
  // What a WMI request in progress holds.
  ASSERT_EQ(fd->Gate().Acquire(), STATUS_SUCCESS);
  m.Hardware().Pull(slot);
  EXPECT_FALSE(platform::wdm::SettleKernel(true, 300)) << "the remove did not wait";
  EXPECT_EQ(fd->State(), FunctionalDeviceBase::kRemoved);
  EXPECT_TRUE(fd->Gate().IsClosing());
  EXPECT_EQ(Models().live, 1) << "the device and its model went while a request was inside";
  EXPECT_EQ(fd->Gate().Acquire(), STATUS_DELETE_PENDING);
  fd->Gate().Release();
  m.Settle();
  EXPECT_EQ(Models().live, 0);
  ObDereferenceObject(device);
  std::string report;
  EXPECT_TRUE(m.UnloadClean(&report)) << report;
}

NTSTATUS SendPnpTo(PDEVICE_OBJECT device, UCHAR minor) {
  PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = minor;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoSetCompletionRoutine(
      irp, [](PDEVICE_OBJECT, PIRP, PVOID e) {
        KeSetEvent(static_cast<PKEVENT>(e), IO_NO_INCREMENT, FALSE);
        return static_cast<NTSTATUS>(STATUS_MORE_PROCESSING_REQUIRED);
      },
      &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(device, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  const NTSTATUS status = irp->IoStatus.Status;
  IoFreeIrp(irp);
  return status;
}

TEST_F(InterfacePnpTest, StopRequestsFollowTheStateAndQueryStopOfAStoppedDevicePassesDownUnchanged) {
  PnpMachine m;
  const uint32_t slot = m.Plug("firewire Tavrikmk3 product=21");
  FunctionalDevice* fd = m.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  EXPECT_EQ(SendPnpTo(fd->DeviceObject(), IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(fd->State(), FunctionalDeviceBase::kStopPending);
  EXPECT_EQ(SendPnpTo(fd->DeviceObject(), IRP_MN_CANCEL_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(fd->State(), FunctionalDeviceBase::kStarted);
  // Cancel stop of a device that is not stop pending passes down only.
  EXPECT_EQ(SendPnpTo(fd->DeviceObject(), IRP_MN_CANCEL_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(fd->State(), FunctionalDeviceBase::kStarted);

  EXPECT_EQ(SendPnpTo(fd->DeviceObject(), IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(SendPnpTo(fd->DeviceObject(), IRP_MN_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(fd->State(), FunctionalDeviceBase::kStopped);
  EXPECT_EQ(m.Control()->RegisteredDevices(), 0u) << "a stopped device leaves the control device's list";
  EXPECT_TRUE(m.EnabledInterfaces(kMain).empty());
  // Query stop of a device that is not started goes down and changes nothing.
  EXPECT_EQ(SendPnpTo(fd->DeviceObject(), IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(fd->State(), FunctionalDeviceBase::kStopped);
}

TEST_F(InterfacePnpTest, AddDeviceWhoseAttachmentFailsLeavesNoDeviceObject) {
  PnpMachine m;
  PDRIVER_OBJECT driver = m.Machine().Driver(kInterfaceDriverServiceName);
  ASSERT_NE(driver, nullptr);
  // A physical device object already being deleted: nothing attaches to it.
  PDRIVER_OBJECT other = m.Machine().Driver(platform::bus::Buses::kUsbService);
  ASSERT_NE(other, nullptr);
  PDEVICE_OBJECT doomed = nullptr;
  {
    platform::wdm::DriverScope scope(other);
    ASSERT_EQ(IoCreateDevice(other, 0, nullptr, FILE_DEVICE_UNKNOWN, FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &doomed),
              STATUS_SUCCESS);
    ObReferenceObject(doomed);
    IoDeleteDevice(doomed);
  }
  auto countDevices = [&] {
    int n = 0;
    for (PDEVICE_OBJECT d = driver->DeviceObject; d; d = d->NextDevice) ++n;
    return n;
  };
  const int before = countDevices();
  NTSTATUS status;
  {
    platform::wdm::DriverScope scope(driver);
    status = driver->DriverExtension->AddDevice(driver, doomed);
  }
  EXPECT_EQ(status, STATUS_NO_SUCH_DEVICE);
  EXPECT_EQ(countDevices(), before);
  EXPECT_EQ(m.Control()->RegisteredDevices(), 0u);
  {
    platform::wdm::DriverScope scope(other);
    ObDereferenceObject(doomed);
  }
}

TEST_F(InterfacePnpTest, RefusedStartThenPullLeavesNothingBehind) {
  PnpMachine m;
  ModelFactory::SetModelMaker(nullptr);
  const uint32_t slot = m.Plug("firewire Tavrikmk3 product=21");
  platform::wdm::Machine::DeviceInfo info;
  ASSERT_TRUE(m.Machine().Describe(m.Buses().ChildOf(slot), &info));
  EXPECT_TRUE(info.failed);
  // The refused device was removed again while its bus still reports the
  // unit: it left the control device and withdrew its interfaces.
  EXPECT_EQ(m.Control()->RegisteredDevices(), 0u);
  EXPECT_TRUE(m.EnabledInterfaces(kPerInterface).empty());
  EXPECT_TRUE(m.EnabledInterfaces(kMain).empty());
  m.Pull(slot);
  std::string report;
  EXPECT_TRUE(m.UnloadClean(&report)) << report;
}

}  // namespace
