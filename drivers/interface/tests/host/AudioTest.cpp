#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "drivers/interface/shell/CountedString.h"
#include "drivers/interface/tests/host/HostTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace host_test;

class AudioTest : public ::testing::Test {
 protected:
  DriverHoster& Host() { return fMachine.Host(); }
  // Operation `selector` with one u32 argument through the client.
  uint32_t Op(uint32_t selector, uint32_t value) { return fClient.Call(selector, Block().U32(value).Done()); }
  uint32_t Op(uint32_t selector) { return fClient.Call(selector, Block().Done()); }
  void SetTarget(uint32_t selector, uint32_t id, uint64_t callback) {
    ClientTarget target{callback, 0x77, 0};
    fClient.Call(selector, Block().U32(id).Bytes(&target, sizeof(target)).Done());
    ASSERT_EQ(fClient.Status().code, 0u);
  }

  platform::testing::ScopedManualClock fClock;
  HostMachine fMachine;
  ApiClient fClient;
};

TEST_F(AudioTest, FirstClientStartsAndLastClientStopsTheStreams) {
  const uint32_t a = fClient.Register(1);
  const uint32_t b = fClient.Register(1);
  Op(8, a);
  EXPECT_EQ(fClient.Status().code, 4u);  // no device
  FakeAudioDevice* device = fMachine.Arrive(0x10);
  fMachine.Settle(fClient);

  Op(8, a);
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_TRUE(Host().AudioRunning());
  EXPECT_EQ(FakeAudioDevice::CallsOf("start"), (std::vector<std::string>{"start-streaming 10", "start-clock 10"}));
  ASSERT_EQ(device->starts.size(), 1u);
  EXPECT_EQ(device->starts[0].bufferMult, 32u);
  EXPECT_EQ(device->starts[0].totalChannels, 4u);
  EXPECT_EQ(device->starts[0].sync, &Host().SyncBlock());
  // Without buffer service the start allocates the shared block: two
  // halves of 32 rows of 16 frames for 4 channels.
  EXPECT_EQ(Host().SharedBlockBytes(), 2u * 32 * 16 * 4 * 4);

  Op(8, b);
  Op(8, a);  // started already: nothing changes
  Op(8, 0x8077);  // unknown: nothing
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_EQ(Host().RunningClients(), 2);
  EXPECT_EQ(device->starts.size(), 1u);

  Op(9, a);
  EXPECT_TRUE(Host().AudioRunning());
  EXPECT_TRUE(device->stops.empty());
  Op(9, b);
  EXPECT_FALSE(Host().AudioRunning());
  EXPECT_EQ(device->stops, (std::vector<bool>{true}));  // the last client's stop is a full stop
  EXPECT_EQ(Host().SharedBlockBytes(), 0u);
  EXPECT_EQ(Host().RunningClients(), 0);
}

TEST_F(AudioTest, ConfigurationChangeKeepsAudioFromStarting) {
  const uint32_t id = fClient.Register(1);
  fMachine.Arrive(0x10);
  fMachine.Settle(fClient);
  EXPECT_EQ(Op(38), 1u);
  EXPECT_EQ(Op(38), 2u);
  EXPECT_EQ(Op(39), 1u);
  Op(8, id);
  EXPECT_EQ(fClient.Status().code, 7u);
  EXPECT_FALSE(Host().AudioRunning());
  Op(40);
  Op(40);
  EXPECT_EQ(Op(39), 0u);
  // Closed once more than opened: the depth stays at zero, so the next open
  // still counts for everyone.
  Op(40);
  EXPECT_EQ(Host().ConfigChangeDepth(), 0);
  EXPECT_EQ(Op(38), 1u);
  EXPECT_EQ(Op(39), 1u);
  Op(40);
  EXPECT_EQ(Op(39), 0u);
  Op(8, id);
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_TRUE(Host().AudioRunning());
  // An open change refuses a mapping too.
  EXPECT_EQ(Op(38), 1u);
  Op(10, id);
  EXPECT_EQ(fClient.Status().code, 7u);
  EXPECT_EQ(Host().MappedClients(), 0);
  Op(40);
  // Mapped buffers refuse a configuration change.
  Op(10, id);
  EXPECT_EQ(Op(37), 0u);
  EXPECT_EQ(Op(38), 0u);
  EXPECT_EQ(fClient.Status().code, 22u);
  Op(11, id);
  EXPECT_EQ(Op(37), 1u);
}

