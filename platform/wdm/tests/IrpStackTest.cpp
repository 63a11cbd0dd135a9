// Device stacks and IRPs: attach and detach, stack locations, completion
// routines with the more-processing-required rule, pending requests,
// driver-built requests, IoReuseIrp and IoGetDeviceObjectPointer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BugCheckRecorder.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"

namespace {

using platform::wdm::Machine;
using wdmtest::BugCheckRecorder;

constexpr ULONG kCodeAnswer = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x810, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kCodePendLower = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x811, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kCodeSkip = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x812, METHOD_BUFFERED, FILE_ANY_ACCESS);

// The stack: "Upper" (a filter) over "Lower" (the function device).
struct Stack {
  std::mutex lock;
  std::vector<std::string> log;
  PDEVICE_OBJECT lower = nullptr;
  PDEVICE_OBJECT upper = nullptr;
  PDEVICE_OBJECT below = nullptr;  // what the upper device attached to
  PIRP pended = nullptr;
  void Add(std::string s) {
    std::lock_guard<std::mutex> l(lock);
    log.push_back(std::move(s));
  }
};
Stack gStack;

NTSTATUS Finish(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

NTSTATUS LowerDispatch(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  gStack.Add("lower major " + std::to_string(stack->MajorFunction) + " loc " + std::to_string(irp->CurrentLocation));
  EXPECT_EQ(stack->DeviceObject, device);
  if (stack->MajorFunction != IRP_MJ_DEVICE_CONTROL) return Finish(irp, STATUS_SUCCESS, 0);
  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case kCodeAnswer:
    case kCodeSkip:
      *static_cast<ULONG*>(irp->AssociatedIrp.SystemBuffer) = 0x1234;
      return Finish(irp, STATUS_SUCCESS, 4);
    case 4: {  // a raw code: the answer goes through the request's MDL
      if (!irp->MdlAddress) return Finish(irp, STATUS_INVALID_PARAMETER, 0);
      auto* out = static_cast<ULONG64*>(MmGetSystemAddressForMdlSafe(irp->MdlAddress, HighPagePriority));
      if (!out) return Finish(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
      *out = 0xFEEDFACECAFEBEEFull;
      return Finish(irp, STATUS_SUCCESS, 0);
    }
    case kCodePendLower:
      IoMarkIrpPending(irp);
      gStack.pended = irp;
      return STATUS_PENDING;
    default:
      return Finish(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

NTSTATUS UpperCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID context) {
  gStack.Add("upper completion " + std::string(static_cast<const char*>(context)) + " pending " +
             std::to_string(irp->PendingReturned));
  EXPECT_EQ(device, gStack.upper);
  if (irp->PendingReturned) IoMarkIrpPending(irp);
  if (NT_SUCCESS(irp->IoStatus.Status) && irp->AssociatedIrp.SystemBuffer)
    *static_cast<ULONG*>(irp->AssociatedIrp.SystemBuffer) += 1;
  return STATUS_SUCCESS;
}

NTSTATUS UpperDispatch(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  gStack.Add("upper major " + std::to_string(stack->MajorFunction) + " loc " + std::to_string(irp->CurrentLocation));
  if (stack->MajorFunction == IRP_MJ_DEVICE_CONTROL &&
      stack->Parameters.DeviceIoControl.IoControlCode == kCodeSkip) {
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(gStack.below, irp);
  }
  IoCopyCurrentIrpStackLocationToNext(irp);
  static char kName[] = "ctx";
  IoSetCompletionRoutine(irp, UpperCompletion, kName, TRUE, TRUE, TRUE);
  return IoCallDriver(gStack.below, irp);
}

NTSTATUS LowerEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  UNICODE_STRING name = RTL_CONSTANT_STRING(u"\\Device\\StackLower");
  UNICODE_STRING link = RTL_CONSTANT_STRING(u"\\DosDevices\\StackLower");
  NTSTATUS status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &gStack.lower);
  if (!NT_SUCCESS(status)) return status;
  IoCreateSymbolicLink(&link, &name);
  for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE, IRP_MJ_DEVICE_CONTROL})
    driver->MajorFunction[major] = LowerDispatch;
  driver->DriverUnload = [](PDRIVER_OBJECT) {
    UNICODE_STRING l = RTL_CONSTANT_STRING(u"\\DosDevices\\StackLower");
    IoDeleteSymbolicLink(&l);
    IoDeleteDevice(gStack.lower);
  };
  return STATUS_SUCCESS;
}

