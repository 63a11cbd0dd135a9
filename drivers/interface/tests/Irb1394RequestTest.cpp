#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/Irb1394Request.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"

namespace {

// A stand-in for the 1394 bus driver: it records what reaches it and either
// completes at once with the status in the request block's first word or
// keeps the request pending until the test completes it.
struct Bus {
  PDEVICE_OBJECT device = nullptr;
  std::atomic<int> requests{0};
  ULONG lastCode = 0;
  PVOID lastBlock = nullptr;
  bool pend = false;
  PIRP pending = nullptr;
} gBus;

NTSTATUS BusInternalControl(PDEVICE_OBJECT, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  ++gBus.requests;
  gBus.lastCode = stack->Parameters.DeviceIoControl.IoControlCode;
  gBus.lastBlock = stack->Parameters.Others.Argument1;
  if (gBus.pend) {
    IoMarkIrpPending(irp);
    gBus.pending = irp;
    return STATUS_PENDING;
  }
  NTSTATUS status;
  std::memcpy(&status, gBus.lastBlock, sizeof(status));
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

void BusUnload(PDRIVER_OBJECT) {
  IoDeleteDevice(gBus.device);
  gBus.device = nullptr;
}

NTSTATUS BusEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = BusInternalControl;
  driver->DriverUnload = BusUnload;
  NTSTATUS status = IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_BUS_EXTENDER, 0, FALSE, &gBus.device);
  if (NT_SUCCESS(status)) gBus.device->Flags &= ~DO_DEVICE_INITIALIZING;
  return status;
}

struct Completions {
  std::atomic<int> calls{0};
  NTSTATUS lastStatus = STATUS_SUCCESS;
  RemoveGate* gate = nullptr;
  LONG inFlightDuringCall = -1;
  static NTSTATUS Routine(PDEVICE_OBJECT, PIRP irp, PVOID context) {
    auto* self = static_cast<Completions*>(context);
    self->lastStatus = irp->IoStatus.Status;
    if (self->gate) self->inFlightDuringCall = self->gate->InFlight();
    ++self->calls;
    return STATUS_MORE_PROCESSING_REQUIRED;  // the IRP is the request's own
  }
};

class Irb1394RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gBus.requests = 0;
    gBus.pend = false;
    gBus.pending = nullptr;
    fMachine.RegisterDriver(u"Zarn1394Bus", BusEntry);
    ASSERT_EQ(fMachine.LoadDriver(u"Zarn1394Bus"), STATUS_SUCCESS);
  }
  void TearDown() override {
    platform::wdm::UnloadReport report;
    fMachine.UnloadDriver(u"Zarn1394Bus", &report);
    EXPECT_TRUE(report.Clean()) << report.Describe();
  }
  platform::wdm::Machine fMachine;
};

TEST_F(Irb1394RequestTest, CarriesItsBlockToTheBusAndCompletesThroughTheOwnersRoutine) {
  Completions done;
  auto* request = new (std::nothrow) Irb1394Request(gBus.device, 64, nullptr, &Completions::Routine, &done);
  ASSERT_NE(request, nullptr);
  ASSERT_NE(request->Irp(), nullptr);
  const NTSTATUS statuses[] = {STATUS_SUCCESS, STATUS_IO_DEVICE_ERROR, STATUS_SUCCESS};
  for (NTSTATUS status : statuses) {
    std::memcpy(request->RequestBlock(), &status, sizeof(status));
    EXPECT_EQ(request->Submit(), status);
    EXPECT_EQ(gBus.lastCode, kIoctl1394Class);
    EXPECT_EQ(gBus.lastBlock, request->RequestBlock());
    EXPECT_EQ(done.lastStatus, status);  // the routine runs on errors too
  }
  EXPECT_EQ(done.calls, 3);
  EXPECT_EQ(gBus.requests, 3);
  delete request;
}

TEST_F(Irb1394RequestTest, HoldsTheOwnersGateUntilItsCompletionHasRun) {
  RemoveGate gate;
  Completions firstDone, secondDone;
  firstDone.gate = &gate;
  auto* first = new (std::nothrow) Irb1394Request(gBus.device, 16, &gate, &Completions::Routine, &firstDone);
  auto* second = new (std::nothrow) Irb1394Request(gBus.device, 16, &gate, &Completions::Routine, &secondDone);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  gBus.pend = true;
  EXPECT_EQ(first->Submit(), STATUS_PENDING);
  EXPECT_EQ(gate.InFlight(), 2);
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    gate.CloseAndWait();
    closed = true;
  });
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  EXPECT_FALSE(closed);
  // Closing: a further request of the owner never reaches the bus.
  const int before = gBus.requests;
  EXPECT_EQ(second->Submit(), STATUS_DELETE_PENDING);
  EXPECT_EQ(gBus.requests, before);
  EXPECT_EQ(secondDone.calls, 1);
  EXPECT_EQ(secondDone.lastStatus, STATUS_DELETE_PENDING);
  EXPECT_EQ(gate.Refused(), 1);
  EXPECT_EQ(firstDone.calls, 0);
  // The pending one completes: the owner's routine runs with the reference
  // still held, then the closer may go on.
  gBus.pending->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(gBus.pending, IO_NO_INCREMENT);
  closer.join();
  EXPECT_TRUE(closed);
  EXPECT_EQ(firstDone.calls, 1);
  EXPECT_EQ(firstDone.lastStatus, STATUS_SUCCESS);
  EXPECT_EQ(firstDone.inFlightDuringCall, 1);
  EXPECT_EQ(gate.InFlight(), 0);
  delete second;
  delete first;
}

TEST_F(Irb1394RequestTest, WithoutAnIrpNothingIsSent) {
  platform::wdm::Pool::SetFailureHook([](POOL_TYPE, SIZE_T bytes, ULONG tag) {
    return tag == DriverPool::kTag && bytes == 40;
  });
  Irb1394Request noBlock(gBus.device, 40, nullptr, &Completions::Routine, nullptr);
  platform::wdm::Pool::SetFailureHook(nullptr);
  EXPECT_EQ(noBlock.Irp(), nullptr);
  EXPECT_EQ(noBlock.Submit(), STATUS_INSUFFICIENT_RESOURCES);
  Irb1394Request noDevice(nullptr, 40, nullptr, &Completions::Routine, nullptr);
  EXPECT_EQ(noDevice.Submit(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(gBus.requests, 0);
}

}  // namespace
