// The IEEE 1394 bus with a video interface's node on it: its three units
// as three children, asynchronous-stream packets broadcast to the node,
// FIFO writes longer than their buffer dropped with the buffer kept, and a
// bus reset met in the middle of a request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "platform/bus/1394.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"

namespace {

std::atomic<int> gWrites{0};
std::atomic<ULONG> gLength{0};

void OnWrite(PNOTIFICATION_INFO info) {
  gLength = info->nLength;
  ++gWrites;
}

class Bus1394VideoFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    hardware::MachineDescription d;
    std::string error;
    ASSERT_TRUE(hardware::MachineDescription::Parse("firewire Video product=36 video=1\n", &d, &error)) << error;
    fSlots = fHardware.Apply(d);
    ASSERT_EQ(fSlots.size(), 3u);
    ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
    platform::wdm::SettleKernel();
    fUnits.clear();
    for (uint32_t slot : fSlots) {
      fUnits.push_back(std::static_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(slot)));
      ASSERT_NE(fBuses->ChildOf(slot), nullptr);
    }
  }
  void TearDown() override {
    fBuses->Settle1394();
    std::string left;
    EXPECT_TRUE(fBuses->Stop(&left)) << left;
    fBuses.reset();
    platform::Clock::SetManual(false);
  }
  NTSTATUS Send(PDEVICE_OBJECT pdo, IRB& irb) {
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK io{};
    PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_1394_CLASS, pdo, nullptr, 0, nullptr, 0, TRUE, &done, &io);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = &irb;
    if (IoCallDriver(pdo, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    return io.Status;
  }
  PDEVICE_OBJECT Pdo(int i) { return fBuses->ChildOf(fSlots[i]); }

  std::unique_ptr<platform::wdm::Machine> fMachine = std::make_unique<platform::wdm::Machine>();
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
  std::vector<std::shared_ptr<hardware::FwVideoUnit>> fUnits;
};

TEST_F(Bus1394VideoFixture, TheNodesUnitsAreThreeChildrenWithTheirOwnIds) {
  const char16_t* expected[3] = {u"1394\\5A524E&000022", u"1394\\5A524E&000023", u"1394\\5A524E&000024"};
  for (int i = 0; i < 3; ++i) {
    platform::wdm::Machine::DeviceInfo info;
    ASSERT_TRUE(fMachine->Describe(Pdo(i), &info));
    ASSERT_FALSE(info.hardwareIds.empty());
    EXPECT_EQ(info.hardwareIds[0], expected[i]);
    // The configuration information is the unit's own directory.
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
    ASSERT_EQ(Send(Pdo(i), irb), STATUS_SUCCESS);
    std::vector<ULONG> dir(irb.u.GetConfigurationInformation.UnitDirectoryBufferSize / 4);
    CONFIG_ROM rom{};
    IRB full{};
    full.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
    full.u.GetConfigurationInformation.ConfigRom = &rom;
    full.u.GetConfigurationInformation.UnitDirectory = dir.data();
    full.u.GetConfigurationInformation.UnitDirectoryBufferSize = static_cast<ULONG>(dir.size() * 4);
    ASSERT_EQ(Send(Pdo(i), full), STATUS_SUCCESS);
    ASSERT_GE(dir.size(), 3u);
    EXPECT_EQ(__builtin_bswap32(dir[2]), 0x13000000u | (34u + i));
  }
}

TEST_F(Bus1394VideoFixture, AStreamPacketReachesTheNodeListeningOnItsChannelAndTooLongOnesAreRefused) {
  auto& node = fUnits[2]->Node();
  node.SetRegister(hardware::FwVideoNode::kChannel, 7 | hardware::FwVideoNode::kUploadChannelFlag);
  fUnits[2]->Write(hardware::FwVideoNode::kStreamControl,
                   std::vector<uint8_t>{0, 0, 0, hardware::FwVideoNode::kUploadBegin}.data(), 4, nullptr);
  std::vector<uint8_t> data(ASYNC_STREAM_MAX_BYTES + 1);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  PMDL mdl = IoAllocateMdl(data.data(), static_cast<ULONG>(data.size()), FALSE, FALSE, nullptr);
  MmBuildMdlForNonPagedPool(mdl);
  struct Case {
    ULONG length, channel;
    NTSTATUS status;
  };
  for (const Case& c : {Case{ASYNC_STREAM_MAX_BYTES, 7, STATUS_SUCCESS}, Case{3, 8, STATUS_SUCCESS},
                        Case{ASYNC_STREAM_MAX_BYTES + 1, 7, STATUS_INVALID_PARAMETER},
                        Case{4, 64, STATUS_INVALID_PARAMETER}, Case{1, 7, STATUS_SUCCESS}}) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ASYNC_STREAM;
    irb.u.AsyncStream.nNumberOfBytesToStream = c.length;
    irb.u.AsyncStream.Mdl = mdl;
    irb.u.AsyncStream.nChannel = c.channel;
    irb.u.AsyncStream.nSpeed = SPEED_FLAGS_400;
    EXPECT_EQ(Send(Pdo(0), irb), c.status) << c.length << " on " << c.channel;
  }
  fUnits[2]->Write(hardware::FwVideoNode::kStreamControl,
                   std::vector<uint8_t>{0, 0, 0, hardware::FwVideoNode::kUploadEnd}.data(), 4, nullptr);
  ASSERT_EQ(node.Uploads().size(), 1u);
  std::vector<uint8_t> expected(data.begin(), data.begin() + ASYNC_STREAM_MAX_BYTES);
  expected.push_back(data[0]);
  EXPECT_EQ(node.Uploads()[0], expected) << "the packets on channel 7, from whichever unit's device they went";
  IoFreeMdl(mdl);
}

