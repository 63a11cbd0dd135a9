// The numbered operations end to end: each client stub, through the real
// control device, selector switch and driver host, reaches a test unit with
// the values the caller gave, and the result and StatusBlock come back. The
// same row, run against a device id nobody has, answers the operation's
// unknown-device error and reaches no unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "clientapi/tests/DriverRowRun.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/host/QuorlaAPIImpl.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using interface_testing::TestAudioUnit;

using driver_rows::kDevice;
using driver_rows::kUnique;

char gModelToken;

// The client's notification thread calls these for the events and MIDI
// records the operations cause.
std::atomic<int> gEvents{0};
void OnEvent(uint64_t, uint32_t, uint32_t, uint32_t) { ++gEvents; }
const uint64_t kCallback = clientapi::CallbackWord(static_cast<clientapi::EventCallback>(OnEvent));

class DriverOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
    DriverHoster::SetAudioDeviceCreator(TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    ASSERT_TRUE(fMachine->Loaded());
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    ASSERT_NE(host, nullptr);
    host->AddDevice(reinterpret_cast<Driver*>(&gModelToken), kUnique, 12);
    fUnit = static_cast<TestAudioUnit*>(host->FindDevice(kDevice));
    ASSERT_NE(fUnit, nullptr);
  }
  void TearDown() override {
    zarnfw::DestroyApiSession();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
  }

  platform::testing::ScopedMachineRoot fRoot;
  // The settle timer of the arrival stays pending: no preference load runs
  // into the table.
  platform::testing::ScopedManualClock fClock;
  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  TestAudioUnit* fUnit = nullptr;
};

TEST_F(DriverOperationsTest, EveryOperationReachesTheUnitWithItsValues) {
  StatusBlock s{};
  const uint32_t client = zarnfw::RegisterClient(&s, 1, ClientTarget{kCallback, 0xC1, 0});
  ASSERT_EQ(s.code, 0u);
  ASSERT_EQ(client, DriverHoster::kFirstClientId);
  driver_rows::PrepareUnit(*fUnit);
  driver_rows::CallerMemory memory;
  const std::vector<driver_rows::Row> rows = driver_rows::DriverSideRows(memory, client, kCallback, *fUnit);
  const std::vector<uint32_t> covered = driver_rows::RunDriverRows(
      rows, *fUnit, [&](size_t index, uint64_t device) { return driver_rows::CallRow(rows[index], memory, device); });
  // Every operation of this family has a row.
  for (uint32_t op = 3; op <= 204; ++op) {
    if (driver_rows::IsCoreOperation(op)) continue;
    EXPECT_NE(std::find(covered.begin(), covered.end(), op), covered.end()) << op << " has no row";
  }
}

}  // namespace
