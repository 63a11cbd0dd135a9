#include <gtest/gtest.h>

#include <cstring>

#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/MdlHelpers.h"
#include "drivers/interface/shell/SubRequest.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"

namespace {

// A function driver that sits on a root-enumerated device and passes every
// Plug and Play and power request down, as the interface driver does for
// the requests it does not handle itself.
struct Extension {
  PDEVICE_OBJECT lower;
};
PDEVICE_OBJECT gFunctionDevice = nullptr;

NTSTATUS PassDown(PDEVICE_OBJECT device, PIRP irp) {
  PDEVICE_OBJECT lower = static_cast<Extension*>(device->DeviceExtension)->lower;
  const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
  const UCHAR major = IoGetCurrentIrpStackLocation(irp)->MajorFunction;
  IoSkipCurrentIrpStackLocation(irp);
  const NTSTATUS status = IoCallDriver(lower, irp);
  if (major == IRP_MJ_PNP && minor == IRP_MN_REMOVE_DEVICE) {
    IoDetachDevice(lower);
    IoDeleteDevice(device);
    gFunctionDevice = nullptr;
  }
  return status;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physical) {
  PDEVICE_OBJECT device = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(Extension), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  static_cast<Extension*>(device->DeviceExtension)->lower = IoAttachDeviceToDeviceStack(device, physical);
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  gFunctionDevice = device;
  return STATUS_SUCCESS;
}

void Unload(PDRIVER_OBJECT) {}

NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->DriverExtension->AddDevice = AddDevice;
  driver->MajorFunction[IRP_MJ_PNP] = PassDown;
  driver->MajorFunction[IRP_MJ_POWER] = PassDown;
  driver->DriverUnload = Unload;
  return STATUS_SUCCESS;
}

class FunctionDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fMachine.RegisterDriver(u"ZarnProbe", Entry);
    ASSERT_EQ(fMachine.AddRootDevice(u"ZarnProbe", {u"ROOT\\ZARNPROBE"}, &fPhysical), STATUS_SUCCESS);
    ASSERT_NE(gFunctionDevice, nullptr);
  }
  void TearDown() override {
    platform::wdm::UnloadReport report;
    fMachine.UnloadDriver(u"ZarnProbe", &report);
    EXPECT_TRUE(report.Clean()) << report.Describe();
  }
  platform::wdm::Machine fMachine;
  PDEVICE_OBJECT fPhysical = nullptr;
};