NTSTATUS UpperEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  NTSTATUS status = IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &gStack.upper);
  if (!NT_SUCCESS(status)) return status;
  gStack.below = IoAttachDeviceToDeviceStack(gStack.upper, gStack.lower);
  if (!gStack.below) return STATUS_NO_SUCH_DEVICE;
  for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLEANUP, IRP_MJ_CLOSE, IRP_MJ_DEVICE_CONTROL})
    driver->MajorFunction[major] = UpperDispatch;
  driver->DriverUnload = [](PDRIVER_OBJECT) {
    IoDetachDevice(gStack.below);
    IoDeleteDevice(gStack.upper);
  };
  return STATUS_SUCCESS;
}

class IrpStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gStack.log.clear();
    gStack.pended = nullptr;
    fMachine.RegisterDriver(u"StackLower", LowerEntry);
    fMachine.RegisterDriver(u"StackUpper", UpperEntry);
    ASSERT_EQ(fMachine.LoadDriver(u"StackLower"), STATUS_SUCCESS);
    ASSERT_EQ(fMachine.LoadDriver(u"StackUpper"), STATUS_SUCCESS);
  }
  void TearDown() override {
    platform::wdm::UnloadReport upper, lower;
    fMachine.UnloadDriver(u"StackUpper", &upper);
    fMachine.UnloadDriver(u"StackLower", &lower);
    EXPECT_TRUE(upper.Clean()) << upper.Describe();
    EXPECT_TRUE(lower.Clean()) << lower.Describe();
  }
  std::vector<std::string> TakeLog() {
    std::lock_guard<std::mutex> l(gStack.lock);
    std::vector<std::string> out;
    out.swap(gStack.log);
    return out;
  }
  Machine fMachine;
};

TEST_F(IrpStackTest, AttachBuildsTheStack) {
  EXPECT_EQ(gStack.below, gStack.lower);
  EXPECT_EQ(gStack.lower->AttachedDevice, gStack.upper);
  EXPECT_EQ(gStack.lower->StackSize, 1);
  EXPECT_EQ(gStack.upper->StackSize, 2);
  EXPECT_EQ(IoGetAttachedDevice(gStack.lower), gStack.upper);
  PDEVICE_OBJECT lower = IoGetLowerDeviceObject(gStack.upper);
  EXPECT_EQ(lower, gStack.lower);
  ObDereferenceObject(lower);
  EXPECT_EQ(IoGetLowerDeviceObject(gStack.lower), nullptr);
}

TEST_F(IrpStackTest, DriverBuiltRequestRunsDownAndCompletesUpWithItsEvent) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK iosb{};
  ULONG answer = 0;
  PIRP irp = IoBuildDeviceIoControlRequest(kCodeAnswer, gStack.upper, nullptr, 0, &answer, sizeof answer, FALSE,
                                           &done, &iosb);
  ASSERT_TRUE(irp);
  EXPECT_EQ(irp->RequestorMode, KernelMode);
  EXPECT_EQ(IoCallDriver(gStack.upper, irp), STATUS_SUCCESS);
  EXPECT_EQ(KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(iosb.Status, STATUS_SUCCESS);
  EXPECT_EQ(iosb.Information, 4u);
  EXPECT_EQ(answer, 0x1235u);  // the lower answer plus the upper completion's one
  std::vector<std::string> expected = {"upper major 14 loc 2", "lower major 14 loc 1", "upper completion ctx pending 0"};
  EXPECT_EQ(TakeLog(), expected);
}

