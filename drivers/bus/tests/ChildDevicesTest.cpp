// End to end on a booted machine: the test client connects and adds the
// wave child and a USB MIDI child; the machine loads the function drivers
// of their hardware IDs on them; the children answer their IDs, the
// resource interface and requests passed to the bus's stack; busy children
// stay, revived ones come back in place or anew, disabled ones return.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "drivers/bus/BusDriver.h"
#include "drivers/bus/include/ChildBus.h"
#include "drivers/bus/testing/BusTestMachine.h"
#include "drivers/bus/testing/TestBusClient.h"
#include "drivers/bus/testing/TestFunctionDriver.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace {

using bustest::BusTestMachine;
using bustest::FunctionInstance;
using platform::wdm::Machine;

constexpr ULONG kWaveId = 255;  // the client's first child
constexpr ULONG kMidiId = 254;

// A Plug and Play request to the top of the bus's own stack, waited for.
NTSTATUS SendToBus(PDEVICE_OBJECT busPdo, UCHAR minor) {
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(busPdo);
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK iosb{};
  PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, top, nullptr, 0, nullptr, &done, &iosb);
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  IoGetNextIrpStackLocation(irp)->MinorFunction = minor;
  if (IoCallDriver(top, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(top);
  return iosb.Status;
}

bool Saw(const FunctionInstance& f, UCHAR minor) {
  return std::find(f.minors.begin(), f.minors.end(), minor) != f.minors.end();
}

class ChildDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    fTest = std::make_unique<BusTestMachine>();
    fStartReferences = bustest::ParentObject().References();
    ASSERT_EQ(fTest->LoadClient(), STATUS_SUCCESS);
    ASSERT_EQ(bustest::ClientState().ids, (std::vector<ULONG>{kWaveId, kMidiId}));
    // The devices come 2000 ms after the last change.
    EXPECT_TRUE(fTest->Children().empty());
    fTest->AdvanceMs(2000);
    ASSERT_EQ(fTest->Children().size(), 2u);
  }

  PDEVICE_OBJECT ChildWithId(ULONG id) {
    for (PDEVICE_OBJECT child : fTest->Children())
      if (static_cast<ChildDeviceExtension*>(child->DeviceExtension)->id == id) return child;
    return nullptr;
  }

  std::unique_ptr<BusTestMachine> fTest;
  LONG fStartReferences = 0;
};

TEST_F(ChildDevices, FunctionDriversLoadOnTheChildrenWithBusIdAndParentObject) {
  FunctionInstance wave;
  FunctionInstance midi;
  ASSERT_TRUE(bustest::FindFunction(kWaveId, &wave));
  ASSERT_TRUE(bustest::FindFunction(kMidiId, &midi));
  EXPECT_EQ(wave.service, u"ZFWAWave64");
  EXPECT_EQ(midi.service, u"ZarnMidi64");
  for (const FunctionInstance* f : {&wave, &midi}) {
    EXPECT_EQ(f->bus, bustest::ClientState().bus);
    EXPECT_EQ(f->parent, &bustest::ParentObject());
    // The start, then the machine's question to the started stack.
    EXPECT_EQ(f->minors, (std::vector<UCHAR>{IRP_MN_START_DEVICE, IRP_MN_QUERY_CAPABILITIES}));
    auto* extension = static_cast<ChildDeviceExtension*>(f->pdo->DeviceExtension);
    EXPECT_EQ(extension->flags & (kChildFlagChildDevice | kChildFlagNotYetReported), kChildFlagChildDevice);
    EXPECT_EQ(extension->self, f->pdo);
    EXPECT_EQ(extension->busDevice, platform::wdm::LookupDevice(kChildBusDeviceName));
    EXPECT_EQ(f->pdo->Flags & (DO_BUS_ENUMERATED_DEVICE | DO_DEVICE_INITIALIZING), DO_BUS_ENUMERATED_DEVICE);
  }
  // The client's reference and, per child, the bus's and the function
  // driver's.
  EXPECT_EQ(bustest::ParentObject().References(), fStartReferences + 4);

  Machine::DeviceInfo info;
  ASSERT_TRUE(fTest->Machine().Describe(midi.pdo, &info));
  EXPECT_EQ(info.deviceId, u"ZarnUSB64\\ZarnMidi64");
  EXPECT_EQ(info.hardwareIds, std::vector<std::u16string>{u"ZarnUSB64\\ZarnMidi64"});
  EXPECT_EQ(info.instanceId, u"0300");
  EXPECT_EQ(info.instancePath, u"ZarnUSB64\\ZarnMidi64\\0300");
  EXPECT_TRUE(info.compatibleIds.empty());
  EXPECT_TRUE(info.started);
  ASSERT_TRUE(fTest->Machine().Describe(wave.pdo, &info));
  EXPECT_EQ(info.instancePath, u"ZarnFWAudio64\\zfwawave64\\0000");
  platform::RegistryValue value;
  ASSERT_EQ(platform::RegistryQueryValue(Machine::ServiceKeyPath(u"ZarnMidi64") + u"\\Enum", u"0", &value),
            ERROR_SUCCESS);
  EXPECT_EQ(platform::RegistryDataToString(value.data), u"ZarnUSB64\\ZarnMidi64\\0300");

  // Asked directly: the compatible IDs are refused and nothing returned;
  // capabilities come back through the bus's stack with SurpriseRemovalOK.
  ULONG_PTR answer = 0;
  EXPECT_EQ(bustest::SendToChild(kMidiId, IRP_MN_QUERY_ID, STATUS_NOT_SUPPORTED, &answer,
                                 reinterpret_cast<PVOID>(static_cast<uintptr_t>(BusQueryCompatibleIDs))),
            STATUS_NOT_SUPPORTED);
  EXPECT_EQ(answer, 0u);
  DEVICE_CAPABILITIES caps{};
  caps.Size = sizeof(caps);
  caps.Version = 1;
  EXPECT_EQ(bustest::SendToChild(kMidiId, IRP_MN_QUERY_CAPABILITIES, STATUS_NOT_SUPPORTED, nullptr, &caps),
            STATUS_SUCCESS);
  EXPECT_TRUE(caps.SurpriseRemovalOK);
  EXPECT_TRUE(caps.UniqueID);  // from the bus device's own answer
  caps.Version = 0;
  EXPECT_EQ(bustest::SendToChild(kMidiId, IRP_MN_QUERY_CAPABILITIES, STATUS_NOT_SUPPORTED, nullptr, &caps),
            STATUS_UNSUCCESSFUL);
}

