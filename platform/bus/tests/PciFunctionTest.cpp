// What a PCI Express function's driver reaches through its bus and the
// kernel: the resources of its start, configuration space by request,
// registers that answer inside the access, the interrupt line with its
// service routine and DPC, and the function's time on the machine clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "hardware/Hardware.h"
#include "hardware/pcie/PcieUnit.h"
#include "platform/bus/Buses.h"
#include "platform/bus/pci.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/wdm.h"

namespace {

// A function with 8 port bytes, a 64 KiB register file and a line. Writing
// register 0 sets register 4 to the value + 1 (a side effect the driver
// must see when its write returns); port 0 counts reads. While armed it
// raises its line every millisecond of machine time. A word in its
// mailbox is work due at once, at the clock as the function reads it; the
// clock moves on by a tick while the function is asked, as the real clock
// does on a busy machine.
class RegisterUnit : public hardware::PcieUnit {
 public:
  RegisterUnit() : PcieUnit("Registers", Identity{0x524E, 0x0777, 0x524E, 0x77, 1, 0x048000}, 0x77) {}
  std::vector<Bar> Bars() const override { return {{Bar::Kind::kPort, 8}, {Bar::Kind::kMemory, 0x10000}}; }
  bool HasInterrupt() const override { return true; }
  uint32_t ReadBar(uint32_t bar, uint32_t offset, uint32_t) override {
    if (bar == 0) return ++portReads;
    return registers[offset / 4];
  }
  void WriteBar(uint32_t bar, uint32_t offset, uint32_t, uint32_t value) override {
    if (bar != 1) return;
    registers[offset / 4] = value;
    if (offset == 0) registers[1] = value + 1;
  }
  int64_t NextDue() const override {
    if (mailbox.load()) {
      platform::Clock::Advance(1);
      return platform::Clock::Now();
    }
    return armedAt.load() < 0 ? INT64_MAX : armedAt.load() + 10'000 * (ticks + 1);
  }
  void Advance(int64_t) override {
    if (mailbox.exchange(false)) {
      ++answers;
      return;
    }
    ++ticks;
    if (Host* host = GetHost()) host->RaiseInterrupt();
  }

  std::atomic<uint32_t> portReads{0};
  std::atomic<int64_t> armedAt{-1};
  std::atomic<int> ticks{0};
  std::atomic<bool> mailbox{false};
  std::atomic<int> answers{0};
  uint32_t registers[0x4000] = {};
};

struct IsrRecord {
  std::atomic<int> calls{0};
  std::atomic<int> irql{-1};
  std::atomic<int> dpcIrql{-1};
  std::atomic<int> dpcs{0};
  std::atomic<bool> otherThread{false};
  std::thread::id testThread;
  KDPC dpc;
  bool tryWait = false;
  std::atomic<NTSTATUS> waitStatus{STATUS_SUCCESS};
};

BOOLEAN Isr(PKINTERRUPT, PVOID context) {
  auto* r = static_cast<IsrRecord*>(context);
  r->irql = KeGetCurrentIrql();
  r->otherThread = std::this_thread::get_id() != r->testThread;
  if (r->tryWait) {
    KEVENT e;
    KeInitializeEvent(&e, NotificationEvent, FALSE);
    LARGE_INTEGER zero{};
    r->waitStatus = KeWaitForSingleObject(&e, Executive, KernelMode, FALSE, &zero);
  }
  ++r->calls;
  KeInsertQueueDpc(&r->dpc, nullptr, nullptr);
  return TRUE;
}

void Dpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* r = static_cast<IsrRecord*>(context);
  r->dpcIrql = KeGetCurrentIrql();
  ++r->dpcs;
}

class PciFunctionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    fSlot = fHardware.Plug(fUnit);
    ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
    platform::wdm::SettleKernel();
    ASSERT_NE(fBuses->ChildOf(fSlot), nullptr);
  }
  void TearDown() override {
    platform::Clock::SetManual(false);
    std::string left;
    EXPECT_TRUE(fBuses->Stop(&left)) << left;
    fBuses.reset();
  }

  static NTSTATUS Pnp(PDEVICE_OBJECT pdo, UCHAR minor, ULONG_PTR* information,
                      void (*setup)(PIO_STACK_LOCATION, void*) = nullptr, void* data = nullptr) {
    PIRP irp = IoAllocateIrp(pdo->StackSize, FALSE);
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_PNP;
    stack->MinorFunction = minor;
    if (setup) setup(stack, data);
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoSetCompletionRoutine(
        irp, [](PDEVICE_OBJECT, PIRP, PVOID e) {
          KeSetEvent(static_cast<PKEVENT>(e), IO_NO_INCREMENT, FALSE);
          return static_cast<NTSTATUS>(STATUS_MORE_PROCESSING_REQUIRED);
        },
        &done, TRUE, TRUE, TRUE);
    if (IoCallDriver(pdo, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    const NTSTATUS status = irp->IoStatus.Status;
    if (information) *information = irp->IoStatus.Information;
    IoFreeIrp(irp);
    return status;
  }

  struct Config {
    ULONG offset;
    ULONG length;
    void* buffer;
  };
  NTSTATUS ConfigRequest(UCHAR minor, ULONG offset, void* buffer, ULONG length, ULONG_PTR* done) {
    Config c{offset, length, buffer};
    return Pnp(
        fBuses->ChildOf(fSlot), minor, done,
        [](PIO_STACK_LOCATION s, void* d) {
          auto* c = static_cast<Config*>(d);
          s->Parameters.ReadWriteConfig.WhichSpace = PCI_WHICHSPACE_CONFIG;
          s->Parameters.ReadWriteConfig.Buffer = c->buffer;
          s->Parameters.ReadWriteConfig.Offset = c->offset;
          s->Parameters.ReadWriteConfig.Length = c->length;
        },
        &c);
  }

  // The function's resources as its start request would carry them.
  std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> Resources() {
    ULONG_PTR info = 0;
    EXPECT_EQ(Pnp(fBuses->ChildOf(fSlot), IRP_MN_QUERY_RESOURCES, &info), STATUS_SUCCESS);
    std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> out;
    auto* list = reinterpret_cast<PCM_RESOURCE_LIST>(info);
    if (!list) return out;
    const auto& partial = list->List[0].PartialResourceList;
    out.assign(partial.PartialDescriptors, partial.PartialDescriptors + partial.Count);
    ExFreePool(list);
    return out;
  }

  std::unique_ptr<platform::wdm::Machine> fMachine = std::make_unique<platform::wdm::Machine>();
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::shared_ptr<RegisterUnit> fUnit = std::make_shared<RegisterUnit>();
  uint32_t fSlot = 0;
};

TEST_F(PciFunctionFixture, ResourcesAndConfigurationSpaceComeFromTheBus) {
  const auto r = Resources();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].Type, CmResourceTypePort);
  EXPECT_EQ(r[0].u.Port.Length, 8u);
  // The descriptors are packed as the system packs them: the 64-bit starts
  // are read by value, not bound to a (misaligned) reference.
  const LONGLONG portStart = r[0].u.Port.Start.QuadPart;
  EXPECT_NE(portStart, 0);
  EXPECT_EQ(r[1].Type, CmResourceTypeMemory);
  EXPECT_EQ(r[1].u.Memory.Length, 0x10000u);
  const LONGLONG memoryStart = r[1].u.Memory.Start.QuadPart;
  EXPECT_EQ(memoryStart % 0x10000, 0);
  EXPECT_EQ(r[2].Type, CmResourceTypeInterrupt);
  EXPECT_EQ(r[2].ShareDisposition, 3);  // shared
  EXPECT_EQ(r[2].Flags, 1);             // latched

  USHORT device = 0;
  ULONG_PTR n = 0;
  ASSERT_EQ(ConfigRequest(IRP_MN_READ_CONFIG, 2, &device, 2, &n), STATUS_SUCCESS);
  EXPECT_EQ(device, 0x0777);
  EXPECT_EQ(n, 2u);
  UCHAR latency = 0xFF;
  ASSERT_EQ(ConfigRequest(IRP_MN_WRITE_CONFIG, 0x0D, &latency, 1, &n), STATUS_SUCCESS);
  UCHAR back = 0;
  ASSERT_EQ(ConfigRequest(IRP_MN_READ_CONFIG, 0x0D, &back, 1, &n), STATUS_SUCCESS);
  EXPECT_EQ(back, 0xFF);
  // The identity is fixed whatever is written.
  USHORT other = 0x1234;
  ASSERT_EQ(ConfigRequest(IRP_MN_WRITE_CONFIG, 2, &other, 2, &n), STATUS_SUCCESS);
  ASSERT_EQ(ConfigRequest(IRP_MN_READ_CONFIG, 2, &device, 2, &n), STATUS_SUCCESS);
  EXPECT_EQ(device, 0x0777);
}