TEST_F(AudioTest, TheClockDeviceStartsFirstAndTheOthers200msLater) {
  const uint32_t id = fClient.Register(1);
  FakeAudioDevice* first = fMachine.Arrive(0x10);
  FakeAudioDevice* second = fMachine.Arrive(0x20);
  first->outputs = 2;
  first->inputs = 4;
  fMachine.Settle(fClient);
  // No engine reset on the worker meanwhile (it needs an open bus client).
  fMachine.Bus().closing = true;
  StatusBlock status{};
  Host().SetClockSource(&status, 0x201);
  ASSERT_EQ(status.code, 0u);
  ASSERT_EQ(Host().EffectiveClockSource(), 0x201u);

  const int64_t elapsed = RunOnManualClock([&] { Op(8, id); });
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_EQ(elapsed, 200);
  std::vector<std::string> calls = FakeAudioDevice::CallsOf("start");
  EXPECT_EQ(calls, (std::vector<std::string>{"start-streaming 10", "start-streaming 20", "start-clock 20",
                                             "start-clock 10"}));
  int64_t clockAt[2] = {};
  for (const DeviceCall& call : FakeAudioDevice::sCalls)
    if (call.what == "start-clock") clockAt[call.uniqueId == 0x10 ? 0 : 1] = call.atMs;
  EXPECT_EQ(clockAt[0] - clockAt[1], 200);
  // Outputs of all devices first, then the inputs, each device at the
  // running sum of the previous ones.
  ASSERT_EQ(first->starts.size(), 1u);
  ASSERT_EQ(second->starts.size(), 1u);
  EXPECT_EQ(first->starts[0].totalChannels, 10u);
  EXPECT_EQ(first->starts[0].firstOutput, 0u);
  EXPECT_EQ(first->starts[0].firstInput, 4u);
  EXPECT_EQ(second->starts[0].firstOutput, 2u);
  EXPECT_EQ(second->starts[0].firstInput, 8u);
  EXPECT_EQ(Host().SyncBlock().streamingDevices, 2);
}

TEST_F(AudioTest, AFailedStartStopsAgainAndLeavesTheClientStopped) {
  const uint32_t id = fClient.Register(1);
  FakeAudioDevice* device = fMachine.Arrive(0x10);
  fMachine.Settle(fClient);
  device->failStart = 18;
  Op(8, id);
  EXPECT_EQ(fClient.Status().code, 18u);
  EXPECT_EQ(Host().RunningClients(), 0);
  EXPECT_FALSE(Host().AudioRunning());
  EXPECT_EQ(Host().SharedBlockBytes(), 0u);
  device->failStart = 0;
  Op(8, id);
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_EQ(Host().RunningClients(), 1);
}

// A mapped client gets the halves of the block at its own address, sees
// the devices' samples there, and the outputs of the other half start
// silent in every period.
TEST_F(AudioTest, BufferSwitchesCarryTheClientsAddressesOfTheHalves) {
  const uint32_t id = fClient.Register(1);
  FakeAudioDevice* device = fMachine.Arrive(0x10);
  fMachine.Settle(fClient);
  Op(10, id);
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_FALSE(Host().LookupClient(id)->buffersMapped);  // not started: no mapping
  Op(8, id);
  Op(10, id);
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_TRUE(Host().BufferService());
  EXPECT_TRUE(device->bufferService);
  SetTarget(12, id, 0xB0FF);
  uint64_t mapped = 0;
  {
    DriverHoster::ClientHold record = Host().LookupClient(id);
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->buffersMapped);
    mapped = record->mappedAddress;
  }
  ASSERT_NE(mapped, 0u);
  ASSERT_NE(mapped, reinterpret_cast<uint64_t>(Host().SharedBlock()));
  const uint32_t halfBytes = Host().SharedHalfWords() * 4;
  EXPECT_EQ(halfBytes, 32u * 16 * 4 * 4);

  device->marker = 0x5A5A;
  device->positionStep = 1000;
  device->periodStep = 7;
  // Output words of half 0 hold old samples; the first period works on
  // half 1 and clears half 0's outputs.
  auto* block = const_cast<int32_t*>(Host().SharedBlock());
  for (uint32_t row = 0; row < 32; ++row) {
    block[row * 64] = 11;        // output channel 0
    block[row * 64 + 32] = 22;   // input channel 0
  }
  fClient.Periods();
  Host().OnStreamTick(1, 500);
  std::vector<interface_test::UserClient::Record> records = fClient.Periods();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].kind, kNotifyBufferSwitch);
  BufferSwitchPayload payload;
  std::memcpy(&payload, records[0].payload.data(), sizeof(payload));
  EXPECT_EQ(payload.target.callback, 0xB0FFu);
  EXPECT_EQ(payload.currentHalf, mapped + halfBytes);
  EXPECT_EQ(payload.otherHalf, mapped);
  EXPECT_EQ(payload.stamp.position, 1000u + 16 * 32);
  EXPECT_EQ(payload.stamp.period, 7u);
  const auto* user = reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(mapped));
  // The device's input sample in the current half, seen at the user address.
  EXPECT_EQ(user[halfBytes / 4 + 32], 0x5A5A);
  for (uint32_t row = 0; row < 32; ++row) {
    EXPECT_EQ(user[row * 64], 0) << row;
    EXPECT_EQ(user[row * 64 + 32], 22) << row;  // inputs are the devices' business
  }
  ASSERT_EQ(device->completed.size(), 1u);
  EXPECT_EQ(device->completed[0], block + halfBytes / 4);

  Host().OnStreamTick(1, 1500);
  records = fClient.Periods();
  ASSERT_EQ(records.size(), 1u);
  std::memcpy(&payload, records[0].payload.data(), sizeof(payload));
  EXPECT_EQ(payload.currentHalf, mapped);
  EXPECT_EQ(payload.otherHalf, mapped + halfBytes);

  // Unmapping the last client ends buffer service; stopping frees the block.
  Op(11, id);
  EXPECT_FALSE(Host().BufferService());
  EXPECT_FALSE(device->bufferService);
  EXPECT_EQ(Host().LookupClient(id)->mappedAddress, 0u);
  Op(9, id);
  EXPECT_EQ(Host().SharedBlockBytes(), 0u);
}

