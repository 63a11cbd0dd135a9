// The driver on a booted machine: its OS classes, the function devices of
// a video node's three units with their states, the shared interface that
// moves on, the child devices from the registry, and the control device
// that stays while a handle is open.
#include <gtest/gtest.h>

#include <algorithm>

#include "drivers/bus/BusDriver.h"
#include "drivers/video/fwvideo/FWVideoBusRequest.h"
#include "drivers/video/fwvideo/DriverApi.h"
#include "drivers/video/fwvideo/FWVideoDevice.h"
#include "drivers/video/fwvideo/FWVideoDeviceManager.h"
#include "drivers/video/fwvideo/FWVideoDriver.h"
#include "drivers/video/fwvideo/FWVideoProtocol.h"
#include "drivers/video/fwvideo/FireWireNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "drivers/video/fwvideo/ConfigFWNode.h"
#include "drivers/video/fwvideo/tests/FWVideoTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"

namespace {

using fwvideo_test::SetChildValue;
using fwvideo_test::UserClient;
using fwvideo_test::VideoMachine;

TEST(FWVideoDriverTest, OsClassFollowsTheSystemVersion) {
  struct Case {
    ULONG major, minor;
    USHORT servicePack;
    UCHAR productType;
    ULONG osClass;
  } cases[] = {
      {5, 0, 4, 1, 0}, {4, 0, 6, 1, 0}, {5, 1, 0, 1, 1}, {5, 1, 1, 1, 1}, {5, 1, 2, 1, 2}, {5, 1, 3, 1, 3},
      {5, 2, 0, 1, 2}, {6, 0, 0, 1, 4}, {6, 1, 0, 3, 4}, {6, 1, 0, 1, 5}, {6, 2, 0, 1, 5},
      {6, 3, 0, 3, 5}, {10, 0, 0, 1, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FWVideoOsClass(c.major, c.minor, c.servicePack, c.productType), c.osClass)
        << c.major << "." << c.minor << " sp" << c.servicePack << " type " << int(c.productType);
}

TEST(FWVideoDriverTest, AnOldSystemLeavesTheDriverInert) {
  platform::wdm::WindowsVersion old;
  old.major = 5;
  old.minor = 0;
  platform::wdm::SetWindowsVersion(old);
  {
    VideoMachine m;
    ASSERT_TRUE(m.Loaded());
    const auto slots = m.Plug();
    ASSERT_NE(FWVideoManager(), nullptr);
    EXPECT_EQ(FWVideoManager()->OsClass(), 0u);
    EXPECT_EQ(FWVideoManager()->ControlDevice(), nullptr);
    for (uint32_t slot : slots) EXPECT_EQ(m.FunctionDevice(slot), nullptr);
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(kFWVideoUserDeviceName), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  }
  platform::wdm::SetWindowsVersion(platform::wdm::WindowsVersion{});
}

TEST(FWVideoDriverTest, EveryUnitGetsAStartedDeviceAndANode) {
  VideoMachine m;
  const auto slots = m.Plug();
  ASSERT_EQ(slots.size(), 3u);
  FWVideoDeviceManager* manager = FWVideoManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->Records(), 3u);
  ASSERT_NE(manager->ControlDevice(), nullptr);
  EXPECT_EQ(*static_cast<ULONG*>(manager->ControlDevice()->DeviceExtension), kFWVideoControlMark);
  EXPECT_EQ(manager->ControlDevice()->DeviceType, static_cast<DEVICE_TYPE>(FILE_DEVICE_SOUND));
  const ULONG types[3] = {34, 35, 36};
  for (size_t i = 0; i < slots.size(); ++i) {
    FWVideoDevice* device = FWVideoDevice::Of(m.FunctionDevice(slots[i]));
    ASSERT_NE(device, nullptr) << i;
    EXPECT_EQ(device->State(), FWVideoDevice::kStarted);
    ASSERT_NE(device->Node(), nullptr);
    EXPECT_EQ(device->Node()->DeviceType(), types[i]) << i;
  }
  EXPECT_EQ(DriverApi::Existing()->NodeCount(), 3u);
  // The per-unit interface is registered, never enabled; the shared one
  // is enabled on the first unit only.
  EXPECT_TRUE(m.EnabledInterfaces(kFWVideoUnitInterface).empty());
  const auto main = m.EnabledInterfaces(kFWVideoMainInterface);
  ASSERT_EQ(main.size(), 1u);
  EXPECT_NE(main[0].find(u"#5A524E&000022#"), std::u16string::npos) << std::string(main[0].begin(), main[0].end());
}

// A CREATE sent to a unit's function device is refused; the control device
// takes it.
TEST(FWVideoDriverTest, OnlyTheControlDeviceOpens) {
  VideoMachine m;
  const auto slots = m.Plug();
  PDEVICE_OBJECT fdo = m.FunctionDevice(slots[0]);
  ASSERT_NE(fdo, nullptr);
  PIRP irp = IoAllocateIrp(fdo->StackSize, FALSE);
  ASSERT_NE(irp, nullptr);
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_CREATE;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  NTSTATUS completed = STATUS_PENDING;
  IoSetCompletionRoutine(
      irp,
      [](PDEVICE_OBJECT, PIRP done, PVOID context) -> NTSTATUS {
        *static_cast<NTSTATUS*>(context) = done->IoStatus.Status;
        return STATUS_MORE_PROCESSING_REQUIRED;
      },
      &completed, TRUE, TRUE, TRUE);
  EXPECT_EQ(IoCallDriver(fdo, irp), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(completed, STATUS_UNSUCCESSFUL);
  IoFreeIrp(irp);
  UserClient client;
  EXPECT_TRUE(client.IsOpen());
  EXPECT_EQ(FWVideoManager()->OpenCount(), 1u);
  client.Close();
  EXPECT_EQ(FWVideoManager()->OpenCount(), 0u);
}

TEST(FWVideoDriverTest, TheMainInterfaceMovesToTheNextUnitAndLeavesWithTheLast) {
  VideoMachine m;
  const auto first = m.Plug();
  const auto second = m.Plug("firewire Video2 product=36 video=1 unique=0x5A524E0000240002");
  FWVideoDeviceManager* manager = FWVideoManager();
  ASSERT_EQ(manager->Records(), 6u);
  FWVideoDevice* owner = manager->Owner();
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner, FWVideoDevice::Of(m.FunctionDevice(first[0])));
  m.Pull(first);
  EXPECT_EQ(manager->Records(), 3u);
  ASSERT_NE(manager->Owner(), nullptr);
  EXPECT_NE(manager->Owner(), owner);
  const auto main = m.EnabledInterfaces(kFWVideoMainInterface);
  ASSERT_EQ(main.size(), 1u);
  EXPECT_NE(main[0].find(u"5A524E0000240002"), std::u16string::npos);
  EXPECT_EQ(DriverApi::Existing()->NodeCount(), 3u);
}

// The registry's Children values name the child devices; a missing value
// leaves its child out.
TEST(FWVideoDriverTest, ChildrenComeFromTheRegistryAndGoWithTheLastUnit) {
  VideoMachine m;
  SetChildValue(0, u"Capture");
  SetChildValue(2, u"Deck");
  const auto slots = m.Plug();
  FWVideoDeviceManager* manager = FWVideoManager();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->HasBus());
  EXPECT_EQ(manager->PresentChildren(), 0b101u);
  EXPECT_NE(manager->ChildId(0), 0u);
  EXPECT_EQ(manager->ChildId(1), 0u);
  EXPECT_NE(manager->ChildId(2), 0u);
  SoftwareBusStatistics stats{};
  ASSERT_TRUE(ReadSoftwareBusStatistics(&stats));
  EXPECT_EQ(stats.records, 2u);
  EXPECT_EQ(stats.liveChildDevices, 2);
  auto ids = m.SoftwareBusChildren();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"ZARNFWVideo\\Capture", u"ZARNFWVideo\\Deck"}));
  m.Pull(slots);
  ASSERT_TRUE(ReadSoftwareBusStatistics(&stats));
  EXPECT_EQ(stats.liveChildDevices, 0);
  EXPECT_TRUE(m.SoftwareBusChildren().empty());
  EXPECT_EQ(manager->ControlDevice(), nullptr);
  EXPECT_FALSE(manager->HasBus());
}