TEST_F(ChildDevices, InstanceIdIsTheInstanceInFourHexDigits) {
  ULONG id = bustest::AddChild("ZarnUSB64\\ZarnMidi64", 10);
  ASSERT_NE(id, 0u);
  fTest->AdvanceMs(2000);
  PDEVICE_OBJECT child = ChildWithId(id);
  ASSERT_NE(child, nullptr);
  Machine::DeviceInfo info;
  ASSERT_TRUE(fTest->Machine().Describe(child, &info));
  EXPECT_EQ(info.instanceId, u"000a");
  EXPECT_EQ(info.instancePath, u"ZarnUSB64\\ZarnMidi64\\000a");
}

TEST_F(ChildDevices, BusyChildStaysUntilIdleThenGoesAtOnce) {
  FunctionInstance midi;
  ASSERT_TRUE(bustest::FindFunction(kMidiId, &midi));
  PDEVICE_OBJECT pdo = midi.pdo;
  bustest::SetFunctionBusy(kMidiId, true);
  bustest::RemoveChild(kMidiId);
  fTest->Settle();
  ASSERT_TRUE(bustest::FindFunction(kMidiId, &midi));
  EXPECT_EQ(midi.detaches, 1);
  EXPECT_EQ(midi.parent, nullptr);
  EXPECT_FALSE(Saw(midi, IRP_MN_REMOVE_DEVICE));
  EXPECT_NE(ChildWithId(kMidiId), nullptr);  // still reported
  fTest->AdvanceMs(2000);
  EXPECT_NE(ChildWithId(kMidiId), nullptr);

  bustest::SetFunctionBusy(kMidiId, false);
  fTest->Settle();
  EXPECT_EQ(ChildWithId(kMidiId), nullptr);
  EXPECT_FALSE(bustest::FindFunction(kMidiId, &midi));
  auto all = bustest::FunctionInstances();
  auto gone = std::find_if(all.begin(), all.end(), [&](const FunctionInstance& f) { return f.pdo == pdo; });
  ASSERT_NE(gone, all.end());
  EXPECT_EQ(gone->minors,
            (std::vector<UCHAR>{IRP_MN_START_DEVICE, IRP_MN_QUERY_CAPABILITIES, IRP_MN_SURPRISE_REMOVAL,
                                 IRP_MN_REMOVE_DEVICE}));
  // Only the wave child's two references and the client's are left.
  EXPECT_EQ(bustest::ParentObject().References(), fStartReferences + 2);
  SoftwareBusStatistics s{};
  ASSERT_TRUE(ReadSoftwareBusStatistics(&s));
  EXPECT_EQ(s.records, 1u);
  EXPECT_EQ(s.liveChildDevices, 1);
}