TEST_F(AudioTest, TicksReachTickClientsOnlyWithAPosition) {
  const uint32_t id = fClient.Register(1);
  FakeAudioDevice* device = fMachine.Arrive(0x10);
  fMachine.Settle(fClient);
  SetTarget(13, id, 0x71C);
  Op(8, id);
  fClient.Periods();
  Host().OnStreamTick(1, 100);
  EXPECT_TRUE(fClient.Periods().empty());
  device->positionStep = 64;
  Host().OnStreamTick(1, 200);
  std::vector<interface_test::UserClient::Record> records = fClient.Periods();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind, kNotifyTick);
  TickPayload payload;
  std::memcpy(&payload, records[0].payload.data(), sizeof(payload));
  EXPECT_EQ(payload.target.callback, 0x71Cu);
  EXPECT_EQ(payload.stamp.position, 64u + 16 * 32);
}

// With two synchronised engines, ticks within 800 of each other make one
// period; times wrap at 1000000 and count by their distance across it.
TEST_F(AudioTest, TicksOfSynchronisedEnginesMergeIntoOnePeriod) {
  const uint32_t id = fClient.Register(1);
  FakeAudioDevice* first = fMachine.Arrive(0x10);
  fMachine.Arrive(0x20);
  fMachine.Settle(fClient);
  SetTarget(13, id, 0x71C);
  RunOnManualClock([&] { Op(8, id); });
  ASSERT_EQ(Host().SyncBlock().streamingDevices, 2);
  EXPECT_EQ(Op(136), 0u);  // the engines have not synchronised yet
  Host().SyncBlock().syncTarget = 2;
  Host().OnStreamTick(0, 10);  // the first tick after the start only sets lastState
  EXPECT_TRUE(first->periods.empty());
  struct Row {
    uint32_t time;
    size_t periods;
  };
  const Row rows[] = {{1000, 0}, {1100, 1}, {2000, 1}, {2799, 2}, {999950, 2}, {50, 3}, {900, 3}};
  for (const Row& row : rows) {
    Host().OnStreamTick(0, row.time);
    EXPECT_EQ(first->periods.size(), row.periods) << row.time;
  }
  EXPECT_EQ(Op(136), 1u);
}

TEST_F(AudioTest, IsAudioRunningWithOneEngineFollowsTheEngineState) {
  const uint32_t id = fClient.Register(1);
  fMachine.Arrive(0x10);
  fMachine.Settle(fClient);
  Op(8, id);
  EXPECT_EQ(Op(136), 0u);
  fClient.Events();
  Host().OnStreamTick(0, 10);
  EXPECT_EQ(Op(136), 1u);
  Host().OnStreamTick(0, 20);
  Host().OnStreamTick(2, 30);
  // A change of the engine state is announced once.
  std::vector<Event> events = fClient.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, 8192u);
  EXPECT_EQ(events[0].first, 0u);
  EXPECT_EQ(events[1].first, 2u);
  EXPECT_EQ(events[1].second, 2u);
  Op(9, id);
  EXPECT_EQ(Op(136), 0u);
  EXPECT_EQ(Host().EngineState(), 1u);
}

