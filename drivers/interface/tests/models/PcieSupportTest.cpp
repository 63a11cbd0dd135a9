// The PCI Express transport's building blocks: descriptor programs over a
// scatter/gather list, the register and block requests with their lists and
// the synchronous wait, the DMA channel's budget, common buffers and
// transfers, the bus interface, page buffers and the recursive lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "drivers/interface/models/BusRequest.h"
#include "drivers/interface/models/DescriptorProgram.h"
#include "drivers/interface/models/DmaChannel.h"
#include "drivers/interface/models/PageBuffer.h"
#include "drivers/interface/models/PciBusInterface.h"
#include "drivers/interface/models/ResourceLock.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/pcie/PcieUnit.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/clock.h"

namespace {

// A list of the given elements, in test memory.
struct List {
  explicit List(std::vector<std::pair<uint64_t, uint32_t>> elements)
      : bytes(sizeof(SCATTER_GATHER_LIST) + elements.size() * sizeof(SCATTER_GATHER_ELEMENT)) {
    list()->NumberOfElements = static_cast<ULONG>(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
      list()->Elements[i].Address.QuadPart = static_cast<LONGLONG>(elements[i].first);
      list()->Elements[i].Length = elements[i].second;
    }
  }
  PSCATTER_GATHER_LIST list() { return reinterpret_cast<PSCATTER_GATHER_LIST>(bytes.data()); }
  std::vector<uint8_t> bytes;
};

struct Entry {
  uint32_t zero, control;
  uint64_t address;
};

Entry ReadEntry(const std::vector<uint8_t>& memory, uint32_t offset) {
  uint32_t w[4];
  std::memcpy(w, memory.data() + offset, sizeof w);
  return {__builtin_bswap32(w[0]), __builtin_bswap32(w[1]),
          (uint64_t{__builtin_bswap32(w[2])} << 32) | __builtin_bswap32(w[3])};
}

TEST(DescriptorProgramTest, BlocksAvoidPageCrossingsAndTheLastHeaderLinksBackToTheFirst) {
  constexpr uint64_t kBus = 0x20000000;
  std::vector<uint8_t> memory(3 * 4096);
  List descriptors({{kBus, 3 * 4096}});
  ScatterCursor cursor(descriptors.list());
  List data({{0x30000000, 1 << 20}});
  ScatterCursor dataCursor(data.list());
  // 100 entries a block: 1616 bytes, so the third block would cross the
  // first page boundary and starts on it.
  DescriptorProgram program(memory.data(), &cursor, static_cast<uint32_t>(memory.size()), 100);
  program.StartBlock();
  for (uint32_t i = 0; i < 300; ++i) program.AddEntry(&dataCursor, i * 64, 64, 0, false);
  program.Finish();
  ASSERT_EQ(program.Status(), STATUS_SUCCESS);
  EXPECT_EQ(program.FirstBlockBytes(), 1616u);

  const Entry first = ReadEntry(memory, 0);      // links to block 2 at 1616
  const Entry second = ReadEntry(memory, 1616);  // links to block 3 at 4096
  const Entry third = ReadEntry(memory, 4096);   // the last: back to the first
  EXPECT_EQ(first.address, kBus + 1616);
  EXPECT_EQ(first.control, 1616u);
  EXPECT_EQ(second.address, kBus + 4096);
  EXPECT_EQ(third.address, kBus);
  EXPECT_EQ(third.control, 1616u);
  // An entry: zero, byte count, address, every word big-endian.
  const Entry entry = ReadEntry(memory, 4096 + 16 * 5);
  EXPECT_EQ(entry.zero, 0u);
  EXPECT_EQ(entry.control, 64u);
  EXPECT_EQ(entry.address, 0x30000000u + 204 * 64);
  EXPECT_EQ(memory[4096 + 16 * 5 + 7], 64) << "the byte count is the last byte of a big-endian word";
}

TEST(DescriptorProgramTest, ControlWordCarriesHighAddressesAndChannels) {
  std::vector<uint8_t> memory(4096);
  List descriptors({{0x1000, 4096}});
  ScatterCursor cursor(descriptors.list());
  List data({{0xFFFFF000, 4096}, {0x100000000ull, 4096}});
  ScatterCursor dataCursor(data.list());
  DescriptorProgram program(memory.data(), &cursor, 4096, 4);
  program.StartBlock();
  program.AddEntry(&dataCursor, 0, 4096, 0, false);
  program.AddEntry(&dataCursor, 4096, 100, 17, true);
  program.Finish();
  ASSERT_EQ(program.Status(), STATUS_SUCCESS);
  EXPECT_EQ(ReadEntry(memory, 16).control, 4096u);
  EXPECT_EQ(ReadEntry(memory, 32).control, 100u | (1u << 13) | (1u << 14) | (17u << 15));
  EXPECT_EQ(ReadEntry(memory, 32).address, 0x100000000ull);
}

TEST(DescriptorProgramTest, FirstErrorStopsTheProgramAndIsKept) {
  std::vector<uint8_t> memory(4096);
  List descriptors({{0x1000, 4096}});
  List data({{0x5000, 100}, {0x9000, 100}});
  {
    ScatterCursor cursor(descriptors.list());
    ScatterCursor dataCursor(data.list());
    DescriptorProgram program(memory.data(), &cursor, 4096, 4);
    program.StartBlock();
    program.AddEntry(&dataCursor, 50, 100, 0, false);  // only 50 contiguous bytes there
    EXPECT_EQ(program.Status(), STATUS_DATATYPE_MISALIGNMENT_ERROR);
    const uint32_t write = program.WriteOffset();
    program.AddEntry(&dataCursor, 100, 10, 0, false);
    program.Finish();
    EXPECT_EQ(program.Status(), STATUS_DATATYPE_MISALIGNMENT_ERROR);
    EXPECT_EQ(program.WriteOffset(), write);
  }
  {
    ScatterCursor cursor(descriptors.list());
    DescriptorProgram program(memory.data(), &cursor, 100, 7);  // a block of 128 bytes does not fit
    program.StartBlock();
    EXPECT_EQ(program.Status(), STATUS_DATA_OVERRUN);
  }
}

TEST(ScatterCursorTest, MovesForwardOnlyAndAnswersZeroOutsideTheList) {
  List data({{0x1000, 100}, {0x8000, 50}});
  ScatterCursor cursor(data.list());
  uint32_t remaining = 7;
  EXPECT_EQ(cursor.AddressAt(10, &remaining), 0x100Au);
  EXPECT_EQ(remaining, 90u);
  EXPECT_EQ(cursor.AddressAt(120, &remaining), 0x8014u);
  EXPECT_EQ(remaining, 30u);
  EXPECT_EQ(cursor.AddressAt(10, &remaining), 0u);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(cursor.AddressAt(150, &remaining), 0u);
  EXPECT_EQ(remaining, 0u);
}

// A transport that keeps what it is given.
class HoldingTransport final : public RequestTransport {
 public:
  NTSTATUS SubmitRequest(BusRequest* request) override {
    if (refuse) return STATUS_DEVICE_NOT_CONNECTED;
    std::lock_guard<std::mutex> hold(lock);
    held.push_back(request);
    return STATUS_PENDING;
  }
  // The first held request, null while there is none: for a thread that
  // waits for another thread's submit.
  BusRequest* FirstHeld() {
    std::lock_guard<std::mutex> hold(lock);
    return held.empty() ? nullptr : held[0];
  }
  std::mutex lock;
  std::vector<BusRequest*> held;
  bool refuse = false;
};

TEST(BusRequestTest, BlockPayloadOfMoreThan248BytesIsIgnored) {
  BlockRequest* request = BlockRequest::Create();
  ASSERT_NE(request, nullptr);
  std::vector<uint8_t> bytes(249, 0x5A);
  request->SetData(bytes.data(), 248);
  EXPECT_EQ(request->Length(), 248u);
  bytes.assign(249, 0x33);
  request->SetData(bytes.data(), 249);
  EXPECT_EQ(request->Length(), 248u);
  EXPECT_EQ(static_cast<const uint8_t*>(request->GetData())[0], 0x5A);
  request->Release();
}

TEST(BusRequestTest, CompletionRoutineGetsTheArgumentAndItsAnswerIsReturned) {
  HoldingTransport transport;
  RegisterRequest* request = RegisterRequest::Create();
  struct Seen {
    uint32_t argument = 0, extra = 0;
    NTSTATUS status = 0;
  } seen;
  request->Prepare(&transport, 0x77, 0x1234,
                   [](void* c, uint32_t argument, NTSTATUS status, uint32_t extra) {
                     *static_cast<Seen*>(c) = {argument, extra, status};
                     return static_cast<NTSTATUS>(STATUS_MORE_PROCESSING_REQUIRED);
                   },
                   &seen);
  EXPECT_EQ(request->Submit(), STATUS_PENDING);
  EXPECT_EQ(request->RequestId(), 0x77u);
  ASSERT_EQ(transport.held.size(), 1u);
  EXPECT_EQ(request->Complete(STATUS_SUCCESS, 9), STATUS_MORE_PROCESSING_REQUIRED);
  EXPECT_EQ(seen.argument, 0x1234u);
  EXPECT_EQ(seen.extra, 9u);
  transport.refuse = true;
  EXPECT_EQ(request->Submit(), STATUS_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(request->References(), 1);
  request->Release();
}

TEST(BusRequestTest, TimedOutSynchronousRequestStaysAliveUntilItsLateCompletion) {
  platform::wdm::Machine machine;
  platform::Clock::SetManual(true);
  HoldingTransport transport;
  RegisterRequest* request = RegisterRequest::Create();
  request->Prepare(&transport, 1, 0, nullptr, nullptr);
  std::atomic<NTSTATUS> result{STATUS_PENDING};
  std::thread caller([&] {
    result = request->Submit();
    request->Release();  // the caller is done with it
  });
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  platform::Clock::AdvanceMs(5000);
  caller.join();
  EXPECT_EQ(result.load(), STATUS_LINK_TIMEOUT);
  ASSERT_EQ(transport.held.size(), 1u);
  EXPECT_TRUE(platform::wdm::Pool::IsAllocation(static_cast<PoolObject*>(request)));
  EXPECT_EQ(request->References(), 1) << "the transport still holds it";
  EXPECT_EQ(transport.held[0]->Complete(STATUS_SUCCESS, 0), STATUS_SUCCESS);
  EXPECT_FALSE(platform::wdm::Pool::IsAllocation(static_cast<PoolObject*>(request)));
  platform::Clock::SetManual(false);
}

TEST(BusRequestTest, SynchronousRequestAnswersItsResult) {
  platform::wdm::Machine machine;
  HoldingTransport transport;
  RegisterRequest* request = RegisterRequest::Create();
  request->Prepare(&transport, 1, 0, nullptr, nullptr);
  std::thread completer([&] {
    BusRequest* submitted;
    while ((submitted = transport.FirstHeld()) == nullptr) std::this_thread::yield();
    submitted->Complete(STATUS_DEVICE_NOT_CONNECTED, 0);
  });
  EXPECT_EQ(request->Submit(), STATUS_DEVICE_NOT_CONNECTED);
  completer.join();
  request->Release();
}

TEST(BusRequestTest, CircularListsKeepOrderHeadAndReferences) {
  AsyncRequest* head = nullptr;
  RegisterRequest* a = RegisterRequest::Create();
  RegisterRequest* b = RegisterRequest::Create();
  RegisterRequest* c = RegisterRequest::Create();
  for (BusRequest* r : {static_cast<BusRequest*>(a), static_cast<BusRequest*>(b), static_cast<BusRequest*>(c)})
    AsyncRequest::Link(r, &head);
  EXPECT_EQ(head, a);
  EXPECT_EQ(a->fNextLink, b);
  EXPECT_EQ(c->fNextLink, a);
  EXPECT_EQ(a->fPreviousLink, c);
  EXPECT_EQ(a->References(), 2);
  AsyncRequest::Unlink(a, &head);
  EXPECT_EQ(head, b);
  EXPECT_FALSE(AsyncRequest::IsLinked(a));
  EXPECT_EQ(a->References(), 1);
  AsyncRequest::Unlink(b, &head);
  AsyncRequest::Unlink(c, &head);
  EXPECT_EQ(head, nullptr);
  for (BusRequest* r : {static_cast<BusRequest*>(a), static_cast<BusRequest*>(b), static_cast<BusRequest*>(c)})
    r->Release();
}

class PcieUnitFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    buses = std::make_unique<platform::bus::Buses>(machine, hw);
    hardware::MachineDescription d;
    std::string error;
    ASSERT_TRUE(hardware::MachineDescription::Parse("pcie Tavrikx product=71 device=0x0100\n", &d, &error));
    slot = hw.Apply(d)[0];
    ASSERT_EQ(buses->Start(), STATUS_SUCCESS);
    platform::wdm::SettleKernel();
    pdo = buses->ChildOf(slot);
    ASSERT_NE(pdo, nullptr);
  }
  void TearDown() override {
    buses.reset();
    EXPECT_EQ(platform::bus::DmaObjectsOutstanding(), 0u);
  }
  platform::wdm::Machine machine;
  hardware::Hardware hw;
  std::unique_ptr<platform::bus::Buses> buses;
  uint32_t slot = 0;
  PDEVICE_OBJECT pdo = nullptr;
};

