// The IEEE 1394 bus's requests sent straight to a FireWire child: channels
// and bandwidth, asynchronous requests and the generation, host address
// ranges and their notifications, bus-reset notification and the cycle
// time on the machine clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/firewire/FireWireUnit.h"
#include "platform/bus/1394.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"

namespace {

class Bus1394Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    fSlot = fHardware.Apply(hardware::MachineDescription::Default()).at(0);
    fUnit = std::static_pointer_cast<hardware::FireWireUnit>(fHardware.Find(fSlot));
    ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
    platform::wdm::SettleKernel();
    fPdo = fBuses->ChildOf(fSlot);
    ASSERT_NE(fPdo, nullptr);
  }
  void TearDown() override {
    fBuses->Settle1394();
    std::string left;
    EXPECT_TRUE(fBuses->Stop(&left)) << left;
    fBuses.reset();
    platform::Clock::SetManual(false);
  }
  NTSTATUS Send(IRB& irb) {
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK io{};
    PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_1394_CLASS, fPdo, nullptr, 0, nullptr, 0, TRUE, &done, &io);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = &irb;
    if (IoCallDriver(fPdo, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    return io.Status;
  }
  NTSTATUS Channel(ULONG wanted, ULONG* got) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_CHANNEL;
    irb.u.IsochAllocateChannel.nRequestedChannel = wanted;
    const NTSTATUS status = Send(irb);
    *got = irb.u.IsochAllocateChannel.Channel;
    return status;
  }
  NTSTATUS Bandwidth(ULONG bytes, HANDLE* handle) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_BANDWIDTH;
    irb.u.IsochAllocateBandwidth.nMaxBytesPerFrameRequested = bytes;
    irb.u.IsochAllocateBandwidth.fulSpeed = SPEED_FLAGS_400;
    const NTSTATUS status = Send(irb);
    *handle = irb.u.IsochAllocateBandwidth.hBandwidth;
    return status;
  }

  std::unique_ptr<platform::wdm::Machine> fMachine = std::make_unique<platform::wdm::Machine>();
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  uint32_t fSlot = 0;
  std::shared_ptr<hardware::FireWireUnit> fUnit;
  PDEVICE_OBJECT fPdo = nullptr;
};

TEST_F(Bus1394Fixture, ChannelsComeLowestFirstAndBandwidthIsABudget) {
  ULONG c = 99;
  EXPECT_EQ(Channel(ISOCH_ANY_CHANNEL, &c), STATUS_SUCCESS);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(Channel(ISOCH_ANY_CHANNEL, &c), STATUS_SUCCESS);
  EXPECT_EQ(c, 1u);
  EXPECT_NE(Channel(1, &c), STATUS_SUCCESS) << "taken";
  EXPECT_EQ(Channel(5, &c), STATUS_SUCCESS);
  EXPECT_EQ(fBuses->ChannelsInUse1394(), 0x23u);
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_FREE_CHANNEL;
  irb.u.IsochFreeChannel.nChannel = 0;
  EXPECT_EQ(Send(irb), STATUS_SUCCESS);
  EXPECT_NE(Send(irb), STATUS_SUCCESS) << "freed twice";
  EXPECT_EQ(Channel(ISOCH_ANY_CHANNEL, &c), STATUS_SUCCESS);
  EXPECT_EQ(c, 0u);

  fBuses->SetBandwidthBudget1394(1000);
  HANDLE a = nullptr, b = nullptr;
  EXPECT_EQ(Bandwidth(600, &a), STATUS_SUCCESS);
  EXPECT_EQ(Bandwidth(500, &b), STATUS_INSUFFICIENT_RESOURCES);
  irb = IRB{};
  irb.FunctionNumber = REQUEST_ISOCH_FREE_BANDWIDTH;
  irb.u.IsochFreeBandwidth.hBandwidth = a;
  EXPECT_EQ(Send(irb), STATUS_SUCCESS);
  EXPECT_EQ(Bandwidth(500, &b), STATUS_SUCCESS);
  EXPECT_EQ(fBuses->BandwidthAvailable1394(), 500u);
}