// With a handle open the control device outlives the last unit; the bus
// connection stays and the next node finds it, without children while the
// registry names none.
TEST(FWVideoDriverTest, AnOpenHandleKeepsTheControlDeviceAfterTheLastUnit) {
  VideoMachine m;
  const auto slots = m.Plug();
  FWVideoDeviceManager* manager = FWVideoManager();
  ASSERT_NE(manager, nullptr);
  {
    UserClient client;
    ASSERT_TRUE(client.IsOpen());
    m.Pull(slots);
    ASSERT_EQ(FWVideoManager(), manager);
    EXPECT_NE(manager->ControlDevice(), nullptr);
    EXPECT_EQ(manager->Records(), 0u);
    EXPECT_TRUE(manager->HasBus());
    EXPECT_EQ(manager->PresentChildren(), 0u);
    ASSERT_TRUE(client.OpenSession(kFWVideoOpenUser));
    fwvideo_test::Status status{};
    const uint64_t record = reinterpret_cast<uint64_t>(&status);
    BOOL ok = FALSE;
    EXPECT_EQ(client.Send(3, kFWVideoApiGetNodeCount, reinterpret_cast<uint64_t>(&record), &ok), 0u);
    EXPECT_TRUE(ok);
  }
  const auto again = m.Plug();
  ASSERT_NE(FWVideoManager(), nullptr);
  EXPECT_EQ(FWVideoManager()->Records(), 3u);
  EXPECT_EQ(DriverApi::Existing()->NodeCount(), 3u);
  m.Pull(again);
  EXPECT_EQ(manager->ControlDevice(), nullptr);
  EXPECT_FALSE(manager->HasBus());
}

