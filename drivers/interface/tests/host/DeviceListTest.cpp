#include <gtest/gtest.h>

#include <vector>

#include "drivers/interface/tests/host/HostTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace host_test;

std::vector<uint32_t> Codes(const std::vector<Event>& events) {
  std::vector<uint32_t> codes;
  for (const Event& e : events) codes.push_back(e.code);
  return codes;
}

class DeviceListTest : public ::testing::Test {
 protected:
  std::vector<uint64_t> UniqueIds() {
    std::vector<uint64_t> ids;
    for (uint32_t i = 0; i < Host().DeviceCount(); ++i) ids.push_back(Host().DeviceAt(i)->GetUniqueId());
    return ids;
  }
  DriverHoster& Host() { return fMachine.Host(); }

  platform::testing::ScopedManualClock fClock;
  HostMachine fMachine;
};

TEST_F(DeviceListTest, ArrivalsAreSortedByUniqueIdAndAnnounced) {
  ApiClient client;
  ASSERT_NE(client.Register(1), 0u);
  // Unsigned compare: the top bit sorts last.
  for (uint64_t id : {0x30ULL, 0x8000'0000'0000'0001ULL, 0x10ULL, 0x20ULL}) fMachine.Arrive(id);
  EXPECT_EQ(UniqueIds(), (std::vector<uint64_t>{0x10, 0x20, 0x30, 0x8000'0000'0000'0001ULL}));
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(Host().DeviceAt(i)->IsConnected()) << i;
  EXPECT_EQ(Host().CountConnected(), 4u);
  EXPECT_EQ(Host().InputChannelTotal(), 8);
  EXPECT_EQ(Host().OutputChannelTotal(), 8);
  std::vector<Event> events = client.Events();
  EXPECT_EQ(Codes(events), (std::vector<uint32_t>{16, 16, 16, 16}));
  for (const Event& e : events) {
    EXPECT_EQ(e.first, 0u);
    EXPECT_EQ(e.second, 0u);
  }
}

TEST_F(DeviceListTest, ModelsWithoutDeviceClassCreateNothing) {
  ApiClient client;
  ASSERT_NE(client.Register(1), 0u);
  for (uint32_t model : {17u, 19u, 23u, 25u, 200u}) {
    fMachine.Arrive(0x40 + model, model);
    EXPECT_EQ(Host().DeviceCount(), 0u) << model;
  }
  EXPECT_TRUE(client.Events().empty());
  for (uint32_t model : {0u, 5u, 12u, 16u, 18u, 20u, 22u, 24u}) EXPECT_TRUE(DriverHoster::ModelHasDeviceClass(model));
}

TEST_F(DeviceListTest, DevicesOfOneModelAreNumberedInListOrder) {
  FakeAudioDevice* b = fMachine.Arrive(0x200, 12);
  EXPECT_EQ(b->suffix, u"");
  FakeAudioDevice* a = fMachine.Arrive(0x100, 12);
  FakeAudioDevice* other = fMachine.Arrive(0x150, 7);
  EXPECT_EQ(a->suffix, u" #1");
  EXPECT_EQ(b->suffix, u" #2");
  EXPECT_EQ(other->suffix, u"");
}

TEST_F(DeviceListTest, RemovalKeepsTheDeviceAndItsPlaceUntilReturn) {
  ApiClient client;
  ASSERT_NE(client.Register(1), 0u);
  fMachine.Arrive(0x10);
  FakeAudioDevice* second = fMachine.Arrive(0x20);
  second->rateMult = 77;  // a setting the device keeps while away
  client.Events();

  Host().RemoveDevice(second);
  EXPECT_EQ(Host().DeviceCount(), 2u);
  EXPECT_FALSE(second->IsConnected());
  EXPECT_FALSE(second->HasDriverModel());
  EXPECT_EQ(Host().InputChannelTotal(), 2);
  std::vector<Event> events = client.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 8u);
  EXPECT_EQ(events[0].first, 1u);  // devices still connected

  // Back before a rebuild: the same object at the same position.
  EXPECT_EQ(fMachine.Arrive(0x20, 12, 2), second);
  EXPECT_EQ(Host().DeviceAt(1), second);
  EXPECT_TRUE(second->IsConnected());
  EXPECT_EQ(Host().InputChannelTotal(), 4);
  EXPECT_EQ(FakeAudioDevice::sLive, 2);
}

TEST_F(DeviceListTest, ADeviceThatIsNotReadyStaysDisconnected) {
  FakeAudioDevice::sNextInputs = 4;
  Host().AddDevice(ModelToken(1), 0x10, 12);
  FakeAudioDevice* device = fMachine.Device(0x10);
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->IsConnected());
  // A model that is not ready keeps a newly bound device offline.
  Host().RemoveDevice(device);
  device->ready = false;
  fMachine.Arrive(0x10);
  EXPECT_FALSE(device->IsConnected());
  EXPECT_EQ(Host().InputChannelTotal(), 0);
  device->ready = true;
  Host().ReconfigureAndNotify();
  EXPECT_TRUE(device->IsConnected());
  EXPECT_EQ(Host().InputChannelTotal(), 4);
}

TEST_F(DeviceListTest, RebuildDropsDevicesWithoutModelAndRenumbers) {
  ApiClient client;
  ASSERT_NE(client.Register(1), 0u);
  FakeAudioDevice* first = fMachine.Arrive(0x10, 12);
  FakeAudioDevice* second = fMachine.Arrive(0x20, 12);
  EXPECT_EQ(first->suffix, u" #1");
  // Nothing to drop: no rebuild is queued.
  Host().RequestRebuild();
  Host().RemoveDevice(first);
  client.Events();

  Host().RequestRebuild();
  std::vector<Event> events = client.WaitForEvent(32);
  EXPECT_EQ(Codes(events), (std::vector<uint32_t>{32}));
  EXPECT_EQ(Host().DeviceCount(), 1u);
  EXPECT_EQ(Host().DeviceAt(0), second);
  EXPECT_EQ(second->suffix, u"");
  EXPECT_EQ(FakeAudioDevice::sLive, 1);
  // Device ids of the dropped device name nothing now.
  StatusBlock status{};
  EXPECT_EQ(Host().IsDeviceConnected(&status, DeviceIdOf(0x10)), 0u);
  EXPECT_EQ(status.code, 27u);
}

TEST_F(DeviceListTest, ChildMaskFollowsChannelTotalsAndExclusiveClient) {
  FakeBusClient& bus = fMachine.Bus();
  FakeAudioDevice::sNextOutputs = 0;
  fMachine.Arrive(0x10);
  EXPECT_EQ(bus.LastMask(), 4u);  // inputs only: MIDI child alone
  FakeAudioDevice::sNextOutputs = 2;
  fMachine.Arrive(0x20);
  EXPECT_EQ(bus.LastMask(), 5u);

  ApiClient client;
  const uint32_t exclusive = client.Register(3);
  ASSERT_NE(exclusive, 0u);
  EXPECT_TRUE(Host().ExclusiveClient());
  EXPECT_EQ(bus.LastMask(), 4u);
  StatusBlock status{};
  Host().UnregisterClient(&status, exclusive);
  EXPECT_FALSE(Host().ExclusiveClient());
  EXPECT_EQ(bus.LastMask(), 5u);

  // The last connected device with outputs goes: the wave child goes too.
  Host().RemoveDevice(fMachine.Device(0x20));
  EXPECT_EQ(bus.LastMask(), 4u);
  // Every change reached the bus after the API mutex was let go.
  EXPECT_EQ(bus.masksUnderApiMutex, 0);
}

TEST_F(DeviceListTest, SettledArrivalsAnnounceNewSettings) {
  ApiClient client;
  ASSERT_NE(client.Register(1), 0u);
  fMachine.Arrive(0x10);
  EXPECT_EQ(Codes(client.Events()), (std::vector<uint32_t>{16}));
  platform::Clock::AdvanceMs(DriverHoster::kSettleMs);
  EXPECT_EQ(Codes(client.WaitForEvent(32)), (std::vector<uint32_t>{32}));
}

TEST_F(DeviceListTest, EngineResetReachesEveryDeviceOnTheWorker) {
  FakeAudioDevice* a = fMachine.Arrive(0x10);
  FakeAudioDevice* b = fMachine.Arrive(0x20);
  FakeAudioDevice::sResetSeen = CreateSemaphoreW(nullptr, 0, 100, nullptr);
  Host().RequestEngineReset(661);
  WaitForSingleObject(FakeAudioDevice::sResetSeen, INFINITE);
  WaitForSingleObject(FakeAudioDevice::sResetSeen, INFINITE);
  EXPECT_GE(a->engineResets, 1);
  EXPECT_GE(b->engineResets, 1);
  CloseHandle(FakeAudioDevice::sResetSeen);
  FakeAudioDevice::sResetSeen = nullptr;
}

TEST_F(DeviceListTest, DeviceEventsNameThePositionNotAnAddress) {
  ApiClient client;
  ASSERT_NE(client.Register(1), 0u);
  fMachine.Arrive(0x20);
  fMachine.Arrive(0x10);
  client.Events();
  Host().PostDeviceEvent(DeviceIdOf(0x20), 512);
  Host().PostDeviceEvent(DeviceIdOf(0x10), 4096);
  Host().PostDeviceEvent(0x1'0000'0000ULL | DeviceIdOf(0x10), 256);
  std::vector<Event> events = client.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].code, 512u);
  EXPECT_EQ(events[0].first, 2u);
  EXPECT_EQ(events[1].code, 4096u);
  EXPECT_EQ(events[1].first, 1u);
  EXPECT_EQ(events[2].code, 256u);
  EXPECT_EQ(events[2].first, 0u);
}

}  // namespace
