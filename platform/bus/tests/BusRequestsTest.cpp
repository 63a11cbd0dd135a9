// What a function driver asks of the simulated buses, sent straight to the
// children the buses report: IDs and capabilities, the 1394 configuration
// information and bus reset, the USB device descriptor, and on PCI Express
// the bus interface with configuration space and DMA.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/pcie/PcieUnit.h"
#include "platform/bus/1394.h"
#include "platform/bus/Buses.h"
#include "platform/bus/pci.h"
#include "platform/bus/usb.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"

namespace {

using hardware::BusFamily;

class BusFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    hardware::MachineDescription d;
    std::string error;
    ASSERT_TRUE(hardware::MachineDescription::Parse(
        "firewire Quiven product=0x21 unique=0x5A524E0000210001 model=0x77\n"
        "usb Sollen8USB product=87 release=0x0312 unique=0x42\n"
        "pcie Tavrikx product=71 device=0x0100 unique=0x43\n",
        &d, &error))
        << error;
    fSlots = fHardware.Apply(d);
    ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
    platform::wdm::SettleKernel();
  }
  void TearDown() override {
    std::string left;
    EXPECT_TRUE(fBuses->Stop(&left)) << left;
    fBuses.reset();
    EXPECT_EQ(platform::bus::DmaObjectsOutstanding(), 0u);
  }

  PDEVICE_OBJECT Child(size_t i) { return fBuses->ChildOf(fSlots[i]); }

  static NTSTATUS Internal(PDEVICE_OBJECT pdo, ULONG code, void* argument) {
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK io{};
    PIRP irp = IoBuildDeviceIoControlRequest(code, pdo, nullptr, 0, nullptr, 0, TRUE, &done, &io);
    if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = argument;
    if (IoCallDriver(pdo, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    return io.Status;
  }

  static NTSTATUS Pnp(PDEVICE_OBJECT pdo, UCHAR minor, void (*fill)(PIO_STACK_LOCATION, void*), void* data,
                      ULONG_PTR* information) {
    PIRP irp = IoAllocateIrp(pdo->StackSize, FALSE);
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_PNP;
    stack->MinorFunction = minor;
    if (fill) fill(stack, data);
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

  static std::vector<std::u16string> QueryId(PDEVICE_OBJECT pdo, BUS_QUERY_ID_TYPE type) {
    ULONG_PTR info = 0;
    const NTSTATUS status = Pnp(
        pdo, IRP_MN_QUERY_ID, [](PIO_STACK_LOCATION s, void* t) { s->Parameters.QueryId.IdType = *static_cast<BUS_QUERY_ID_TYPE*>(t); },
        &type, &info);
    std::vector<std::u16string> ids;
    if (!NT_SUCCESS(status) || !info) return ids;
    auto* text = reinterpret_cast<PWSTR>(info);
    for (PWSTR p = text; *p; p += ids.back().size() + 1) ids.emplace_back(p);
    ExFreePool(text);
    return ids;
  }

  std::unique_ptr<platform::wdm::Machine> fMachine = std::make_unique<platform::wdm::Machine>();
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
};

TEST_F(BusFixture, ChildrenReportTheirIdsAndCapabilities) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(QueryId(Child(0), BusQueryHardwareIDs), (V{u"1394\\5A524E&000021", u"1394\\5A524E&000077"}));
  EXPECT_EQ(QueryId(Child(0), BusQueryCompatibleIDs), (V{u"1394\\5A524E"}));
  EXPECT_EQ(QueryId(Child(0), BusQueryInstanceID), (V{u"5A524E0000210001"}));
  EXPECT_EQ(QueryId(Child(1), BusQueryDeviceID), (V{u"USB\\VID_524E&PID_0057&REV_0312"}));
  EXPECT_EQ(QueryId(Child(2), BusQueryHardwareIDs),
            (V{u"PCI\\VEN_524E&DEV_0100&SUBSYS_0047524E&REV_01", u"PCI\\VEN_524E&DEV_0100"}));

  DEVICE_CAPABILITIES caps{};
  caps.Size = sizeof(caps);
  caps.Version = 1;
  ASSERT_EQ(Pnp(Child(0), IRP_MN_QUERY_CAPABILITIES,
                [](PIO_STACK_LOCATION s, void* c) { s->Parameters.DeviceCapabilities.Capabilities = static_cast<PDEVICE_CAPABILITIES>(c); },
                &caps, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(caps.UniqueID, 1u);
  EXPECT_EQ(caps.SurpriseRemovalOK, 1u);
}

TEST_F(BusFixture, ConfigurationInfoAnswersSizesFirstThenTheUnitDirectoryInBusOrder) {
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
  ASSERT_EQ(Internal(Child(0), IOCTL_1394_CLASS, &irb), STATUS_SUCCESS);
  const ULONG size = irb.u.GetConfigurationInformation.UnitDirectoryBufferSize;
  ASSERT_EQ(size, 16u);  // header and three entries

  std::vector<uint8_t> directory(size);
  CONFIG_ROM rom{};
  std::memset(&irb, 0, sizeof irb);
  irb.FunctionNumber = REQUEST_GET_CONFIGURATION_INFO;
  irb.u.GetConfigurationInformation.ConfigRom = &rom;
  irb.u.GetConfigurationInformation.UnitDirectory = directory.data();
  irb.u.GetConfigurationInformation.UnitDirectoryBufferSize = size;
  ASSERT_EQ(Internal(Child(0), IOCTL_1394_CLASS, &irb), STATUS_SUCCESS);
  EXPECT_EQ(__builtin_bswap32(rom.CR_Signiture), 0x31333934u);
  auto quadlet = [&](size_t i) {
    uint32_t q;
    std::memcpy(&q, &directory[i * 4], 4);
    return __builtin_bswap32(q);
  };
  EXPECT_EQ(quadlet(0) >> 16, 3u);
  EXPECT_EQ(quadlet(2), 0x13000021u);
  const auto& location = irb.u.GetConfigurationInformation.UnitDirectoryLocation.IA_Destination_Offset;
  EXPECT_EQ(location.Off_High, 0xFFFFu);
  EXPECT_EQ(location.Off_Low, 0xF0000400u + 10 * 4);
}

TEST_F(BusFixture, BusResetWithThePerformFlagResetsTheBusAndWithoutItDoesNot) {
  auto unit = std::static_pointer_cast<hardware::FireWireUnit>(fHardware.Find(fSlots[0]));
  IRB irb{};
  irb.FunctionNumber = REQUEST_BUS_RESET;
  ASSERT_EQ(Internal(Child(0), IOCTL_1394_CLASS, &irb), STATUS_SUCCESS);
  EXPECT_EQ(fBuses->Generation1394(), 0u);
  irb.u.BusReset.fulFlags = BUS_RESET_FLAGS_PERFORM_RESET;
  ASSERT_EQ(Internal(Child(0), IOCTL_1394_CLASS, &irb), STATUS_SUCCESS);
  EXPECT_EQ(fBuses->Generation1394(), 1u);
  EXPECT_EQ(unit->BusResets(), 1u);
  irb.FunctionNumber = 9999;
  EXPECT_EQ(Internal(Child(0), IOCTL_1394_CLASS, &irb), STATUS_NOT_IMPLEMENTED);
}

TEST_F(BusFixture, UsbDeviceDescriptorCarriesTheProductAtOffsetTen) {
  USB_DEVICE_DESCRIPTOR descriptor{};
  URB urb{};
  UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_DEVICE_DESCRIPTOR_TYPE, 0, 0,
                               &descriptor, nullptr, sizeof(descriptor), nullptr);
  ASSERT_EQ(Internal(Child(1), IOCTL_INTERNAL_USB_SUBMIT_URB, &urb), STATUS_SUCCESS);
  EXPECT_EQ(urb.UrbHeader.Status, USBD_STATUS_SUCCESS);
  EXPECT_EQ(urb.UrbControlDescriptorRequest.TransferBufferLength, 18u);
  uint16_t product;
  std::memcpy(&product, reinterpret_cast<uint8_t*>(&descriptor) + 10, 2);
  EXPECT_EQ(product, 87);
  EXPECT_EQ(descriptor.bcdDevice, 0x0312);

  UsbBuildGetDescriptorRequest(&urb, sizeof(_URB_CONTROL_DESCRIPTOR_REQUEST), USB_STRING_DESCRIPTOR_TYPE, 1, 0,
                               &descriptor, nullptr, sizeof(descriptor), nullptr);
  EXPECT_FALSE(NT_SUCCESS(Internal(Child(1), IOCTL_INTERNAL_USB_SUBMIT_URB, &urb)));
  EXPECT_FALSE(USBD_SUCCESS(urb.UrbHeader.Status));
  // A 1394 request block on a USB device is not understood.
  IRB irb{};
  EXPECT_EQ(Internal(Child(1), IOCTL_1394_CLASS, &irb), STATUS_NOT_SUPPORTED);
}

TEST_F(BusFixture, PciBusInterfaceWritesConfigurationSpaceAndGivesTheDmaAdapter) {
  BUS_INTERFACE_STANDARD bus{};
  struct Query {
    BUS_INTERFACE_STANDARD* bus;
  } query{&bus};
  ASSERT_EQ(Pnp(Child(2), IRP_MN_QUERY_INTERFACE,
                [](PIO_STACK_LOCATION s, void* q) {
                  s->Parameters.QueryInterface.InterfaceType = &GUID_BUS_INTERFACE_STANDARD;
                  s->Parameters.QueryInterface.Size = sizeof(BUS_INTERFACE_STANDARD);
                  s->Parameters.QueryInterface.Version = 1;
                  s->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(static_cast<Query*>(q)->bus);
                },
                &query, nullptr),
            STATUS_SUCCESS);
  ASSERT_EQ(bus.Size, 64);
  ASSERT_EQ(bus.Version, 1);
  const uint32_t value = 0x11223344;
  EXPECT_EQ(bus.SetBusData(bus.Context, PCI_WHICHSPACE_CONFIG, const_cast<uint32_t*>(&value), 0x40, 4), 4u);
  auto unit = std::static_pointer_cast<hardware::PcieUnit>(fHardware.Find(fSlots[2]));
  uint32_t read = 0;
  unit->ReadConfig(0x40, &read, 4);
  EXPECT_EQ(read, value);
  EXPECT_EQ(bus.SetBusData(bus.Context, PCI_WHICHSPACE_ROM, &read, 0x40, 4), 0u);
  bus.InterfaceDereference(bus.Context);

  // The same interface on a FireWire child is not there.
  BUS_INTERFACE_STANDARD none{};
  query.bus = &none;
  EXPECT_EQ(Pnp(Child(0), IRP_MN_QUERY_INTERFACE,
                [](PIO_STACK_LOCATION s, void* q) {
                  s->Parameters.QueryInterface.InterfaceType = &GUID_BUS_INTERFACE_STANDARD;
                  s->Parameters.QueryInterface.Size = sizeof(BUS_INTERFACE_STANDARD);
                  s->Parameters.QueryInterface.Version = 1;
                  s->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(static_cast<Query*>(q)->bus);
                },
                &query, nullptr),
            STATUS_NOT_SUPPORTED);
}

struct ListSeen {
  PSCATTER_GATHER_LIST list = nullptr;
  KIRQL irql = PASSIVE_LEVEL;
};

void OnList(PDEVICE_OBJECT, PIRP, PSCATTER_GATHER_LIST list, PVOID context) {
  auto* seen = static_cast<ListSeen*>(context);
  seen->list = list;
  seen->irql = KeGetCurrentIrql();
}

TEST_F(BusFixture, DmaAdapterHandsOutCommonBuffersAndScatterGatherListsInItsAddressWindow) {
  for (BOOLEAN wide : {FALSE, TRUE}) {
    DEVICE_DESCRIPTION d{};
    d.Version = DEVICE_DESCRIPTION_VERSION;
    d.Master = TRUE;
    d.ScatterGather = TRUE;
    d.Dma32BitAddresses = TRUE;
    d.Dma64BitAddresses = wide;
    d.InterfaceType = PCIBus;
    d.MaximumLength = 16 * 4096;
    ULONG mapRegisters = 0;
    PDMA_ADAPTER adapter = IoGetDmaAdapter(Child(2), &d, &mapRegisters);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(mapRegisters, 17u);

    PHYSICAL_ADDRESS logical{};
    void* common = adapter->DmaOperations->AllocateCommonBuffer(adapter, 2 * 4096, &logical, TRUE);
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(logical.QuadPart % 4096, 0);
    EXPECT_EQ(logical.QuadPart >= 0x100000000LL, wide != 0);
    EXPECT_EQ(platform::bus::DmaTranslate(logical, 8192), common);
    logical.QuadPart += 100;
    EXPECT_EQ(platform::bus::DmaTranslate(logical, 4), static_cast<char*>(common) + 100);
    logical.QuadPart -= 100;

    // Three pages' worth starting 100 bytes into a page: four elements,
    // none contiguous with the next on the bus.
    std::vector<uint8_t> data(4 * 4096);
    auto* start = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(data.data()) + 4095) & ~uintptr_t{4095});
    PMDL mdl = IoAllocateMdl(start, 3 * 4096 + 100, FALSE, FALSE, nullptr);
    ASSERT_NE(mdl, nullptr);
    MmProbeAndLockPages(mdl, KernelMode, IoReadAccess);
    ListSeen seen;
    ASSERT_EQ(adapter->DmaOperations->GetScatterGatherList(adapter, Child(2), mdl, start + 100, 3 * 4096, OnList,
                                                           &seen, TRUE),
              STATUS_SUCCESS);
    ASSERT_NE(seen.list, nullptr);
    EXPECT_EQ(seen.irql, DISPATCH_LEVEL);
    ASSERT_EQ(seen.list->NumberOfElements, 4u);
    EXPECT_EQ(seen.list->Elements[0].Length, 4096u - 100);
    EXPECT_EQ(seen.list->Elements[3].Length, 100u);
    for (ULONG i = 0; i + 1 < 4; ++i)
      EXPECT_NE(seen.list->Elements[i].Address.QuadPart + seen.list->Elements[i].Length,
                seen.list->Elements[i + 1].Address.QuadPart);
    start[4096 + 5] = 0xA5;
    EXPECT_EQ(*static_cast<uint8_t*>(platform::bus::DmaTranslate(
                  PHYSICAL_ADDRESS{.QuadPart = seen.list->Elements[1].Address.QuadPart + 5}, 1)),
              0xA5);
    adapter->DmaOperations->PutScatterGatherList(adapter, seen.list, TRUE);
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
    adapter->DmaOperations->FreeCommonBuffer(adapter, 2 * 4096, logical, common, TRUE);
    adapter->DmaOperations->PutDmaAdapter(adapter);
    EXPECT_EQ(platform::bus::DmaObjectsOutstanding(), 0u);
  }
}

TEST_F(BusFixture, PulledUnitsChildLeavesTheBusAndAPluggedOneJoinsIt) {
  ASSERT_NE(Child(1), nullptr);
  ASSERT_TRUE(fHardware.Pull(fSlots[1]));
  EXPECT_EQ(fBuses->ChildOf(fSlots[1]), nullptr);
  const uint32_t again = fHardware.Plug(hardware::MakeUnit(hardware::MachineDescription::Default().units[0]));
  EXPECT_NE(fBuses->ChildOf(again), nullptr);
  platform::wdm::SettleKernel();
}

}  // namespace