TEST_F(PcieUnitFixture, BusInterfaceWritesConfigurationSpace) {
  PciBusInterface bus(pdo);
  ASSERT_TRUE(bus.IsObtained());
  const uint32_t value = 0xA1B2C3D4;
  EXPECT_TRUE(bus.WriteConfig(0x48, &value, 4));
  uint32_t read = 0;
  std::static_pointer_cast<hardware::PcieUnit>(hw.Find(slot))->ReadConfig(0x48, &read, 4);
  EXPECT_EQ(read, value);
  EXPECT_FALSE(bus.WriteConfig(4094, &value, 4)) << "a write past the space is not all written";
}

TEST_F(PcieUnitFixture, ChannelBudgetCoversCommonBuffersAndTransfers) {
  DmaChannel channel(pdo, true);
  channel.AddBudget(8);
  ASSERT_TRUE(channel.GetAdapter());
  EXPECT_EQ(channel.FreePages(), 8u);
  {
    CommonBuffer buffer(channel, 8);  // exactly the free pages
    ASSERT_TRUE(buffer.IsValid());
    EXPECT_EQ(channel.FreePages(), 0u);
    EXPECT_EQ(buffer.Logical() % 4096, 0u);
    EXPECT_GE(buffer.Logical(), 0x100000000ull);
    CommonBuffer none(channel, 1);
    EXPECT_FALSE(none.IsValid());
  }
  EXPECT_EQ(channel.FreePages(), 8u);

  PageBuffer pages(3 * 4096, false);
  ASSERT_TRUE(pages.IsValid());
  ASSERT_NE(pages.GetSystemAddress(), nullptr);
  {
    ScatterGatherTransfer transfer(channel, pages.GetMdl(), 100, 2 * 4096, true);
    ASSERT_NE(transfer.List(), nullptr);
    EXPECT_EQ(transfer.Pages(), 3u);
    EXPECT_EQ(channel.FreePages(), 5u);
    // The descriptor program's view of the transfer: byte 4096 is the
    // second element's start.
    ScatterCursor cursor(transfer.List());
    uint32_t remaining = 0;
    const uint64_t bus = cursor.AddressAt(4096 - 100, &remaining);
    EXPECT_EQ(remaining, 4096u);
    static_cast<uint8_t*>(pages.GetSystemAddress())[4096] = 0x42;
    PHYSICAL_ADDRESS at;
    at.QuadPart = static_cast<LONGLONG>(bus);
    EXPECT_EQ(*static_cast<uint8_t*>(platform::bus::DmaTranslate(at, 1)), 0x42);
  }
  EXPECT_EQ(channel.FreePages(), 8u);
  channel.Release();
}

