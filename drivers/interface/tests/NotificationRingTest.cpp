// Fields of the packed wire records are compared as values (+field): gtest
// takes its arguments by reference, and a reference to a packed field may
// be misaligned.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "drivers/interface/shell/ApiGateway.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/NotifySink.h"
#include "drivers/interface/shell/SessionDirectory.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/sync.h"

namespace {

using namespace interface_test;

class RingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fClient.IsOpen());
    ASSERT_EQ(fClient.Attach(), 1u);
    fId = fClient.Block().driverSession;
    fRing = fClient.Ring();
    ASSERT_NE(fRing, nullptr);
  }
  bool PostBytes(uint32_t size, uint8_t fill = 0x5A) {
    uint8_t payload[300];
    std::memset(payload, fill, sizeof(payload));
    return ApiSession::PostToSession(fId, kNotifyEvent, payload, size);
  }
  bool EventIsSet() { return WaitForSingleObject(fClient.Event(), 0) == WAIT_OBJECT_0; }

  DriverMachine fMachine;
  UserClient fClient;
  uint64_t fId = 0;
  NotificationRing* fRing = nullptr;
};

TEST_F(RingTest, HoldsAtMost1023PendingRecords) {
  for (int i = 0; i < 1023; ++i) ASSERT_TRUE(PostBytes(36)) << i;
  EXPECT_TRUE(EventIsSet());
  EXPECT_FALSE(PostBytes(36));
  EXPECT_FALSE(EventIsSet());  // a refused post sets no event
  EXPECT_EQ(+fRing->writeIndex, 1023u);
  EXPECT_EQ(fClient.Drain(4).size(), 1023u);
  EXPECT_TRUE(PostBytes(36));
}

TEST_F(RingTest, PayloadsUpTo256BytesStandInline) {
  EXPECT_TRUE(PostBytes(256, 0x77));
  EXPECT_FALSE(PostBytes(257));
  EXPECT_EQ(+fRing->writeIndex, 1u);
  const NotificationRecord& record = fRing->records[0];
  EXPECT_EQ(+record.kind, kNotifyEvent);
  EXPECT_EQ(+record.payloadAddress, 0u);
  for (uint8_t b : record.payload) ASSERT_EQ(b, 0x77);
  // An empty payload leaves the poster's word in the address field.
  int marker = 0;
  EXPECT_TRUE(ApiSession::PostToSession(fId, kNotifyTick, &marker, 0));
  EXPECT_EQ(+fRing->records[1].payloadAddress, reinterpret_cast<uint64_t>(&marker));
}

TEST_F(RingTest, ClientReadsRecord1023ThenRecord0) {
  for (int i = 0; i < 1023; ++i) {
    ASSERT_TRUE(PostBytes(36));
    ASSERT_EQ(fClient.Drain(0).size(), 1u);
  }
  ASSERT_EQ(+fRing->writeIndex, 1023u);
  const ClientTarget target = {0xC0, 0xC1, fId};
  ASSERT_TRUE(NotifySink::PostEvent(target, 100, 1, 2));
  EXPECT_EQ(+fRing->writeIndex, 0u);
  ASSERT_TRUE(NotifySink::PostEvent(target, 200, 3, 4));
  const auto records = fClient.Drain(sizeof(EventPayload));
  ASSERT_EQ(records.size(), 2u);
  EventPayload first, second;
  std::memcpy(&first, records[0].payload.data(), sizeof(first));
  std::memcpy(&second, records[1].payload.data(), sizeof(second));
  EXPECT_EQ(+first.code, 100u);
  EXPECT_EQ(+second.code, 200u);
  EXPECT_EQ(+fRing->readIndex, 1u);
  // Record 0 still carries the region size in its first bytes.
  EXPECT_EQ(*RingRegionSizeWord(fRing), kRingRegionSize);
}

