// Removing the bus: its clients are told to disconnect (they remove their
// children), the child devices go, the interface is disabled and every
// driver unloads clean; a child that its function driver keeps busy is
// waited for a bounded time only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "drivers/bus/BusDriver.h"
#include "drivers/bus/include/ChildBus.h"
#include "drivers/bus/testing/BusTestMachine.h"
#include "drivers/bus/testing/TestBusClient.h"
#include "drivers/bus/testing/TestFunctionDriver.h"
#include "platform/win32/clock.h"

namespace {

using bustest::BusTestMachine;

NTSTATUS CountArrival(PVOID, PVOID context) {
  ++*static_cast<int*>(context);
  return STATUS_SUCCESS;
}

// Enabled bus interfaces right now, as a newly registering client sees them.
int EnabledBusInterfaces() {
  int arrivals = 0;
  PVOID entry = nullptr;
  EXPECT_EQ(IoRegisterPlugPlayNotification(EventCategoryDeviceInterfaceChange,
                                           PNPNOTIFY_DEVICE_INTERFACE_INCLUDE_EXISTING_INTERFACES,
                                           const_cast<GUID*>(&kChildBusInterfaceGuid), nullptr, CountArrival,
                                           &arrivals, &entry),
            STATUS_SUCCESS);
  IoUnregisterPlugPlayNotification(entry);
  return arrivals;
}

void ExpectCleanUnload(platform::wdm::Machine& machine, const char16_t* service) {
  platform::wdm::UnloadReport report;
  ASSERT_EQ(machine.UnloadDriver(service, &report), STATUS_SUCCESS);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

TEST(Teardown, RemovingTheBusDisconnectsClientsDeletesChildrenAndEverythingUnloadsClean) {
  BusTestMachine test;
  LONG start = bustest::ParentObject().References();
  ASSERT_EQ(test.LoadClient(), STATUS_SUCCESS);
  test.AdvanceMs(2000);
  ASSERT_EQ(test.Children().size(), 2u);
  EXPECT_EQ(EnabledBusInterfaces(), 1);

  ASSERT_EQ(test.Machine().RemoveDevice(test.BusPdo()), STATUS_SUCCESS);
  test.Settle();
  EXPECT_EQ(bustest::ClientState().disconnects, 1);
  EXPECT_EQ(bustest::ClientState().bus, nullptr);
  EXPECT_TRUE(bustest::ClientState().ids.empty());
  EXPECT_EQ(bustest::ParentObject().References(), start);
  EXPECT_EQ(platform::wdm::LookupDevice(kChildBusDeviceName), nullptr);
  EXPECT_EQ(EnabledBusInterfaces(), 0);
  EXPECT_TRUE(test.Machine().Devices().empty());
  for (const auto& f : bustest::FunctionInstances()) {
    EXPECT_TRUE(f.removed);
    EXPECT_EQ(f.parent, nullptr);
  }
  for (const char16_t* service :
       {kChildBusServiceName, bustest::kTestClientService, bustest::kWaveFunctionService, bustest::kMidiFunctionService})
    ExpectCleanUnload(test.Machine(), service);
}

TEST(Teardown, AChildKeptBusyIsWaitedForABoundedTimeThenDetached) {
  BusTestMachine test;
  ASSERT_EQ(test.LoadClient(), STATUS_SUCCESS);
  test.AdvanceMs(2000);
  ASSERT_EQ(test.Children().size(), 2u);
  // The MIDI child's function driver never marks it idle again.
  bustest::SetFunctionBusy(254, true);
  platform::wdm::DebugLog::Clear();
  // The teardown waits on the machine clock; move it once the wait began.
  std::thread clock([] {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::Clock::NextDeadline() == platform::kNever && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    platform::Clock::AdvanceMs(kSoftwareBusTeardownWaitMs);
  });
  EXPECT_EQ(test.Machine().RemoveDevice(test.BusPdo()), STATUS_SUCCESS);
  clock.join();
  test.Settle();
  EXPECT_TRUE(platform::wdm::DebugLog::Contains("ZarnBus: 1 child device(s) still busy after 5000 ms; detaching them"))
      << platform::wdm::DebugLog::Text();
  EXPECT_EQ(platform::wdm::LookupDevice(kChildBusDeviceName), nullptr);
  for (const char16_t* service :
       {kChildBusServiceName, bustest::kTestClientService, bustest::kWaveFunctionService, bustest::kMidiFunctionService})
    ExpectCleanUnload(test.Machine(), service);
}

// A client that does not unregister itself when told to disconnect is
// unregistered by the bus, so the removal ends.
TEST(Teardown, AClientThatStaysRegisteredDoesNotHoldTheRemovalUp) {
  BusTestMachine test;
  ASSERT_EQ(test.LoadClient(), STATUS_SUCCESS);
  ChildBus* bus = bustest::ClientState().bus;
  ASSERT_NE(bus, nullptr);
  struct Stubborn : BusClient {
    int disconnects = 0;
    void Disconnect() override { ++disconnects; }
  } stubborn;
  ASSERT_TRUE(bus->RegisterClient(&stubborn));
  ChildDescription description{};
  std::strcpy(description.hardwareId, "ZarnTest\\Stubborn");
  ASSERT_NE(bus->AddChild(&stubborn, &description), 0u);
  test.AdvanceMs(2000);
  ASSERT_EQ(test.Children().size(), 3u);
  EXPECT_EQ(test.Machine().RemoveDevice(test.BusPdo()), STATUS_SUCCESS);
  EXPECT_EQ(stubborn.disconnects, 1);
  EXPECT_EQ(bustest::ClientState().disconnects, 1);
  for (const char16_t* service :
       {kChildBusServiceName, bustest::kTestClientService, bustest::kWaveFunctionService, bustest::kMidiFunctionService})
    ExpectCleanUnload(test.Machine(), service);
}

}  // namespace