TEST_F(Bus1394VideoFixture, AWriteLongerThanTheFifoBufferIsDroppedAndTheBufferStaysInService) {
  SLIST_HEADER fifo;
  KSPIN_LOCK lock;
  ExInitializeSListHead(&fifo);
  KeInitializeSpinLock(&lock);
  uint8_t buffer[8] = {};
  ADDRESS_FIFO element;
  element.FifoMdl = IoAllocateMdl(buffer, 8, FALSE, FALSE, nullptr);
  MmBuildMdlForNonPagedPool(element.FifoMdl);
  ExInterlockedPushEntrySList(&fifo, &element.FifoList, &lock);
  ADDRESS_RANGE range{};
  IRB irb{};
  irb.FunctionNumber = REQUEST_ALLOCATE_ADDRESS_RANGE;
  auto& a = irb.u.AllocateAddressRange;
  a.nLength = 16;
  a.MaxSegmentSize = 16;
  a.fulAccessType = ACCESS_FLAGS_TYPE_WRITE;
  a.fulNotificationOptions = NOTIFY_FLAGS_AFTER_WRITE;
  a.Callback = OnWrite;
  a.Required1394Offset.Off_High = 0x0002;
  a.FifoSListHead = &fifo;
  a.FifoSpinLock = &lock;
  a.p1394AddressRange = &range;
  ASSERT_EQ(Send(Pdo(2), irb), STATUS_SUCCESS);
  auto& node = fUnits[2]->Node();
  node.SetRegister(hardware::FwVideoNode::kConfigNotifyHigh, 0xFFC00002);
  gWrites = 0;
  const uint8_t twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_FALSE(node.WriteToHost(hardware::FwVideoNode::Role::kConfig, twelve, 12));
  fBuses->Settle1394();
  EXPECT_EQ(gWrites.load(), 0);
  EXPECT_EQ(buffer[0], 0) << "nothing of it landed";
  EXPECT_FALSE(node.WriteToHost(hardware::FwVideoNode::Role::kRs422, twelve, 4)) << "the range is the other unit's";
  // The host writes the low half of the address: the unit reports its
  // status word there, into the buffer still in service.
  const uint8_t low[4] = {0, 0, 0, 0};
  ASSERT_EQ(fUnits[2]->Write(hardware::FwVideoNode::kConfigNotifyLow, low, 4, nullptr),
            hardware::FireWireUnit::Answer::kNow);
  fBuses->Settle1394();
  EXPECT_EQ(gWrites.load(), 1);
  EXPECT_EQ(gLength.load(), 4u);
  EXPECT_EQ(buffer[3], hardware::FwVideoNode::kStatusGenlocked | hardware::FwVideoNode::kStatusAudioLocked);
  IRB free{};
  free.FunctionNumber = REQUEST_FREE_ADDRESS_RANGE;
  HANDLE handle = a.hAddressRange;
  free.u.FreeAddressRange.nAddressesToFree = 1;
  free.u.FreeAddressRange.p1394AddressRange = &range;
  free.u.FreeAddressRange.pAddressRange = &handle;
  EXPECT_EQ(Send(Pdo(2), free), STATUS_SUCCESS);
  IoFreeMdl(element.FifoMdl);
}

TEST_F(Bus1394VideoFixture, ABusResetInTheMiddleOfARequestAnswersItAsOfTheOldGeneration) {
  const ULONG generation = fBuses->Generation1394();
  ULONG quadlet = 0;
  PMDL mdl = IoAllocateMdl(&quadlet, 4, FALSE, FALSE, nullptr);
  MmBuildMdlForNonPagedPool(mdl);
  fUnits[2]->Node().SetRegister(60, 0x0A0B0C0D);
  fUnits[2]->ResetBusDuringNext(1);
  auto read = [&] {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ASYNC_READ;
    irb.u.AsyncRead.DestinationAddress.IA_Destination_Offset.Off_Low = 60;
    irb.u.AsyncRead.nNumberOfBytesToRead = 4;
    irb.u.AsyncRead.nBlockSize = 4;
    irb.u.AsyncRead.Mdl = mdl;
    irb.u.AsyncRead.ulGeneration = fBuses->Generation1394();
    return Send(Pdo(2), irb);
  };
  EXPECT_EQ(read(), STATUS_INVALID_GENERATION);
  EXPECT_EQ(fBuses->Generation1394(), generation + 1);
  EXPECT_EQ(read(), STATUS_SUCCESS);
  EXPECT_EQ(__builtin_bswap32(quadlet), 0x0A0B0C0Du);
  IoFreeMdl(mdl);
}

}  // namespace