TEST_F(Bus1394Fixture, AsynchronousRequestsOfAnOlderGenerationFail) {
  uint32_t quadlet = 0x11223344;
  PMDL mdl = IoAllocateMdl(&quadlet, 4, FALSE, FALSE, nullptr);
  MmBuildMdlForNonPagedPool(mdl);
  IRB irb{};
  irb.FunctionNumber = REQUEST_ASYNC_WRITE;
  irb.u.AsyncWrite.DestinationAddress.IA_Destination_Offset.Off_High = 0xFFFF;
  irb.u.AsyncWrite.DestinationAddress.IA_Destination_Offset.Off_Low = 0xF0000C04;
  irb.u.AsyncWrite.nNumberOfBytesToWrite = 4;
  irb.u.AsyncWrite.nBlockSize = 4;
  irb.u.AsyncWrite.Mdl = mdl;
  irb.u.AsyncWrite.ulGeneration = 0;
  EXPECT_EQ(Send(irb), STATUS_SUCCESS);
  EXPECT_EQ(fUnit->Register(0x0C04), 0x44332211u) << "the bytes as they lay in memory, read as bus order";
  fBuses->Reset1394();
  EXPECT_EQ(Send(irb), STATUS_INVALID_GENERATION);
  IRB count{};
  count.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
  EXPECT_EQ(Send(count), STATUS_SUCCESS);
  EXPECT_EQ(count.u.GetGenerationCount.GenerationCount, 1u);
  irb.u.AsyncWrite.ulGeneration = 1;
  EXPECT_EQ(Send(irb), STATUS_SUCCESS);
  fUnit->IgnoreNext(1);
  EXPECT_EQ(Send(irb), STATUS_IO_TIMEOUT) << "a unit that does not answer";
  IoFreeMdl(mdl);
}

std::atomic<int> gNotified{0};
std::atomic<int> gNotifyIrql{-1};
std::atomic<int> gResets{0};

void OnWrite(PNOTIFICATION_INFO info) {
  gNotifyIrql = KeGetCurrentIrql();
  ++gNotified;
  (void)info;
}

void OnReset(PVOID) {
  gNotifyIrql = KeGetCurrentIrql();
  ++gResets;
}