TEST_F(IrpStackTest, KernelRequestCarriesAnMdlForItsOutputAndTheIoManagerFreesIt) {
  size_t mdlsBefore = platform::wdm::Pool::Allocations(ZARN_POOL_TAG("Mdl "));
  for (bool pool : {false, true}) {
    ULONG64 onStack = 0;
    auto* out = pool ? static_cast<ULONG64*>(ExAllocatePoolWithTag(NonPagedPool, 8, ZARN_POOL_TAG("TstO"))) : &onStack;
    *out = 0;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb{};
    PIRP irp = IoBuildDeviceIoControlRequest(4, gStack.lower, nullptr, 0, out, 8, FALSE, &done, &iosb);
    ASSERT_TRUE(irp);
    PMDL mdl = IoAllocateMdl(out, 8, FALSE, FALSE, irp);
    ASSERT_EQ(irp->MdlAddress, mdl);
    if (pool) {
      MmBuildMdlForNonPagedPool(mdl);
    } else {
      MmProbeAndLockPages(mdl, KernelMode, IoWriteAccess);
    }
    EXPECT_EQ(IoCallDriver(gStack.lower, irp), STATUS_SUCCESS);
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    EXPECT_EQ(iosb.Information, 0u);
    // The answer went through the MDL; the buffered copy of no bytes did not
    // overwrite it.
    EXPECT_EQ(*out, 0xFEEDFACECAFEBEEFull);
    if (pool) ExFreePool(out);
  }
  EXPECT_EQ(platform::wdm::Pool::Allocations(ZARN_POOL_TAG("Mdl ")), mdlsBefore);
  EXPECT_EQ(platform::wdm::LockedUserPages(), 0u);
}

TEST_F(IrpStackTest, SkippedLocationGoesDownWithoutACompletionRoutine) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK iosb{};
  ULONG answer = 0;
  PIRP irp =
      IoBuildDeviceIoControlRequest(kCodeSkip, gStack.upper, nullptr, 0, &answer, sizeof answer, FALSE, &done, &iosb);
  ASSERT_TRUE(irp);
  IoCallDriver(gStack.upper, irp);
  KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  EXPECT_EQ(answer, 0x1234u);
  // The lower driver sees the upper's own location (location 2).
  std::vector<std::string> expected = {"upper major 14 loc 2", "lower major 14 loc 2"};
  EXPECT_EQ(TakeLog(), expected);
}

TEST_F(IrpStackTest, PendingRequestCompletesLaterFromAnotherThread) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK iosb{};
  ULONG answer = 0;
  PIRP irp = IoBuildDeviceIoControlRequest(kCodePendLower, gStack.upper, nullptr, 0, &answer, sizeof answer, FALSE,
                                           &done, &iosb);
  ASSERT_TRUE(irp);
  EXPECT_EQ(IoCallDriver(gStack.upper, irp), STATUS_PENDING);
  LARGE_INTEGER poll;
  poll.QuadPart = 0;
  EXPECT_EQ(KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
  ASSERT_EQ(gStack.pended, irp);
  std::thread([&] {
    *static_cast<ULONG*>(irp->AssociatedIrp.SystemBuffer) = 7;
    Finish(irp, STATUS_SUCCESS, 4);
  }).join();
  KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  EXPECT_EQ(answer, 8u);
  EXPECT_EQ(TakeLog().back(), "upper completion ctx pending 1");
}

struct Reused {
  std::atomic<int> completions{0};
  KEVENT done;
};