TEST(ResourceLockTest, OwnerTakesItAgainAndTheLastReleaseFreesIt) {
  platform::wdm::Machine machine;
  ResourceLock lock;
  ASSERT_TRUE(lock.IsValid());
  lock.Acquire();
  lock.Acquire();
  EXPECT_EQ(lock.Recursion(), 2u);
  std::atomic<bool> got{false};
  std::thread other([&] {
    lock.Acquire();
    got = true;
    lock.Release();
  });
  lock.Release();
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1)) << "the other thread waits while the lock is held once";
  EXPECT_FALSE(got.load());
  lock.Release();
  other.join();
  EXPECT_TRUE(got.load());
}

TEST(PageBufferTest, PoolBufferHasItsMdlAndCarriesItsOwnTag) {
  platform::wdm::Machine machine;
  const size_t before = platform::wdm::Pool::Allocations(PageBuffer::kTag);
  {
    PageBuffer buffer(8192, true);
    ASSERT_TRUE(buffer.IsValid());
    EXPECT_EQ(MmGetMdlByteCount(buffer.GetMdl()), 8192u);
    EXPECT_EQ(buffer.GetSystemAddress(), MmGetMdlVirtualAddress(buffer.GetMdl()));
    EXPECT_EQ(platform::wdm::Pool::Allocations(PageBuffer::kTag), before + 1);
  }
  EXPECT_EQ(platform::wdm::Pool::Allocations(PageBuffer::kTag), before);
  platform::wdm::Pool::SetPageAllocationLimit(4096);
  PageBuffer short_(3 * 4096, false);
  EXPECT_FALSE(short_.IsValid()) << "fewer pages than asked are no buffer";
  platform::wdm::Pool::SetPageAllocationLimit(0);
}

}  // namespace