// A Plug and Play request of the minor function to the top of a stack,
// waited for.
NTSTATUS SendPnp(PDEVICE_OBJECT top, UCHAR minor) {
  PIRP irp = IoAllocateIrp(top->StackSize, FALSE);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_PNP;
  next->MinorFunction = minor;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoSetCompletionRoutine(
      irp,
      [](PDEVICE_OBJECT, PIRP, PVOID context) -> NTSTATUS {
        KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
        return STATUS_MORE_PROCESSING_REQUIRED;
      },
      &done, TRUE, TRUE, TRUE);
  IoCallDriver(top, irp);
  KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  const NTSTATUS status = irp->IoStatus.Status;
  IoFreeIrp(irp);
  return status;
}

// The states of a unit's device through queries, cancels, a stop and a
// start: a stopped unit leaves the manager's list (its node stays), and
// the start brings it back to the list.
TEST(FWVideoDriverTest, PnpStatesFollowQueriesCancelsStopAndStart) {
  VideoMachine m;
  const auto slots = m.Plug();
  FWVideoDeviceManager* manager = FWVideoManager();
  PDEVICE_OBJECT fdo = m.FunctionDevice(slots[2]);
  FWVideoDevice* device = FWVideoDevice::Of(fdo);
  ASSERT_NE(device, nullptr);
  struct Step {
    UCHAR minor;
    ULONG state;
    ULONG records;
  } steps[] = {
      {IRP_MN_QUERY_STOP_DEVICE, FWVideoDevice::kStopPending, 3},
      {IRP_MN_CANCEL_STOP_DEVICE, FWVideoDevice::kStarted, 3},
      {IRP_MN_QUERY_REMOVE_DEVICE, FWVideoDevice::kRemovePending, 3},
      {IRP_MN_CANCEL_REMOVE_DEVICE, FWVideoDevice::kStarted, 3},
      {IRP_MN_STOP_DEVICE, FWVideoDevice::kStarted, 3},  // not queried: stays
      {IRP_MN_QUERY_STOP_DEVICE, FWVideoDevice::kStopPending, 3},
      {IRP_MN_STOP_DEVICE, FWVideoDevice::kStopped, 2},
      {IRP_MN_START_DEVICE, FWVideoDevice::kStarted, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.minor));
    EXPECT_EQ(SendPnp(fdo, step.minor), STATUS_SUCCESS);
    m.Settle();
    EXPECT_EQ(device->State(), step.state);
    EXPECT_EQ(manager->Records(), step.records);
    EXPECT_EQ(DriverApi::Existing()->NodeCount(), 3u);
    EXPECT_NE(device->Node(), nullptr);
  }
}