TEST_F(RingTest, PayloadsCarryTheTargetAndTheirFields) {
  const ClientTarget target = {0x1234, 0x5678, fId};
  const PeriodStamp stamp = {960, 0, 77, 0};
  ASSERT_TRUE(NotifySink::PostBufferSwitch(target, stamp, 0xAAAA0000, 0xBBBB0000));
  ASSERT_TRUE(NotifySink::PostMidiBytes(target, 0x21, 0x00403C90, 3));
  ASSERT_TRUE(NotifySink::PostTick(target, stamp));
  const auto records = fClient.Drain(72);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(+records[0].kind, kNotifyBufferSwitch);
  EXPECT_EQ(+records[1].kind, kNotifyMidiBytes);
  EXPECT_EQ(+records[2].kind, kNotifyTick);
  auto u64 = [](const std::vector<uint8_t>& p, size_t at) {
    uint64_t v;
    std::memcpy(&v, p.data() + at, 8);
    return v;
  };
  auto u32 = [](const std::vector<uint8_t>& p, size_t at) {
    uint32_t v;
    std::memcpy(&v, p.data() + at, 4);
    return v;
  };
  for (const auto& r : records) {
    EXPECT_EQ(u64(r.payload, 0), 0x1234u);
    EXPECT_EQ(u64(r.payload, 8), 0x5678u);
    EXPECT_EQ(u64(r.payload, 16), fId);
  }
  EXPECT_EQ(u64(records[0].payload, 24), 960u);
  EXPECT_EQ(u64(records[0].payload, 40), 77u);
  EXPECT_EQ(u64(records[0].payload, 56), 0xAAAA0000u);
  EXPECT_EQ(u64(records[0].payload, 64), 0xBBBB0000u);
  EXPECT_EQ(u32(records[1].payload, 24), 0x21u);
  EXPECT_EQ(records[1].payload[28], 0x90);
  EXPECT_EQ(records[1].payload[29], 0x3C);
  EXPECT_EQ(records[1].payload[30], 0x40);
  EXPECT_EQ(u32(records[1].payload, 32), 3u);
  EXPECT_EQ(u64(records[2].payload, 24), 960u);
  EXPECT_EQ(u64(records[2].payload, 40), 77u);
  // No session word: nothing is delivered.
  const ClientTarget nobody = {0x1234, 0x5678, 0};
  EXPECT_FALSE(NotifySink::PostTick(nobody, stamp));
}

TEST_F(RingTest, ABlockWhoseHeaderChangedReceivesNothing) {
  struct Mutation {
    size_t offset;
    uint32_t value;
  } mutations[] = {{0, 0}, {4, 95}, {8, 2}, {92, 0x4E52415B}};
  for (const Mutation& m : mutations) {
    uint32_t saved;
    auto* bytes = reinterpret_cast<uint8_t*>(&fClient.Block());
    std::memcpy(&saved, bytes + m.offset, 4);
    std::memcpy(bytes + m.offset, &m.value, 4);
    EXPECT_FALSE(PostBytes(36)) << m.offset;
    std::memcpy(bytes + m.offset, &saved, 4);
  }
  EXPECT_EQ(+fRing->writeIndex, 0u);
  EXPECT_TRUE(PostBytes(36));
}

// The ring is mapped read-write into the client: a write index that the
// client overwrote must not lead the driver outside the ring.
TEST_F(RingTest, AWriteIndexOutsideTheRingRefusesPosts) {
  for (uint32_t bad : {1024u, 5000u, 0xFFFFFFFFu}) {
    fRing->writeIndex = bad;
    EXPECT_FALSE(PostBytes(36)) << bad;
    EXPECT_EQ(+fRing->writeIndex, bad);
  }
  fRing->writeIndex = 0;
  EXPECT_TRUE(PostBytes(36));
}

