// The Keldor's own re-clock (from its optical timer and word-clock work)
// takes the shell's API mutex, so it never interleaves with an API clock
// change on the configuration word and its request.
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

// Every write the checks make on their own threads happens with the API
// mutex taken: the provider looks at the mutex as each write runs. No
// other thread holds it, so a write that finds it free was made outside it.
TEST(KeldorReclockTest, TheChecksReclockOnlyUnderTheApiMutex) {
  interface_testing::InterfaceDriverMachine machine;
  ASSERT_TRUE(machine.Loaded());
  StatusBlock status = {};
  DriverHoster* host = DriverHoster::Instance(&status);
  ASSERT_NE(host, nullptr);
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
  constexpr uint64_t kConfig = RegisterMap::Address(RegisterMap::kConfigWord);
  int writes = 0, outside = 0;
  provider->onAccess = [&](bool write, uint64_t address, uint32_t) {
    if (!write || address != kConfig) return;
    ++writes;
    if (KeReadStateMutex(host->ApiMutex()) > 0) ++outside;
  };

  // The optical check, as its timer runs it, without a signal.
  ClockRoute route = {2, 1};
  model->SetClock(&status, route, 1, 0x40, 0);
  writes = outside = 0;
  provider->registers[DriverKeldor::kMeasureRegister] = 100;
  model->CheckOpticalSignal();
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(outside, 0);
  EXPECT_TRUE(model->IsSignalLost());
  ASSERT_FALSE(provider->Writes().empty());
  EXPECT_EQ(provider->Writes().back().second & 0x1F, 0x08u);  // internal at 48 kHz

  // The word-clock measurement, on the delayed work queue.
  route = {4, 1};
  model->SetClock(&status, route, 1, 0x40, 0);
  writes = outside = 0;
  provider->registers[DriverKeldor::kMeasureRegister] = 18000;
  model->HandleStatusFlags(0x10);
  ASSERT_TRUE(platform::wdm::SettleKernel());
  EXPECT_TRUE(model->IsExternalHighRate());
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(outside, 0);
  // The API's own clock change, for contrast, runs under the mutex the
  // API holds; here the test calls it without: the provider sees that.
  route = {0, 1};
  model->SetClock(&status, route, 1, 0x40, 0);
  EXPECT_EQ(outside, 1);

  provider->onAccess = nullptr;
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