TEST_F(AudioTest, AStopWithADrainingDeviceWaitsForFourPeriodsOr200ms) {
  const uint32_t id = fClient.Register(1);
  FakeAudioDevice* device = fMachine.Arrive(0x10);
  fMachine.Settle(fClient);
  device->mustDrain = true;
  // No periods come: the stop gives up after 200 ms.
  Op(8, id);
  EXPECT_EQ(RunOnManualClock([&] { Op(9, id); }), 200);
  EXPECT_EQ(device->stops.size(), 1u);

  // Four periods end the wait without the clock moving.
  Op(8, id);
  const platform::Ticks before = platform::Clock::Now();
  std::thread stopper([&] {
    StatusBlock status{};
    Host().StopClientAudio(&status, id);
  });
  while (platform::Clock::NextDeadline() == platform::kNever) std::this_thread::yield();
  for (int i = 0; i < 3; ++i) Host().OnStreamTick(0, 100 * i);
  EXPECT_EQ(device->stops.size(), 1u);
  Host().OnStreamTick(0, 400);
  stopper.join();
  EXPECT_EQ(device->stops.size(), 2u);
  EXPECT_EQ(platform::Clock::Now(), before);
}

TEST_F(AudioTest, UnregisteringAClientStopsItsAudio) {
  const uint32_t id = fClient.Register(1);
  FakeAudioDevice* device = fMachine.Arrive(0x10);
  fMachine.Settle(fClient);
  Op(8, id);
  Op(10, id);
  Op(7, id);
  EXPECT_EQ(Host().RunningClients(), 0);
  EXPECT_EQ(Host().MappedClients(), 0);
  EXPECT_FALSE(Host().AudioRunning());
  EXPECT_EQ(device->stops.size(), 1u);
  EXPECT_EQ(Host().SharedBlockBytes(), 0u);
}

TEST_F(AudioTest, AnEngineResetRestartsRunningAudioOnTheWorker) {
  const uint32_t id = fClient.Register(1);
  fMachine.Arrive(0x10);
  fMachine.Settle(fClient);
  Op(8, id);
  ASSERT_EQ(FakeAudioDevice::CallsOf("start-streaming").size(), 1u);
  Host().RequestEngineReset(7);
  // The new start clears the pending flag before it starts the clock.
  while (FakeAudioDevice::CallsOf("start-clock").size() < 2) std::this_thread::yield();
  EXPECT_EQ(FakeAudioDevice::CallsOf("stop-streaming"), (std::vector<std::string>{"stop-streaming 10"}));
  EXPECT_EQ(FakeAudioDevice::CallsOf("start-streaming").size(), 2u);
  EXPECT_EQ(engineResetPending, 0);
}

TEST_F(AudioTest, MidiPacketsComeFromTheServiceKey) {
  const char16_t* service = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZarnFWA64";
  const char16_t* userPath = u"System\\CurrentControlSet\\Services\\ZarnFWA64";
  ASSERT_TRUE(Host().SetServiceKeyPath(service));
  // Missing: 16, and the value is created as four binary bytes.
  EXPECT_EQ(Host().GetMidiCallbackPackets(), 16u);
  DWORD type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(ReadMachineValue(userPath, u"MidiCallbackPacketsData", &type, &data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(data, (std::vector<uint8_t>{16, 0, 0, 0}));
  struct Row {
    DWORD stored;
    uint32_t packets;
  };
  for (const Row& row : {Row{3, 8}, Row{8, 8}, Row{9, 9}, Row{40, 40}}) {
    WriteMachineDword(userPath, u"MidiCallbackPacketsData", row.stored);
    EXPECT_EQ(Host().GetMidiCallbackPackets(), row.packets) << row.stored;
  }
  // The budget at a start: packets x multiplier x streaming devices.
  const uint32_t id = fClient.Register(1);
  fMachine.Arrive(0x10);
  fMachine.Arrive(0x20);
  fMachine.Settle(fClient);
  RunOnManualClock([&] { Op(8, id); });
  EXPECT_EQ(midiPacketBudget, 80);
}

}  // namespace