// A unit disabled and enabled again leaves the lists and comes back; the
// others stay started through a system sleep and wake.
TEST(FWVideoDriverTest, DisablingAUnitAndSleepingKeepTheOthersStarted) {
  VideoMachine m;
  const auto slots = m.Plug();
  FWVideoDeviceManager* manager = FWVideoManager();
  ASSERT_EQ(manager->Records(), 3u);
  PDEVICE_OBJECT rs422 = m.Buses().ChildOf(slots[2]);
  ASSERT_EQ(m.Machine().DisableDevice(rs422), STATUS_SUCCESS);
  m.Settle();
  EXPECT_EQ(manager->Records(), 2u);
  EXPECT_EQ(DriverApi::Existing()->NodeCount(), 2u);
  EXPECT_EQ(m.FunctionDevice(slots[2]), nullptr);
  ASSERT_EQ(m.Machine().EnableDevice(rs422), STATUS_SUCCESS);
  m.Settle();
  EXPECT_EQ(manager->Records(), 3u);
  EXPECT_EQ(DriverApi::Existing()->NodeCount(), 3u);

  ASSERT_EQ(m.Machine().SetSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
  m.Settle();
  m.Buses().Reset1394();
  ASSERT_EQ(m.Machine().SetSystemPower(PowerSystemWorking), STATUS_SUCCESS);
  m.Settle();
  for (uint32_t slot : slots) {
    FWVideoDevice* device = FWVideoDevice::Of(m.FunctionDevice(slot));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->State(), FWVideoDevice::kStarted);
    ASSERT_NE(device->Node(), nullptr);
    // A reset during the sleep: the node holds the bus's generation now.
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
    ASSERT_EQ(CallBus(&irb, device->Lower()), STATUS_SUCCESS);
    EXPECT_EQ(device->Node()->Generation(), irb.u.GetGenerationCount.GenerationCount);
  }
}

// A configuration other than the stored default in the unit's FPGA when
// the system goes to sleep: the unit loses it with its power, so the
// default goes in again before the sleep; with the default loaded a sleep
// uploads nothing.
TEST(FWVideoDriverTest, ASleepWithAnotherConfigurationLoadedUploadsTheStoredDefaultAgain) {
  VideoMachine m;
  const auto slots = m.Plug();
  ConfigFWNode* config = nullptr;
  hardware::FwVideoNode* unit = nullptr;
  for (uint32_t slot : slots) {
    FWVideoDevice* device = FWVideoDevice::Of(m.FunctionDevice(slot));
    ASSERT_NE(device, nullptr);
    if (auto* node = dynamic_cast<ConfigFWNode*>(device->Node())) config = node;
    unit = &std::static_pointer_cast<hardware::FwVideoUnit>(m.Hardware().Find(slot))->Node();
  }
  ASSERT_NE(config, nullptr);
  const std::vector<uint8_t> stored = hardware::FwVideoNode::MakeFPGAImage(0xC3, 3000);
  const std::vector<uint8_t> other = hardware::FwVideoNode::MakeFPGAImage(0x68, 2500);
  FWVideoApiStatus status{};
  config->UploadConfig(&status, 1, stored.data(), static_cast<ULONG>(stored.size()));
  ASSERT_EQ(status.code, 0u);
  config->UploadConfig(&status, 0, other.data(), static_cast<ULONG>(other.size()));
  ASSERT_EQ(status.code, 0u);
  m.Settle();
  ASSERT_EQ(unit->Uploads().size(), 1u);
  EXPECT_EQ(unit->LoadedFPGAConfiguration(), 0x68u);
  auto sleepAndWake = [&] {
    ASSERT_EQ(m.Machine().SetSystemPower(PowerSystemSleeping3), STATUS_SUCCESS);
    m.Settle();
    ASSERT_EQ(m.Machine().SetSystemPower(PowerSystemWorking), STATUS_SUCCESS);
    m.Settle();
  };
  sleepAndWake();
  ASSERT_EQ(unit->Uploads().size(), 2u) << "the stored default, once";
  EXPECT_EQ(unit->Uploads().back(), stored);
  EXPECT_EQ(unit->LoadedFPGAConfiguration(), 0xC3u);
  sleepAndWake();
  EXPECT_EQ(unit->Uploads().size(), 2u) << "the default is in: nothing to upload";
}

TEST(FWVideoDriverTest, TheDriverUnloadsClean) {
  VideoMachine m(/*softwareBus=*/false);
  const auto slots = m.Plug();
  {
    UserClient client;
    ASSERT_TRUE(client.OpenSession(kFWVideoOpenUser));
  }
  m.Pull(slots);
  std::string report;
  EXPECT_TRUE(m.UnloadClean(&report)) << report;
}

}  // namespace