TEST_F(Bus1394Fixture, UnitWritesLandInTheFifoAndNotifyAtDispatchLevelAWriteWithoutABufferIsLost) {
  SLIST_HEADER fifo;
  KSPIN_LOCK lock;
  ExInitializeSListHead(&fifo);
  KeInitializeSpinLock(&lock);
  uint32_t buffers[2] = {};
  ADDRESS_FIFO elements[2];
  for (int i = 0; i < 2; ++i) {
    elements[i].FifoMdl = IoAllocateMdl(&buffers[i], 4, FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(elements[i].FifoMdl);
    ExInterlockedPushEntrySList(&fifo, &elements[i].FifoList, &lock);
  }
  ADDRESS_RANGE range{};
  IRB irb{};
  irb.FunctionNumber = REQUEST_ALLOCATE_ADDRESS_RANGE;
  auto& a = irb.u.AllocateAddressRange;
  a.nLength = 4;
  a.MaxSegmentSize = 4;
  a.fulAccessType = ACCESS_FLAGS_TYPE_WRITE;
  a.fulNotificationOptions = NOTIFY_FLAGS_AFTER_WRITE;
  a.Callback = OnWrite;
  a.Required1394Offset.Off_High = 0x0001;
  a.FifoSListHead = &fifo;
  a.FifoSpinLock = &lock;
  a.p1394AddressRange = &range;
  ASSERT_EQ(Send(irb), STATUS_SUCCESS);
  EXPECT_EQ(range.AR_Off_High, 0x0001);
  EXPECT_EQ(Send(irb), STATUS_INSUFFICIENT_RESOURCES) << "the offset is taken";
  HANDLE handle = a.hAddressRange;

  fUnit->SetRegister(hardware::FireWireUnit::kStatusAddressHigh, 0xFFC00001);
  fUnit->SetRegister(hardware::FireWireUnit::kStatusAddressLow, 0);
  gNotified = 0;
  EXPECT_TRUE(fUnit->SendStatusQuadlet(0xA0000001));
  EXPECT_TRUE(fUnit->SendStatusQuadlet(0xA0000002));
  EXPECT_FALSE(fUnit->SendStatusQuadlet(0xA0000003)) << "no buffer left";
  fBuses->Settle1394();
  EXPECT_EQ(gNotified.load(), 2);
  EXPECT_EQ(gNotifyIrql.load(), DISPATCH_LEVEL);
  EXPECT_EQ(buffers[0] | buffers[1], __builtin_bswap32(0xA0000001) | __builtin_bswap32(0xA0000002));
  fUnit->SetRegister(hardware::FireWireUnit::kStatusAddressHigh, 0xFFC10001);
  ExInterlockedPushEntrySList(&fifo, &elements[0].FifoList, &lock);
  EXPECT_FALSE(fUnit->SendStatusQuadlet(1)) << "another node's address";

  IRB free{};
  free.FunctionNumber = REQUEST_FREE_ADDRESS_RANGE;
  free.u.FreeAddressRange.nAddressesToFree = 1;
  free.u.FreeAddressRange.p1394AddressRange = &range;
  free.u.FreeAddressRange.pAddressRange = &handle;
  EXPECT_EQ(Send(free), STATUS_SUCCESS);
  EXPECT_EQ(fBuses->AddressRanges1394(), 0u);
  for (auto& e : elements) IoFreeMdl(e.FifoMdl);
}

TEST_F(Bus1394Fixture, ResetRoutinesRunAtDispatchLevelUntilDeregistered) {
  IRB irb{};
  irb.FunctionNumber = REQUEST_BUS_RESET_NOTIFICATION;
  irb.u.BusResetNotification.fulFlags = REGISTER_NOTIFICATION_ROUTINE;
  irb.u.BusResetNotification.ResetRoutine = OnReset;
  ASSERT_EQ(Send(irb), STATUS_SUCCESS);
  gResets = 0;
  fBuses->Reset1394();
  fBuses->Settle1394();
  EXPECT_EQ(gResets.load(), 1);
  EXPECT_EQ(gNotifyIrql.load(), DISPATCH_LEVEL);
  EXPECT_EQ(fUnit->BusResets(), 1u);
  irb.u.BusResetNotification.fulFlags = DEREGISTER_NOTIFICATION_ROUTINE;
  ASSERT_EQ(Send(irb), STATUS_SUCCESS);
  fBuses->Reset1394();
  fBuses->Settle1394();
  EXPECT_EQ(gResets.load(), 1);
  EXPECT_EQ(fBuses->Generation1394(), 2u);
}

TEST_F(Bus1394Fixture, TheCycleTimeFollowsTheMachineClock) {
  platform::Clock::Advance(platform::kTicksPerSecond / 8000 * 12345 + 625);  // half a cycle more
  const int64_t now = platform::Clock::Now();
  const int64_t cycles = now / 1250;
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_QUERY_CYCLE_TIME;
  ASSERT_EQ(Send(irb), STATUS_SUCCESS);
  const CYCLE_TIME t = irb.u.IsochQueryCycleTime.CycleTime;
  EXPECT_EQ(t.CL_SecondCount, static_cast<ULONG>((cycles / 8000) & 0x7F));
  EXPECT_EQ(t.CL_CycleCount, static_cast<ULONG>(cycles % 8000));
  EXPECT_EQ(t.CL_CycleOffset, static_cast<ULONG>((now % 1250) * 3072 / 1250));
}

}  // namespace