TEST_F(PciFunctionFixture, RegistersAnswerInsideTheAccess) {
  const auto r = Resources();
  ASSERT_EQ(r.size(), 3u);
  auto* base = static_cast<volatile ULONG*>(MmMapIoSpace(r[1].u.Memory.Start, r[1].u.Memory.Length, MmNonCached));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(platform::wdm::IoSpace::MappingsOutstanding(), 1u);
  WRITE_REGISTER_ULONG(base, 41);
  EXPECT_EQ(READ_REGISTER_ULONG(base + 1), 42u);  // the side effect is done
  WRITE_REGISTER_ULONG(base + 0x100, 0xCAFE);
  EXPECT_EQ(fUnit->registers[0x100], 0xCAFEu);

  auto* port = reinterpret_cast<PULONG>(static_cast<uintptr_t>(r[0].u.Port.Start.QuadPart));
  EXPECT_EQ(READ_PORT_ULONG(port), 1u);
  EXPECT_EQ(READ_PORT_ULONG(port), 2u);

  // Pulled, the function answers all ones and takes no writes.
  fHardware.Pull(fSlot);
  platform::wdm::SettleKernel();
  EXPECT_EQ(READ_REGISTER_ULONG(base + 1), 0xFFFFFFFFu);
  EXPECT_EQ(READ_PORT_ULONG(port), 0xFFFFFFFFu);
  MmUnmapIoSpace(const_cast<ULONG*>(base), r[1].u.Memory.Length);
  EXPECT_EQ(platform::wdm::IoSpace::MappingsOutstanding(), 0u);
}

// A pulled unit's child goes when Plug and Play removes it, while its
// driver may still send it a request or hold its bus interface (a driver
// shutting down on another thread): the request finds no device, the
// interface reads nothing, and the child is freed once the interface is
// given back (the leak check sees it otherwise).
TEST_F(PciFunctionFixture, AChildRemovedUnderItsDriverAnswersNoDeviceAndItsInterfaceReadsNothing) {
  PDEVICE_OBJECT pdo = fBuses->ChildOf(fSlot);
  ASSERT_NE(pdo, nullptr);
  // The driver's hold on the object, as an attached device keeps it.
  ObReferenceObject(pdo);
  BUS_INTERFACE_STANDARD bus{};
  ASSERT_EQ(Pnp(pdo, IRP_MN_QUERY_INTERFACE, nullptr,
                [](PIO_STACK_LOCATION s, void* d) {
                  s->Parameters.QueryInterface.InterfaceType = &GUID_BUS_INTERFACE_STANDARD;
                  s->Parameters.QueryInterface.Size = sizeof(BUS_INTERFACE_STANDARD);
                  s->Parameters.QueryInterface.Version = 1;
                  s->Parameters.QueryInterface.Interface = static_cast<PINTERFACE>(d);
                },
                &bus),
            STATUS_SUCCESS);
  ASSERT_NE(bus.GetBusData, nullptr);
  uint16_t vendor = 0;
  EXPECT_EQ(bus.GetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, &vendor, 0, 2), 2u);
  EXPECT_NE(vendor, 0u);

  fHardware.Pull(fSlot);
  platform::wdm::SettleKernel();
  EXPECT_EQ(fBuses->ChildOf(fSlot), nullptr) << "the bus let the child go";
  ULONG_PTR information = 0;
  EXPECT_EQ(Pnp(pdo, IRP_MN_QUERY_RESOURCES, &information), STATUS_NO_SUCH_DEVICE);
  EXPECT_EQ(information, 0u);
  vendor = 0x1234;
  EXPECT_EQ(bus.GetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, &vendor, 0, 2), 0u);
  EXPECT_EQ(vendor, 0x1234u);
  bus.InterfaceDereference(bus.Context);
  ObDereferenceObject(pdo);
}