NTSTATUS KeepIt(PDEVICE_OBJECT, PIRP, PVOID context) {
  auto* r = static_cast<Reused*>(context);
  ++r->completions;
  KeSetEvent(&r->done, IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

TEST_F(IrpStackTest, OwnIrpIsKeptByMoreProcessingRequiredAndReused) {
  platform::wdm::DriverScope scope(fMachine.Driver(u"StackUpper"));
  Reused reused;
  KeInitializeEvent(&reused.done, NotificationEvent, FALSE);
  PIRP irp = IoAllocateIrp(gStack.upper->StackSize, FALSE);
  ASSERT_TRUE(irp);
  ULONG buffer = 0;
  for (int round = 0; round < 3; ++round) {
    IoReuseIrp(irp, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(irp->IoStatus.Status, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(irp->CurrentLocation, irp->StackCount + 1);
    irp->AssociatedIrp.SystemBuffer = &buffer;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = kCodeAnswer;
    IoSetCompletionRoutine(irp, KeepIt, &reused, TRUE, TRUE, TRUE);
    KeClearEvent(&reused.done);
    IoCallDriver(gStack.upper, irp);
    KeWaitForSingleObject(&reused.done, Executive, KernelMode, FALSE, nullptr);
    EXPECT_EQ(irp->IoStatus.Status, STATUS_SUCCESS);
    EXPECT_EQ(buffer, 0x1235u);
    buffer = 0;
  }
  EXPECT_EQ(reused.completions.load(), 3);
  IoFreeIrp(irp);
}

TEST_F(IrpStackTest, CompletionRulesAreEnforced) {
  BugCheckRecorder bugs;
  platform::wdm::DriverScope scope(fMachine.Driver(u"StackUpper"));
  // A driver's own IRP completed to the top without a routine that keeps it.
  PIRP irp = IoAllocateIrp(1, FALSE);
  ASSERT_TRUE(irp);
  ULONG buffer = 0;
  irp->AssociatedIrp.SystemBuffer = &buffer;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = kCodeAnswer;
  IoCallDriver(gStack.lower, irp);
  EXPECT_TRUE(bugs.Saw("STATUS_MORE_PROCESSING_REQUIRED"));
  // Completing it once more is caught as well.
  bugs.Clear();
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  EXPECT_EQ(bugs.Count(), 1u);
  IoFreeIrp(irp);
  // No stack location left for the device.
  bugs.Clear();
  irp = IoAllocateIrp(1, FALSE);
  IoSetNextIrpStackLocation(irp);
  EXPECT_EQ(IoCallDriver(gStack.lower, irp), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(bugs.Codes(), std::vector<ULONG>{NO_MORE_IRP_STACK_LOCATIONS});
  IoFreeIrp(irp);
}

TEST_F(IrpStackTest, AnIrpInFlightCannotBeReusedOrFreed) {
  BugCheckRecorder bugs;
  platform::wdm::DriverScope scope(fMachine.Driver(u"StackUpper"));
  Reused reused;
  KeInitializeEvent(&reused.done, NotificationEvent, FALSE);
  PIRP irp = IoAllocateIrp(gStack.lower->StackSize, FALSE);
  ULONG buffer = 0;
  irp->AssociatedIrp.SystemBuffer = &buffer;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = IRP_MJ_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = kCodePendLower;
  IoSetCompletionRoutine(irp, KeepIt, &reused, TRUE, TRUE, TRUE);
  EXPECT_EQ(IoCallDriver(gStack.lower, irp), STATUS_PENDING);
  // The lower driver still holds it: neither call may touch it.
  IoReuseIrp(irp, STATUS_SUCCESS);
  IoFreeIrp(irp);
  EXPECT_EQ(bugs.Count(), 2u);
  EXPECT_TRUE(bugs.Saw("still in flight"));
  // It completes to its routine as sent; then it may be reused and freed.
  Finish(gStack.pended, STATUS_SUCCESS, 0);
  EXPECT_EQ(reused.completions.load(), 1);
  IoReuseIrp(irp, STATUS_SUCCESS);
  IoFreeIrp(irp);
  EXPECT_EQ(bugs.Count(), 2u);
}

TEST_F(IrpStackTest, DeviceObjectPointerOpensTheTopOfTheStack) {
  UNICODE_STRING name = RTL_CONSTANT_STRING(u"\\Device\\StackLower");
  PFILE_OBJECT file = nullptr;
  PDEVICE_OBJECT device = nullptr;
  ASSERT_EQ(IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &device), STATUS_SUCCESS);
  EXPECT_EQ(device, gStack.upper);
  EXPECT_EQ(file->DeviceObject, gStack.lower);
  EXPECT_EQ(platform::wdm::OpenFileObjects(gStack.lower), 1u);
  std::vector<std::string> opened = {"upper major 0 loc 2", "lower major 0 loc 1", "upper completion ctx pending 0",
                                     "upper major 18 loc 2", "lower major 18 loc 1",
                                     "upper completion ctx pending 0"};
  EXPECT_EQ(TakeLog(), opened);
  // Dropping the reference closes the file object.
  ObDereferenceObject(file);
  std::vector<std::string> closed = {"upper major 2 loc 2", "lower major 2 loc 1", "upper completion ctx pending 0"};
  EXPECT_EQ(TakeLog(), closed);
  EXPECT_EQ(platform::wdm::OpenFileObjects(gStack.lower), 0u);
  UNICODE_STRING missing = RTL_CONSTANT_STRING(u"\\Device\\Nothing");
  EXPECT_EQ(IoGetDeviceObjectPointer(&missing, FILE_ALL_ACCESS, &file, &device), STATUS_OBJECT_NAME_NOT_FOUND);
}

}  // namespace
