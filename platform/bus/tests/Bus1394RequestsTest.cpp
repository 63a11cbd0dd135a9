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

// The unit's streams on the wire: what it talks reaches the host's
// listening descriptors behind the controller's word and the isochronous
// header, and what the host talks reaches the unit's capture.
TEST_F(Bus1394Fixture, IsochronousPacketsTravelBetweenTheHostsDescriptorsAndTheStreamingUnit) {
  constexpr ULONG kListen = 3, kTalk = 4, kCycles = 800;
  HANDLE resources[2] = {};
  for (int i = 0; i < 2; ++i) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_RESOURCES;
    irb.u.IsochAllocateResources.fulSpeed = SPEED_FLAGS_400;
    irb.u.IsochAllocateResources.fulFlags = i == 0 ? RESOURCE_USED_IN_LISTENING : RESOURCE_USED_IN_TALKING;
    irb.u.IsochAllocateResources.nChannel = i == 0 ? kListen : kTalk;
    irb.u.IsochAllocateResources.nMaxBytesPerFrame = 1024;
    irb.u.IsochAllocateResources.nNumberOfBuffers = kCycles;
    irb.u.IsochAllocateResources.nMaxBufferSize = 1024;
    ASSERT_EQ(Send(irb), STATUS_SUCCESS);
    resources[i] = irb.u.IsochAllocateResources.hResource;
  }
  // 48 kHz; the unit talks on the host's receive channel and listens on its transmit channel.
  fUnit->SetRegister(hardware::FireWireUnit::kConfigWord, 1u << 8);
  fUnit->SetSignalSources({"counter"});
  const uint32_t control = 0xC0C00000u | (kTalk << 24) | (kListen << 16);
  const uint8_t be[4] = {static_cast<uint8_t>(control >> 24), static_cast<uint8_t>(control >> 16),
                         static_cast<uint8_t>(control >> 8), static_cast<uint8_t>(control)};
  fUnit->Write(0xFFFFF0000B00ull, be, 4, nullptr);
  ASSERT_TRUE(fUnit->IsStreaming());

  const uint32_t q = hardware::UnitStreams::QuadletsPerFrame(10);
  std::vector<std::vector<uint8_t>> in(kCycles, std::vector<uint8_t>(1024, 0));
  std::vector<std::vector<uint8_t>> out(kCycles);
  std::vector<ISOCH_DESCRIPTOR> listen(kCycles), talk(kCycles);
  // Six frames a cycle (one cycle of 48 kHz), stamped ten cycles ahead.
  IRB query{};
  query.FunctionNumber = REQUEST_ISOCH_QUERY_CYCLE_TIME;
  ASSERT_EQ(Send(query), STATUS_SUCCESS);
  const int64_t first = (query.u.IsochQueryCycleTime.CycleTime.CL_CycleCount + 1 + 10) * 3072;
  for (ULONG c = 0; c < kCycles; ++c) {
    out[c].assign(8 + 6 * q * 4, 0);
    out[c][1] = static_cast<uint8_t>(q);
    for (int f = 0; f < 6; ++f) {
      const int64_t t = (first + (c * 6 + f) * 512) % (8000 * 3072);
      const uint32_t word = static_cast<uint32_t>(((t / 3072) << 12) | (t % 3072));
      uint8_t* fr = out[c].data() + 8 + f * q * 4;
      fr[0] = word >> 24, fr[1] = word >> 16, fr[2] = word >> 8, fr[3] = word;
      fr[4 + 8] = static_cast<uint8_t>(c * 6 + f);  // output channel 0, low byte
    }
    listen[c].Mdl = IoAllocateMdl(in[c].data(), 1024, FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(listen[c].Mdl);
    listen[c].ulLength = 1024;
    talk[c].Mdl = IoAllocateMdl(out[c].data(), static_cast<ULONG>(out[c].size()), FALSE, FALSE, nullptr);
    MmBuildMdlForNonPagedPool(talk[c].Mdl);
    talk[c].ulLength = static_cast<ULONG>(out[c].size());
  }
  for (int i = 0; i < 2; ++i) {
    IRB attach{};
    attach.FunctionNumber = REQUEST_ISOCH_ATTACH_BUFFERS;
    attach.u.IsochAttachBuffers.hResource = resources[i];
    attach.u.IsochAttachBuffers.nNumberOfDescriptors = kCycles;
    attach.u.IsochAttachBuffers.pIsochDescriptor = i == 0 ? listen.data() : talk.data();
    ASSERT_EQ(Send(attach), STATUS_SUCCESS);
    IRB start{};
    start.FunctionNumber = i == 0 ? REQUEST_ISOCH_LISTEN : REQUEST_ISOCH_TALK;
    if (i == 0) start.u.IsochListen.hResource = resources[i];
    else start.u.IsochTalk.hResource = resources[i];
    ASSERT_EQ(Send(start), STATUS_SUCCESS);
  }
  platform::Clock::Advance(platform::kTicksPerSecond / 8000 * (kCycles + 5));
  fBuses->Settle1394();

  int data = 0;
  uint8_t counter = 0;
  uint32_t sample = 0;
  for (ULONG c = 0; c < kCycles; ++c) {
    ULONG words[2];
    std::memcpy(words, in[c].data(), 8);
    const uint32_t length = words[1] >> 16;
    ASSERT_TRUE(length == 8 || length == 8 + 8 * q * 4) << c << " " << length;
    EXPECT_EQ((words[1] >> 8) & 0x3F, kListen);
    EXPECT_EQ((words[1] >> 4) & 0xF, 0xAu);
    const uint8_t* p = in[c].data() + 8;
    EXPECT_EQ(p[0], 1 + fSlot % 62) << "0b00 and the unit's node";
    EXPECT_EQ(p[1], q);
    EXPECT_EQ(p[4], 0x82);
    if (length > 8) {
      ++data;
      counter = static_cast<uint8_t>(counter + 8);
      for (int f = 0; f < 8; ++f) {
        const uint8_t* pl = p + 8 + f * q * 4 + 4;
        EXPECT_EQ((uint32_t{pl[6]} << 16) | (uint32_t{pl[7]} << 8) | pl[8], sample++);
      }
    }
    EXPECT_EQ(p[3], counter);
  }
  EXPECT_NEAR(data, kCycles * 3 / 4, 1);
  const auto capture = fUnit->Capture(0);
  ASSERT_EQ(capture.size(), kCycles * 6);
  for (size_t i = 0; i < capture.size(); ++i) ASSERT_EQ(capture[i] & 0xFF, static_cast<int32_t>(i & 0xFF)) << i;
  EXPECT_EQ(fUnit->LateFrames(), 0u);
  EXPECT_EQ(fUnit->MissingFrames(), 0u);

  for (int i = 0; i < 2; ++i) {
    IRB stop{};
    stop.FunctionNumber = REQUEST_ISOCH_STOP;
    stop.u.IsochStop.hResource = resources[i];
    Send(stop);
    IRB free{};
    free.FunctionNumber = REQUEST_ISOCH_FREE_RESOURCES;
    free.u.IsochFreeResources.hResource = resources[i];
    Send(free);
  }
  for (ULONG c = 0; c < kCycles; ++c) {
    IoFreeMdl(listen[c].Mdl);
    IoFreeMdl(talk[c].Mdl);
  }
}

}  // namespace