TEST_F(ChildDevices, ReaddedWhileBusyIsReattachedInPlace) {
  FunctionInstance midi;
  ASSERT_TRUE(bustest::FindFunction(kMidiId, &midi));
  PDEVICE_OBJECT pdo = midi.pdo;
  bustest::SetFunctionBusy(kMidiId, true);
  bustest::RemoveChild(kMidiId);
  EXPECT_EQ(bustest::AddChild("ZarnUSB64\\ZarnMidi64", 0x300), kMidiId);
  fTest->AdvanceMs(2000);
  ASSERT_TRUE(bustest::FindFunction(kMidiId, &midi));
  EXPECT_EQ(midi.detaches, 1);
  EXPECT_EQ(midi.reattaches, 1);
  EXPECT_EQ(midi.pdo, pdo);
  EXPECT_EQ(midi.parent, &bustest::ParentObject());
  EXPECT_EQ(ChildWithId(kMidiId), pdo);
  EXPECT_EQ(midi.minors, (std::vector<UCHAR>{IRP_MN_START_DEVICE, IRP_MN_QUERY_CAPABILITIES}));
  // Present again: idle does not remove it.
  bustest::SetFunctionBusy(kMidiId, false);
  fTest->AdvanceMs(2000);
  EXPECT_EQ(ChildWithId(kMidiId), pdo);
  EXPECT_EQ(bustest::ParentObject().References(), fStartReferences + 4);
}

TEST_F(ChildDevices, ReaddedWhileIdleKeepsItsIdentifierAndGetsANewDevice) {
  FunctionInstance midi;
  ASSERT_TRUE(bustest::FindFunction(kMidiId, &midi));
  bustest::RemoveChild(kMidiId);
  EXPECT_EQ(bustest::AddChild("ZarnUSB64\\ZarnMidi64", 0x300), kMidiId);
  fTest->Settle();
  // The old device went with its remove request...
  auto all = bustest::FunctionInstances();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[1].removed);
  EXPECT_EQ(all[1].id, kMidiId);
  EXPECT_EQ(all[1].minors,
            (std::vector<UCHAR>{IRP_MN_START_DEVICE, IRP_MN_QUERY_CAPABILITIES, IRP_MN_SURPRISE_REMOVAL,
                                 IRP_MN_REMOVE_DEVICE}));
  EXPECT_EQ(ChildWithId(kMidiId), nullptr);
  // ...and a new one comes with the next pass, with the same identifier.
  fTest->AdvanceMs(2000);
  all = bustest::FunctionInstances();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_FALSE(all[2].removed);
  EXPECT_EQ(all[2].id, kMidiId);
  EXPECT_EQ(all[2].minors, (std::vector<UCHAR>{IRP_MN_START_DEVICE, IRP_MN_QUERY_CAPABILITIES}));
  EXPECT_EQ(all[2].parent, &bustest::ParentObject());
  EXPECT_EQ(ChildWithId(kMidiId), all[2].pdo);
  EXPECT_EQ(fTest->Children().size(), 2u);
  EXPECT_EQ(bustest::ParentObject().References(), fStartReferences + 4);
}

TEST_F(ChildDevices, DisabledChildKeepsItsRecordAndComesBackAtTheNextQuery) {
  FunctionInstance midi;
  ASSERT_TRUE(bustest::FindFunction(kMidiId, &midi));
  PDEVICE_OBJECT pdo = midi.pdo;
  ASSERT_EQ(fTest->Machine().DisableDevice(pdo), STATUS_SUCCESS);
  EXPECT_FALSE(bustest::FindFunction(kMidiId, &midi));
  SoftwareBusStatistics s{};
  ASSERT_TRUE(ReadSoftwareBusStatistics(&s));
  EXPECT_EQ(s.records, 2u);
  EXPECT_EQ(s.liveChildDevices, 2);
  // The next relations query reports it again and it is built anew.
  IoInvalidateDeviceRelations(fTest->BusPdo(), BusRelations);
  fTest->Settle();
  ASSERT_TRUE(bustest::FindFunction(kMidiId, &midi));
  EXPECT_EQ(midi.pdo, pdo);
  EXPECT_EQ(midi.parent, &bustest::ParentObject());

  // Enabled again, it is a live child: its removal reaches the new
  // function driver (surprise removal, then remove) before the device goes.
  bustest::RemoveChild(kMidiId);
  fTest->Settle();
  auto all = bustest::FunctionInstances();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all.back().minors,
            (std::vector<UCHAR>{IRP_MN_START_DEVICE, IRP_MN_QUERY_CAPABILITIES, IRP_MN_SURPRISE_REMOVAL,
                                 IRP_MN_REMOVE_DEVICE}));
  // The child device was not deleted under its function driver.
  for (uint32_t flags : all.back().childFlags) EXPECT_EQ(flags & kChildFlagDeleted, 0u);
  EXPECT_EQ(ChildWithId(kMidiId), nullptr);
}