TEST_F(PciFunctionFixture, TheLineRunsTheServiceRoutineAtDeviceLevelAndItsDpcAtDispatch) {
  const auto r = Resources();
  ASSERT_EQ(r.size(), 3u);
  IsrRecord record;
  record.testThread = std::this_thread::get_id();
  KeInitializeDpc(&record.dpc, Dpc, &record);
  const KIRQL level = 8;
  PKINTERRUPT interrupt = nullptr;
  ASSERT_EQ(IoConnectInterrupt(&interrupt, Isr, &record, nullptr, r[2].u.Interrupt.Vector, level, level, Latched, TRUE,
                               1, FALSE),
            STATUS_SUCCESS);
  // A second shared routine on the line may join; an exclusive one may not.
  PKINTERRUPT exclusive = nullptr;
  EXPECT_EQ(IoConnectInterrupt(&exclusive, Isr, &record, nullptr, r[2].u.Interrupt.Vector, level, level, Latched,
                               FALSE, 1, FALSE),
            STATUS_INVALID_PARAMETER);

  platform::Clock::SetManual(true);
  fUnit->armedAt = platform::Clock::Now();
  platform::Clock::AdvanceMs(3);
  fBuses->SettlePci();
  EXPECT_EQ(fUnit->ticks.load(), 3);
  EXPECT_EQ(record.calls.load(), 3);
  EXPECT_EQ(record.dpcs.load(), 3);  // each period's DPC ran before the next period
  EXPECT_EQ(record.irql.load(), level);
  EXPECT_TRUE(record.otherThread.load());
  EXPECT_EQ(record.dpcIrql.load(), DISPATCH_LEVEL);

  // A wait in the service routine is a kernel bug.
  std::atomic<int> bugChecks{0};
  auto previous = platform::wdm::SetBugCheckHandler([&](const std::string&, ULONG) { ++bugChecks; });
  record.tryWait = true;
  platform::Clock::AdvanceMs(1);
  fBuses->SettlePci();
  platform::wdm::SetBugCheckHandler(previous);
  EXPECT_EQ(bugChecks.load(), 1);
  EXPECT_NE(record.waitStatus.load(), STATUS_SUCCESS);
  fUnit->armedAt = -1;

  IoDisconnectInterrupt(interrupt);
  EXPECT_EQ(platform::wdm::ConnectedInterrupts(), 0u);
  // Nothing connected: the edge goes unclaimed.
  const size_t unclaimed = platform::wdm::UnclaimedInterrupts();
  platform::wdm::RaiseInterrupt(r[2].u.Interrupt.Vector);
  ASSERT_TRUE(platform::wdm::SettleInterrupts());
  EXPECT_EQ(platform::wdm::UnclaimedInterrupts(), unclaimed + 1);
}

TEST_F(PciFunctionFixture, WorkDueAtOnceRunsThoughTheClockMovesWhileTheFunctionIsAsked) {
  platform::Clock::SetManual(true);
  for (int i = 1; i <= 3; ++i) {
    // A later tick: the bus has not yet looked at the function in it.
    platform::Clock::Advance(1);
    fUnit->mailbox = true;
    fBuses->SettlePci();
    EXPECT_EQ(fUnit->answers.load(), i) << "the mailbox word waits though it was due when the function was asked";
    EXPECT_FALSE(fUnit->mailbox.load());
  }
  EXPECT_EQ(fUnit->ticks.load(), 0);
}

// A function always behind the clock (a slow machine, a clock that jumped)
// is worked piece after piece by the bus's clock thread; its unit is still
// pulled, between two pieces, instead of waiting for a gap that never comes.
TEST_F(PciFunctionFixture, AFunctionAlwaysBehindTheClockIsStillPulled) {
  platform::Clock::SetManual(true);
  fUnit->armedAt = platform::Clock::Now();
  platform::Clock::Advance(int64_t{1} << 50);  // far more periods than the bus can work
  ASSERT_NE(fUnit->GetHost(), nullptr);
  fUnit->GetHost()->WorkDue();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (fUnit->ticks.load() < 50 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_GE(fUnit->ticks.load(), 50) << "the bus never worked the function";
  std::atomic<bool> pulled{false};
  std::thread puller([&] {
    fHardware.Pull(fSlot);
    pulled = true;
  });
  while (!pulled && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  const bool inTime = pulled;
  // Whatever happened, the function stops being due so the thread ends.
  fUnit->armedAt = -1;
  puller.join();
  EXPECT_TRUE(inTime) << "the pull waited for the function's work to stop";
  const int worked = fUnit->ticks.load();
  platform::Clock::AdvanceMs(10);
  fBuses->SettlePci();
  EXPECT_EQ(fUnit->ticks.load(), worked) << "a pulled function is worked no more";
}

TEST(ProcessorStall, MovesTheManualClockByItsTime) {
  platform::Clock::SetManual(true);
  const platform::Ticks before = platform::Clock::Now();
  KeStallExecutionProcessor(5);
  EXPECT_EQ(platform::Clock::Now() - before, 50);
  platform::Clock::SetManual(false);
}

}  // namespace
