// What the bus and the kernel give a PCI Express function behind a bridge
// of its own: its bus number by device property and by bus information,
// a level-sensitive line connected with every parameter given, bus
// mastering above 4 GiB, and map registers a test makes short.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "hardware/Hardware.h"
#include "hardware/pcie/PcieUnit.h"
#include "platform/bus/Buses.h"
#include "platform/bus/pci.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"

namespace {

// A function on bus 3 with a level-triggered line. While armed it raises
// the line every millisecond of machine time and, when given an address,
// writes a counter into the host's memory there.
class LevelUnit : public hardware::PcieUnit {
 public:
  LevelUnit() : PcieUnit("Level", Identity{0x524E, 0x0778, 0x524E, 0x78, 1, 0x040000}, 0x78) {}
  std::vector<Bar> Bars() const override { return {{Bar::Kind::kMemory, 0x1000}}; }
  bool HasInterrupt() const override { return true; }
  bool InterruptLatched() const override { return false; }
  uint32_t BusNumber() const override { return 3; }
  uint32_t ReadBar(uint32_t, uint32_t, uint32_t) override { return 0; }
  void WriteBar(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  int64_t NextDue() const override { return armedAt.load() < 0 ? INT64_MAX : armedAt.load() + 10'000 * (ticks + 1); }
  void Advance(int64_t) override {
    ++ticks;
    Host* host = GetHost();
    if (!host) return;
    if (target.load() != 0) {
      if (void* p = host->Dma64(target.load(), 4)) {
        const uint32_t value = static_cast<uint32_t>(ticks.load());
        std::memcpy(p, &value, 4);
        ++writes;
      }
    }
    host->RaiseInterrupt();
  }

  std::atomic<int64_t> armedAt{-1};
  std::atomic<uint64_t> target{0};
  std::atomic<int> ticks{0};
  std::atomic<int> writes{0};
};

std::atomic<int> gIsrCalls{0};

BOOLEAN Isr(PKINTERRUPT, PVOID context) {
  ++gIsrCalls;
  return context != nullptr;
}

struct ListSeen {
  PSCATTER_GATHER_LIST list = nullptr;
};

void OnList(PDEVICE_OBJECT, PIRP, PSCATTER_GATHER_LIST list, PVOID context) {
  static_cast<ListSeen*>(context)->list = list;
}

class PciVideoBusFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    gIsrCalls = 0;
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    fSlot = fHardware.Plug(fUnit);
    ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
    platform::wdm::SettleKernel();
    fPdo = fBuses->ChildOf(fSlot);
    ASSERT_NE(fPdo, nullptr);
  }
  void TearDown() override {
    platform::bus::SetMapRegisterLimit(0);
    platform::Clock::SetManual(false);
    std::string left;
    EXPECT_TRUE(fBuses->Stop(&left)) << left;
    fBuses.reset();
  }
  static NTSTATUS Pnp(PDEVICE_OBJECT pdo, UCHAR minor, ULONG_PTR* information) {
    PIRP irp = IoAllocateIrp(pdo->StackSize, FALSE);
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
    if (IoCallDriver(pdo, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    const NTSTATUS status = irp->IoStatus.Status;
    if (information) *information = irp->IoStatus.Information;
    IoFreeIrp(irp);
    return status;
  }
  PDMA_ADAPTER Adapter(ULONG maximumLength, ULONG* mapRegisters) {
    DEVICE_DESCRIPTION d{};
    d.Version = DEVICE_DESCRIPTION_VERSION;
    d.Master = TRUE;
    d.ScatterGather = TRUE;
    d.Dma32BitAddresses = TRUE;
    d.Dma64BitAddresses = TRUE;
    d.InterfaceType = PCIBus;
    d.MaximumLength = maximumLength;
    return IoGetDmaAdapter(fPdo, &d, mapRegisters);
  }

  std::unique_ptr<platform::wdm::Machine> fMachine = std::make_unique<platform::wdm::Machine>();
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::shared_ptr<LevelUnit> fUnit = std::make_shared<LevelUnit>();
  uint32_t fSlot = 0;
  PDEVICE_OBJECT fPdo = nullptr;
};

TEST_F(PciVideoBusFixture, TheBusNumberComesByPropertyAndByBusInformation) {
  ULONG bus = 99;
  ULONG length = 0;
  ASSERT_EQ(IoGetDeviceProperty(fPdo, DevicePropertyBusNumber, sizeof bus, &bus, &length), STATUS_SUCCESS);
  EXPECT_EQ(bus, 3u);
  EXPECT_EQ(length, sizeof(ULONG));
  EXPECT_EQ(IoGetDeviceProperty(fPdo, DevicePropertyBusNumber, 2, &bus, &length), STATUS_BUFFER_TOO_SMALL);

  ULONG_PTR info = 0;
  ASSERT_EQ(Pnp(fPdo, IRP_MN_QUERY_BUS_INFORMATION, &info), STATUS_SUCCESS);
  auto* bi = reinterpret_cast<PPNP_BUS_INFORMATION>(info);
  ASSERT_NE(bi, nullptr);
  EXPECT_EQ(bi->LegacyBusType, PCIBus);
  EXPECT_EQ(bi->BusNumber, 3u);
  ExFreePool(bi);

  ASSERT_EQ(Pnp(fPdo, IRP_MN_QUERY_RESOURCES, &info), STATUS_SUCCESS);
  auto* list = reinterpret_cast<PCM_RESOURCE_LIST>(info);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->List[0].BusNumber, 3u);
  const auto& partial = list->List[0].PartialResourceList;
  bool sawLine = false;
  for (ULONG i = 0; i < partial.Count; ++i)
    if (partial.PartialDescriptors[i].Type == CmResourceTypeInterrupt) {
      sawLine = true;
      EXPECT_EQ(partial.PartialDescriptors[i].Flags, 0) << "level-sensitive";
    }
  EXPECT_TRUE(sawLine);
  ExFreePool(list);
}

TEST_F(PciVideoBusFixture, AFullySpecifiedConnectionRunsTheRoutineAndDisconnects) {
  ULONG_PTR info = 0;
  ASSERT_EQ(Pnp(fPdo, IRP_MN_QUERY_RESOURCES, &info), STATUS_SUCCESS);
  auto* list = reinterpret_cast<PCM_RESOURCE_LIST>(info);
  ULONG vector = 0;
  const auto& partial = list->List[0].PartialResourceList;
  for (ULONG i = 0; i < partial.Count; ++i)
    if (partial.PartialDescriptors[i].Type == CmResourceTypeInterrupt)
      vector = partial.PartialDescriptors[i].u.Interrupt.Vector;
  ExFreePool(list);

  PKINTERRUPT interrupt = nullptr;
  IO_CONNECT_INTERRUPT_PARAMETERS p{};
  p.Version = CONNECT_LINE_BASED;
  EXPECT_EQ(IoConnectInterruptEx(&p), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(IoConnectInterruptEx(nullptr), STATUS_INVALID_PARAMETER);
  p.Version = CONNECT_FULLY_SPECIFIED;
  EXPECT_EQ(IoConnectInterruptEx(&p), STATUS_INVALID_PARAMETER) << "no device object";
  p.FullySpecified.PhysicalDeviceObject = fPdo;
  p.FullySpecified.InterruptObject = &interrupt;
  p.FullySpecified.ServiceRoutine = Isr;
  p.FullySpecified.ServiceContext = this;
  p.FullySpecified.Vector = vector;
  p.FullySpecified.Irql = 8;
  p.FullySpecified.SynchronizeIrql = 8;
  p.FullySpecified.InterruptMode = LevelSensitive;
  p.FullySpecified.ShareVector = TRUE;
  p.FullySpecified.ProcessorEnableMask = 1;
  ASSERT_EQ(IoConnectInterruptEx(&p), STATUS_SUCCESS);
  ASSERT_NE(interrupt, nullptr);

  platform::Clock::SetManual(true);
  fUnit->armedAt = platform::Clock::Now();
  platform::Clock::AdvanceMs(2);
  fBuses->SettlePci();
  EXPECT_EQ(gIsrCalls.load(), 2);
  fUnit->armedAt = -1;

  IO_DISCONNECT_INTERRUPT_PARAMETERS d{};
  d.Version = CONNECT_FULLY_SPECIFIED;
  d.ConnectionContext.InterruptObject = interrupt;
  IoDisconnectInterruptEx(&d);
  EXPECT_EQ(platform::wdm::ConnectedInterrupts(), 0u);
}

TEST_F(PciVideoBusFixture, TheFunctionMastersMemoryAboveFourGigabytes) {
  ULONG mapRegisters = 0;
  PDMA_ADAPTER adapter = Adapter(16 * 4096, &mapRegisters);
  ASSERT_NE(adapter, nullptr);
  PHYSICAL_ADDRESS logical{};
  auto* common = static_cast<uint32_t*>(adapter->DmaOperations->AllocateCommonBuffer(adapter, 4096, &logical, TRUE));
  ASSERT_NE(common, nullptr);
  EXPECT_GE(logical.QuadPart, 0x100000000LL);
  common[4] = 0;
  fUnit->target = static_cast<uint64_t>(logical.QuadPart) + 16;
  platform::Clock::SetManual(true);
  fUnit->armedAt = platform::Clock::Now();
  platform::Clock::AdvanceMs(3);
  fBuses->SettlePci();
  fUnit->armedAt = -1;
  EXPECT_EQ(fUnit->writes.load(), 3);
  EXPECT_EQ(common[4], 3u);
  fUnit->target = 0;
  adapter->DmaOperations->FreeCommonBuffer(adapter, 4096, logical, common, TRUE);
  adapter->DmaOperations->PutDmaAdapter(adapter);
  EXPECT_EQ(platform::bus::DmaObjectsOutstanding(), 0u);
}

TEST_F(PciVideoBusFixture, ShortMapRegistersFailALongerListAndTheDefaultComesBack) {
  ULONG mapRegisters = 0;
  PDMA_ADAPTER roomy = Adapter(1024 * 4096, &mapRegisters);
  ASSERT_NE(roomy, nullptr);
  EXPECT_EQ(mapRegisters, 1025u) << "a large transfer is not cut to a small default";
  roomy->DmaOperations->PutDmaAdapter(roomy);

  platform::bus::SetMapRegisterLimit(2);
  PDMA_ADAPTER adapter = Adapter(16 * 4096, &mapRegisters);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(mapRegisters, 2u);
  std::vector<uint8_t> data(5 * 4096);
  auto* start = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(data.data()) + 4095) & ~uintptr_t{4095});
  PMDL mdl = IoAllocateMdl(start, 3 * 4096, FALSE, FALSE, nullptr);
  ASSERT_NE(mdl, nullptr);
  MmProbeAndLockPages(mdl, KernelMode, IoReadAccess);
  ListSeen seen;
  EXPECT_EQ(adapter->DmaOperations->GetScatterGatherList(adapter, fPdo, mdl, start, 3 * 4096, OnList, &seen, TRUE),
            STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(seen.list, nullptr);
  ASSERT_EQ(adapter->DmaOperations->GetScatterGatherList(adapter, fPdo, mdl, start, 2 * 4096, OnList, &seen, TRUE),
            STATUS_SUCCESS);
  ASSERT_NE(seen.list, nullptr);
  EXPECT_EQ(seen.list->NumberOfElements, 2u);
  adapter->DmaOperations->PutScatterGatherList(adapter, seen.list, TRUE);
  adapter->DmaOperations->PutDmaAdapter(adapter);

  platform::bus::SetMapRegisterLimit(0);
  adapter = Adapter(16 * 4096, &mapRegisters);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(mapRegisters, 17u);
  adapter->DmaOperations->PutDmaAdapter(adapter);
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
  EXPECT_EQ(platform::bus::DmaObjectsOutstanding(), 0u);
}

}  // namespace
