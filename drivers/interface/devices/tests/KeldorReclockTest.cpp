// The Keldor's own re-clock (from its optical timer and word-clock work)
// waits for the shell's API mutex, so it never interleaves with an API
// clock change on the configuration word and its request.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "drivers/interface/devices/DriverKeldor.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/RegisterMap.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "platform/wdm/ke.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/devices/tests/ModelOnFakeProvider.h"
#include "platform/win32/clock.h"

namespace {

using model_test::FakeProvider;
using model_test::MakeNextProvider;
using model_test::NextProvider;

TEST(KeldorReclockTest, TheOpticalCheckReclocksOnlyUnderTheApiMutex) {
  interface_testing::InterfaceDriverMachine machine;
  ASSERT_TRUE(machine.Loaded());
  StatusBlock status = {};
  DriverHoster* host = DriverHoster::Instance(&status);
  ASSERT_NE(host, nullptr);
  Driver::SetProviderMaker(&MakeNextProvider);
  FakeProvider* provider = new FakeProvider;
  NextProvider() = provider;
  DeviceContext context;
  DriverKeldor* model = new (std::nothrow) DriverKeldor(2, context, nullptr, FindModelDescriptor(1), kBusFireWire);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->Start(), STATUS_SUCCESS);
  ClockRoute route = {2, 1};
  model->SetClock(&status, route, 1, 0x40, 0);
  provider->log.clear();
  provider->registers[DriverKeldor::kMeasureRegister] = 100;  // no signal

  // An API operation holds the mutex.
  ASSERT_EQ(KeWaitForSingleObject(host->ApiMutex(), Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  // The machine's own threads that sleep already.
  const int sleeping = platform::Clock::BlockedThreads();
  std::atomic<bool> done{false};
  std::thread check([&] {
    model->CheckOpticalSignal();
    done = true;
  });
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(sleeping + 1));
  // The check waits its turn: not finished, nothing sent.
  EXPECT_FALSE(done);
  KeReleaseMutex(host->ApiMutex(), FALSE);
  check.join();
  EXPECT_TRUE(done);
  ASSERT_FALSE(provider->Writes().empty());
  EXPECT_EQ(provider->Writes().back().first, RegisterMap::Address(RegisterMap::kConfigWord));
  EXPECT_EQ(provider->Writes().back().second & 0x1F, 0x08u);  // internal at 48 kHz

  delete model;
  Driver::SetProviderMaker(nullptr);
  DriverHoster::DestroyInstance();
}

}  // namespace

namespace {

// Status flag bit 4 queues one word-clock check on the delayed work queue,
// under the device's I/O guard; none while the device is being removed.
TEST(KeldorWordClockWorkTest, StatusBit4MeasuresOnTheWorkQueue) {
  interface_testing::InterfaceDriverMachine machine;
  ASSERT_TRUE(machine.Loaded());
  Driver::SetProviderMaker(&MakeNextProvider);
  FakeProvider* provider = new FakeProvider;
  NextProvider() = provider;
  RemoveGate guard;
  DeviceContext context;
  context.deviceObject = machine.ControlDevice();
  context.ioGuard = &guard;
  DriverKeldor* model = new (std::nothrow) DriverKeldor(2, context, nullptr, FindModelDescriptor(1), kBusFireWire);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->Start(), STATUS_SUCCESS);
  StatusBlock status = {};
  ClockRoute route = {4, 1};
  model->SetClock(&status, route, 1, 0x40, 0);
  provider->registers[DriverKeldor::kMeasureRegister] = 18000;

  EXPECT_FALSE(model->HandleStatusFlags(0x10));
  ASSERT_TRUE(platform::wdm::SettleKernel());
  EXPECT_TRUE(model->IsExternalHighRate());
  EXPECT_EQ(guard.InFlight(), 1);  // the work gave its hold back

  provider->registers[DriverKeldor::kMeasureRegister] = 40000;
  guard.CloseAndWait();
  model->HandleStatusFlags(0x10);
  ASSERT_TRUE(platform::wdm::SettleKernel());
  EXPECT_EQ(guard.Refused(), 1);
  EXPECT_TRUE(model->IsExternalHighRate());  // nothing measured meanwhile
  guard.Reopen();
  EXPECT_TRUE(model->HandleStatusFlags(0x14));  // bit 2 asks for a reset
  ASSERT_TRUE(platform::wdm::SettleKernel());
  EXPECT_FALSE(model->IsExternalHighRate());

  delete model;
  Driver::SetProviderMaker(nullptr);
}

}  // namespace