TEST_F(FunctionDeviceTest, PhysicalDeviceObjectComesFromTheTargetRelation) {
  const LONG references = fPhysical->ReferenceCount;
  PDEVICE_OBJECT physical = nullptr;
  EXPECT_EQ(GetPhysicalDeviceObject(gFunctionDevice, &physical), STATUS_SUCCESS);
  EXPECT_EQ(physical, fPhysical);
  // The relation list is freed and its reference dropped.
  EXPECT_EQ(fPhysical->ReferenceCount, references);
  EXPECT_EQ(platform::wdm::Pool::Allocations(ZarnPoolTag("PnpR")), 0u);
  EXPECT_EQ(GetPhysicalDeviceObject(nullptr, &physical), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(physical, nullptr);
}

TEST_F(FunctionDeviceTest, PhysicalDeviceQueryWithoutMemoryFailsCleanly) {
  platform::wdm::Pool::SetFailureHook([](POOL_TYPE, SIZE_T, ULONG) { return true; });
  PDEVICE_OBJECT physical = fPhysical;
  const NTSTATUS status = GetPhysicalDeviceObject(gFunctionDevice, &physical);
  platform::wdm::Pool::SetFailureHook(nullptr);
  EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(physical, nullptr);
}

NTSTATUS KeepIrp(PDEVICE_OBJECT, PIRP, PVOID) { return STATUS_MORE_PROCESSING_REQUIRED; }

size_t KernelAllocations() {
  size_t n = 0;
  for (const auto& usage : platform::wdm::Pool::Usage()) n += usage.allocations;
  return n;
}

TEST_F(FunctionDeviceTest, SubRequestOwnsAnIrpForTheTargetsStackAndIsReusable) {
  const size_t before = KernelAllocations();
  int context = 0;
  {
    SubRequest request(gFunctionDevice, KeepIrp, &context, &context);
    PIRP irp = request.Irp();
    ASSERT_NE(irp, nullptr);
    EXPECT_EQ(irp->StackCount, gFunctionDevice->StackSize);
    EXPECT_EQ(request.Target(), gFunctionDevice);
    EXPECT_EQ(request.Context(), &context);
    // A used request: stack moved, status and information set.
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = IRP_MN_QUERY_DEVICE_RELATIONS;
    next->Parameters.QueryDeviceRelations.Type = BusRelations;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    IoSetCompletionRoutine(irp, KeepIrp, nullptr, TRUE, TRUE, TRUE);
    IoCallDriver(gFunctionDevice, irp);
    const UCHAR flags = irp->AllocationFlags;
    ReuseIrp(irp, STATUS_PENDING);
    EXPECT_EQ(irp->IoStatus.Status, STATUS_PENDING);
    EXPECT_EQ(irp->IoStatus.Information, 0u);
    EXPECT_EQ(irp->CurrentLocation, irp->StackCount + 1);
    EXPECT_EQ(irp->AllocationFlags, flags);
    EXPECT_EQ(IoGetNextIrpStackLocation(irp)->CompletionRoutine, nullptr);
  }
  SubRequest without(nullptr, KeepIrp, nullptr, nullptr);
  EXPECT_EQ(without.Irp(), nullptr);
  EXPECT_EQ(KernelAllocations(), before);  // the IRP went with its request
}

TEST(RequestRecord, ResetZeroesTheWholeRecordAndStoresTheKind) {
  struct Record {
    RequestRecord head;
    uint32_t words[6];
  } record;
  std::memset(&record, 0xCC, sizeof(record));
  RequestRecord::Reset(&record.head, sizeof(record), 9);
  EXPECT_EQ(record.head.kind, 9u);
  for (uint32_t w : record.words) EXPECT_EQ(w, 0u);
}

TEST(MdlHelpers, NonPagedBufferGetsMappingsOfItsOwnThatShareItsBytes) {
  platform::wdm::Machine machine;
  EXPECT_EQ(BuildNonPagedMdl(nullptr, 64), nullptr);
  auto* buffer = static_cast<uint8_t*>(DriverPool::Allocate(PAGE_SIZE));
  ASSERT_NE(buffer, nullptr);
  PMDL mdl = BuildNonPagedMdl(buffer, PAGE_SIZE);
  ASSERT_NE(mdl, nullptr);
  EXPECT_TRUE(mdl->MdlFlags & MDL_SOURCE_IS_NONPAGED_POOL);
  EXPECT_EQ(MapMdlSystem(mdl), buffer);  // pool already has a system address

  auto* user = static_cast<uint8_t*>(MapMdl(mdl, UserMode));
  ASSERT_NE(user, nullptr);
  EXPECT_NE(user, buffer);
  EXPECT_FALSE(mdl->MdlFlags & MDL_SOURCE_IS_NONPAGED_POOL);
  EXPECT_TRUE(mdl->MdlFlags & MDL_PAGES_LOCKED);
  EXPECT_FALSE(mdl->MdlFlags & MDL_MAPPING_CAN_FAIL);  // restored
  auto* kernel = static_cast<uint8_t*>(MapMdl(mdl, KernelMode));
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(kernel, buffer);
  EXPECT_EQ(MapMdlSystem(mdl), kernel);
  user[10] = 0x5A;
  EXPECT_EQ(buffer[10], 0x5A);
  EXPECT_EQ(kernel[10], 0x5A);
  MmUnmapLockedPages(kernel, mdl);
  MmUnmapLockedPages(user, mdl);

  // A mapping that cannot be made answers null instead of raising, and the
  // caller's flags come back as they were.
  mdl->MdlFlags |= MDL_MAPPING_CAN_FAIL;
  platform::wdm::SetMappingFailureHook([](KPROCESSOR_MODE) { return true; });
  EXPECT_EQ(MapMdl(mdl, UserMode), nullptr);
  EXPECT_EQ(MapMdl(mdl, KernelMode), nullptr);
  platform::wdm::SetMappingFailureHook(nullptr);
  EXPECT_TRUE(mdl->MdlFlags & MDL_MAPPING_CAN_FAIL);
  EXPECT_EQ(platform::wdm::UserMappingCount(), 0u);
  FreeNonPagedMdl(mdl);
  {
    MdlHolder holder(BuildNonPagedMdl(buffer, 16));
    EXPECT_NE(holder.Get(), nullptr);
  }
  DriverPool::Free(buffer);
  EXPECT_EQ(platform::wdm::Pool::Allocations(DriverPool::kTag), 0u);
}

}  // namespace