TEST_F(ChildDevices, ResourceInterfaceGivesTwoListsAndBlocksBusRemovalWhileHeld) {
  ChildResourceInterface record{};
  EXPECT_EQ(bustest::QueryResourceInterface(kMidiId, 32, 1, &record), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(record.Context, nullptr);
  EXPECT_EQ(bustest::QueryResourceInterface(kMidiId, 40, 0, &record), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(record.Context, nullptr);
  // No reference was taken.
  EXPECT_EQ(SendToBus(fTest->BusPdo(), IRP_MN_QUERY_REMOVE_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(SendToBus(fTest->BusPdo(), IRP_MN_CANCEL_REMOVE_DEVICE), STATUS_SUCCESS);

  ASSERT_EQ(bustest::QueryResourceInterface(kMidiId, 40, 3, &record), STATUS_SUCCESS);
  EXPECT_EQ(record.Size, 40);
  EXPECT_EQ(record.Version, 1);
  EXPECT_EQ(record.Context, bustest::ClientState().bus);
  FunctionInstance midi;
  ASSERT_TRUE(bustest::FindFunction(kMidiId, &midi));
  PCM_RESOURCE_LIST raw = nullptr;
  PCM_RESOURCE_LIST translated = nullptr;
  ASSERT_EQ(record.GetChildResources(record.Context, midi.pdo, &raw, &translated), STATUS_SUCCESS);
  for (PCM_RESOURCE_LIST list : {raw, translated}) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count, 1u);
    EXPECT_EQ(list->List[0].InterfaceType, Internal);
    EXPECT_EQ(list->List[0].BusNumber, 0u);
    EXPECT_EQ(list->List[0].PartialResourceList.Version, 1);
    EXPECT_EQ(list->List[0].PartialResourceList.Revision, 1);
    EXPECT_EQ(list->List[0].PartialResourceList.Count, 1u);
    CM_PARTIAL_RESOURCE_DESCRIPTOR zero{};
    EXPECT_EQ(std::memcmp(&list->List[0].PartialResourceList.PartialDescriptors[0], &zero, sizeof(zero)), 0);
    ExFreePool(list);
  }
  EXPECT_EQ(record.GetChildResources(nullptr, midi.pdo, &raw, &translated), STATUS_DEVICE_CONFIGURATION_ERROR);
  EXPECT_EQ(record.GetChildResources(record.Context, fTest->BusPdo(), &raw, &translated),
            STATUS_DEVICE_CONFIGURATION_ERROR);

  // Held: the bus refuses query remove and query stop.
  EXPECT_EQ(SendToBus(fTest->BusPdo(), IRP_MN_QUERY_REMOVE_DEVICE), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(SendToBus(fTest->BusPdo(), IRP_MN_QUERY_STOP_DEVICE), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(fTest->Machine().RemoveDevice(fTest->BusPdo()), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(fTest->Machine().Devices().size(), 1u);
  record.InterfaceDereference(record.Context);
  EXPECT_EQ(SendToBus(fTest->BusPdo(), IRP_MN_QUERY_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(SendToBus(fTest->BusPdo(), IRP_MN_CANCEL_STOP_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(SendToBus(fTest->BusPdo(), IRP_MN_QUERY_REMOVE_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(SendToBus(fTest->BusPdo(), IRP_MN_CANCEL_REMOVE_DEVICE), STATUS_SUCCESS);
  // The children still work after the cancelled queries.
  EXPECT_TRUE(bustest::FindFunction(kMidiId, &midi));
}

TEST_F(ChildDevices, RequestsPassedToTheBusStackFailOrKeepTheirStatusWhenUnhandled) {
  struct Case {
    UCHAR minor;
    NTSTATUS initial;
    NTSTATUS expected;
  } cases[] = {
      {IRP_MN_EJECT, STATUS_NOT_SUPPORTED, STATUS_UNSUCCESSFUL},
      {IRP_MN_READ_CONFIG, STATUS_NOT_SUPPORTED, STATUS_UNSUCCESSFUL},
      {0x19, STATUS_NOT_SUPPORTED, STATUS_NOT_SUPPORTED},  // from 0x19 up: completed unchanged
      {IRP_MN_DEVICE_USAGE_NOTIFICATION, STATUS_NOT_SUPPORTED, STATUS_NOT_SUPPORTED},
      {IRP_MN_DEVICE_USAGE_NOTIFICATION, STATUS_NO_SUCH_DEVICE, STATUS_NO_SUCH_DEVICE},
      {IRP_MN_QUERY_DEVICE_TEXT, STATUS_NO_SUCH_DEVICE, STATUS_NO_SUCH_DEVICE},
      {IRP_MN_QUERY_RESOURCES, STATUS_NOT_SUPPORTED, STATUS_SUCCESS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bustest::SendToChild(kWaveId, c.minor, c.initial), c.expected) << static_cast<int>(c.minor);
}

}  // namespace