// Two posters, one of them at dispatch level as the stream engine posts,
// against the client's reading thread: every delivered record arrives once,
// whole, and in each poster's order.
TEST_F(RingTest, ConcurrentPostersAndAReaderLoseAndMixNothing) {
  constexpr uint32_t kPerPoster = 20000;
  std::atomic<bool> stop{false};
  std::vector<EventPayload> received;
  std::thread reader([&] {
    for (;;) {
      const bool last = stop;
      for (const auto& record : fClient.Drain(sizeof(EventPayload))) {
        EventPayload payload;
        std::memcpy(&payload, record.payload.data(), sizeof(payload));
        received.push_back(payload);
      }
      if (last) return;
      WaitForSingleObject(fClient.Event(), INFINITE);
    }
  });
  std::atomic<uint32_t> delivered[2] = {0, 0};
  auto poster = [&](uint32_t which) {
    KIRQL irql = PASSIVE_LEVEL;
    if (which == 1) KeRaiseIrql(DISPATCH_LEVEL, &irql);
    const ClientTarget target = {which, 0xC0DE, fId};
    for (uint32_t i = 0; i < kPerPoster; ++i)
      if (NotifySink::PostEvent(target, i, ~i, which)) ++delivered[which];
    if (which == 1) KeLowerIrql(irql);
  };
  std::thread first(poster, 0u);
  std::thread second(poster, 1u);
  first.join();
  second.join();
  stop = true;
  SetEvent(fClient.Event());
  reader.join();
  ASSERT_EQ(received.size(), delivered[0] + delivered[1]);
  EXPECT_GT(delivered[0] + delivered[1], 0u);
  int64_t lastCode[2] = {-1, -1};
  for (const EventPayload& p : received) {
    ASSERT_LT(+p.target.callback, 2u);
    const uint32_t which = static_cast<uint32_t>(p.target.callback);
    EXPECT_EQ(+p.target.context, 0xC0DEu);
    EXPECT_EQ(+p.target.session, fId);
    EXPECT_EQ(+p.first, ~p.code);
    EXPECT_EQ(+p.second, which);
    ASSERT_GT(static_cast<int64_t>(p.code), lastCode[which]);
    lastCode[which] = p.code;
  }
}

TEST(RingSink, WithoutARingTheSessionAttachesButRefusesPosts) {
  DriverMachine machine;
  UserClient client;
  platform::wdm::Pool::SetFailureHook([](POOL_TYPE, SIZE_T bytes, ULONG) { return bytes == kRingRegionSize; });
  const uint32_t attached = client.Attach();
  platform::wdm::Pool::SetFailureHook(nullptr);
  EXPECT_EQ(attached, 1u);
  EXPECT_EQ(+client.Block().ringAddress, 0u);
  uint8_t payload[36] = {};
  EXPECT_FALSE(ApiSession::PostToSession(client.Block().driverSession, kNotifyEvent, payload, sizeof(payload)));
  EXPECT_EQ(WaitForSingleObject(client.Event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

// A kernel child driver's view: the gateway from raw code 4, a ClientBlock in
// pool memory, callbacks for notifications.
struct KernelClient {
  ClientBlock* block = nullptr;
  std::atomic<int> calls{0};
  uint32_t lastKind = 0;
  EventPayload lastEvent{};
  uint64_t lastBlock = 0;
  KEVENT entered;
  KEVENT release;
  std::atomic<bool> blockInCallback{false};

  KernelClient() {
    block = static_cast<ClientBlock*>(DriverPool::Allocate(sizeof(ClientBlock)));
    InitClientBlock(*block);
    block->self = reinterpret_cast<uint64_t>(block);
    block->clientObject = reinterpret_cast<uint64_t>(this);
    block->kernelCallback = reinterpret_cast<uint64_t>(&Callback);
    KeInitializeEvent(&entered, NotificationEvent, FALSE);
    KeInitializeEvent(&release, NotificationEvent, FALSE);
  }
  ~KernelClient() { DriverPool::Free(block); }

  static void Callback(uint64_t clientBlock, uint32_t kind, const void* payload, uint32_t size) {
    auto* block = reinterpret_cast<ClientBlock*>(clientBlock);
    auto* self = reinterpret_cast<KernelClient*>(block->clientObject);
    self->lastBlock = clientBlock;
    self->lastKind = kind;
    if (kind == kNotifyEvent && size == sizeof(EventPayload)) std::memcpy(&self->lastEvent, payload, size);
    ++self->calls;
    if (self->blockInCallback) {
      KeSetEvent(&self->entered, IO_NO_INCREMENT, FALSE);
      KeWaitForSingleObject(&self->release, Executive, KernelMode, FALSE, nullptr);
    }
  }
};

NTSTATUS KeepIrp(PDEVICE_OBJECT, PIRP, PVOID) { return STATUS_MORE_PROCESSING_REQUIRED; }

// Sends raw code 4 from kernel mode with a memory descriptor for the 8-byte buffer.
ApiGatewayEntry FetchGateway(PDEVICE_OBJECT device, NTSTATUS* status) {
  auto* buffer = static_cast<uint64_t*>(DriverPool::Allocate(sizeof(uint64_t)));
  PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
  irp->RequestorMode = KernelMode;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = kIoctlRawGetGateway;
  next->Parameters.DeviceIoControl.OutputBufferLength = sizeof(uint64_t);
  next->Parameters.DeviceIoControl.InputBufferLength = 0;
  PMDL mdl = IoAllocateMdl(buffer, sizeof(uint64_t), FALSE, FALSE, nullptr);
  MmBuildMdlForNonPagedPool(mdl);
  irp->MdlAddress = mdl;
  IoSetCompletionRoutine(irp, KeepIrp, nullptr, TRUE, TRUE, TRUE);
  IoCallDriver(device, irp);
  *status = irp->IoStatus.Status;
  irp->MdlAddress = nullptr;
  IoFreeMdl(mdl);
  IoFreeIrp(irp);
  const uint64_t entry = *buffer;
  DriverPool::Free(buffer);
  return reinterpret_cast<ApiGatewayEntry>(entry);
}

TEST(KernelClients, ReachTheGatewayAndReceiveCallbacks) {
  DriverMachine machine;
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  ApiGatewayEntry gateway = FetchGateway(machine.ControlDevice(), &status);
  EXPECT_EQ(status, STATUS_SUCCESS);
  ASSERT_EQ(gateway, &ApiGateway);
  KernelClient client;
  client.block->gatewayEntry = reinterpret_cast<uint64_t>(gateway);
  const uint64_t blockAddress = reinterpret_cast<uint64_t>(client.block);
  ASSERT_EQ(gateway(blockAddress, kCallOpen, 0, kKernelAttachValue, nullptr), 1u);
  const uint64_t id = client.block->driverSession;
  ASSERT_NE(id, 0u);
  EXPECT_EQ(+client.block->ringAddress, 0u);
  EXPECT_EQ(gateway(blockAddress, kCallMethod, 0, 26, nullptr), 0u);
  EXPECT_EQ(gateway(blockAddress, kCallMethod, 0, 25, nullptr), 20u);
  // The host's operations read kernel ParamBlocks without probing.
  auto* status1 = static_cast<StatusBlock*>(DriverPool::Allocate(sizeof(StatusBlock)));
#pragma pack(push, 1)
  struct Params {
    uint64_t status;
    uint32_t value;
  };
#pragma pack(pop)
  auto* params = static_cast<Params*>(DriverPool::Allocate(sizeof(Params)));
  params->status = reinterpret_cast<uint64_t>(status1);
  params->value = 41;
  EXPECT_EQ(gateway(blockAddress, kCallMethod, kEchoSelector, reinterpret_cast<uint64_t>(params), nullptr), 42u);
  EXPECT_EQ(+status1->code, 41u);
  // A null ParamBlock from a kernel client answers 0 instead of faulting.
  EXPECT_EQ(gateway(blockAddress, kCallMethod, kEchoSelector, 0, nullptr), 0u);
  DriverPool::Free(params);
  DriverPool::Free(status1);

  const ClientTarget target = {0xAB, 0xCD, id};
  EXPECT_TRUE(NotifySink::PostEvent(target, 16, 0, 0));
  EXPECT_EQ(client.calls, 1);
  EXPECT_EQ(client.lastBlock, blockAddress);
  EXPECT_EQ(client.lastKind, kNotifyEvent);
  EXPECT_EQ(+client.lastEvent.code, 16u);
  EXPECT_EQ(+client.lastEvent.target.callback, 0xABu);

  // Type 4 from kernel mode writes the entry at offset 16 of the block.
  uint64_t slot[4] = {};
  EXPECT_EQ(gateway(0, kCallGateway, 0, reinterpret_cast<uint64_t>(slot), nullptr), 1u);
  EXPECT_EQ(slot[2], reinterpret_cast<uint64_t>(&ApiGateway));

  EXPECT_EQ(gateway(blockAddress, kCallClose, 0, 0, nullptr), 1u);
  EXPECT_EQ(+client.block->driverSession, 0u);
  EXPECT_EQ(gateway(blockAddress, kCallMethod, 0, 26, nullptr), 0u);
  EXPECT_FALSE(NotifySink::PostEvent(target, 16, 0, 0));
  EXPECT_EQ(gateway(blockAddress, kCallClose, 0, 0, nullptr), 1u);
  EXPECT_EQ(SessionDirectory::Count(), 0u);
}

TEST(KernelClients, OtherKernelCodesDoNothingAndShortBuffersAreRefused) {
  DriverMachine machine;
  uint64_t buffer = 0;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK ioStatus{};
  PIRP irp = IoBuildDeviceIoControlRequest(kIoctlApiCall, machine.ControlDevice(), nullptr, 0, &buffer, 8, FALSE,
                                           &done, &ioStatus);
  ASSERT_NE(irp, nullptr);
  NTSTATUS status = IoCallDriver(machine.ControlDevice(), irp);
  if (status == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  EXPECT_EQ(ioStatus.Status, STATUS_SUCCESS);
  EXPECT_EQ(buffer, 0u);
  KeClearEvent(&done);
  irp = IoBuildDeviceIoControlRequest(kIoctlRawGetGateway, machine.ControlDevice(), nullptr, 0, &buffer, 4, FALSE,
                                      &done, &ioStatus);
  status = IoCallDriver(machine.ControlDevice(), irp);
  if (status == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  EXPECT_EQ(ioStatus.Status, STATUS_BUFFER_TOO_SMALL);
}

TEST(KernelClients, UserAddressesAndUnknownValuesDoNotAttach) {
  DriverMachine machine;
  ClientBlock onStack;
  InitClientBlock(onStack);
  EXPECT_EQ(ApiGateway(reinterpret_cast<uint64_t>(&onStack), kCallOpen, 0, kKernelAttachValue, nullptr), 0u);
  KernelClient client;
  EXPECT_EQ(ApiGateway(reinterpret_cast<uint64_t>(client.block), kCallOpen, 0, 0x9999, nullptr), 0u);
  EXPECT_EQ(+client.block->driverSession, 0u);
  EXPECT_EQ(SessionDirectory::Count(), 0u);
}

TEST(KernelClients, DestroyingASessionWaitsForAPostInFlight) {
  DriverMachine machine;
  KernelClient client;
  const uint64_t blockAddress = reinterpret_cast<uint64_t>(client.block);
  ASSERT_EQ(ApiGateway(blockAddress, kCallOpen, 0, kKernelAttachValue, nullptr), 1u);
  const ClientTarget target = {1, 2, client.block->driverSession};
  client.blockInCallback = true;
  std::atomic<bool> posted{false};
  std::thread poster([&] { posted = NotifySink::PostEvent(target, 8, 1, 0); });
  KeWaitForSingleObject(&client.entered, Executive, KernelMode, FALSE, nullptr);
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    ApiGateway(blockAddress, kCallClose, 0, 0, nullptr);
    closed = true;
  });
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(2));  // the callback and the closer
  EXPECT_FALSE(closed);
  // Posts that come while the session closes are refused without touching it.
  client.blockInCallback = false;
  EXPECT_FALSE(NotifySink::PostEvent(target, 8, 2, 0));
  EXPECT_EQ(client.calls, 1);
  KeSetEvent(&client.release, IO_NO_INCREMENT, FALSE);
  poster.join();
  closer.join();
  EXPECT_TRUE(posted);
  EXPECT_TRUE(closed);
  EXPECT_EQ(SessionDirectory::Count(), 0u);
}

}  // namespace
