#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/interface/tests/host/HostTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace host_test;

class ClockTest : public ::testing::Test {
 protected:
  DriverHoster& Host() { return fMachine.Host(); }
  uint32_t Op(uint32_t selector, uint32_t value) { return fClient.Call(selector, Block().U32(value).Done()); }
  uint32_t Op(uint32_t selector) { return fClient.Call(selector, Block().Done()); }
  uint32_t DeviceOp(uint32_t selector, uint64_t uniqueId, uint32_t value) {
    return fClient.Call(selector, Block().U64(DeviceIdOf(uniqueId)).U32(value).Done());
  }
  std::vector<uint32_t> Sources() {
    std::vector<uint32_t> codes;
    for (uint32_t i = 0; i < 10; ++i) codes.push_back(Op(31, i));
    return codes;
  }
  std::u16string SourceName(uint32_t code, uint32_t capacity = 64) {
    std::vector<char16_t> text(capacity + 1, u'#');
    BufferDescriptor buffer{reinterpret_cast<uint64_t>(text.data()), capacity};
    fClient.Call(32, Block().U32(code).Bytes(&buffer, sizeof(buffer)).Done());
    EXPECT_EQ(text[capacity], u'#');  // nothing beyond the capacity
    return std::u16string(text.data());
  }
  void Ready(uint32_t devices) {
    fClient.Register(1);
    for (uint32_t i = 1; i <= devices; ++i) fMachine.Arrive(0x10 * i);
    fMachine.Settle(fClient);
    fClient.Events();
  }

  platform::testing::ScopedManualClock fClock;
  HostMachine fMachine;
  ApiClient fClient;
};

TEST_F(ClockTest, SourceListFollowsTheDevicesAndTheirVideoSync) {
  EXPECT_EQ(Op(31, 0), 0x100u);  // no device
  EXPECT_EQ(Op(31, 1), 0u);
  Ready(2);
  EXPECT_EQ(Sources(), (std::vector<uint32_t>{0x100, 0x101, 0x106, 0x200, 0x201, 0x206, 0, 0, 0, 0}));
  // A device with video sync is left out while another connected one lacks it.
  fMachine.Device(0x10)->videoSync = true;
  EXPECT_EQ(Sources(), (std::vector<uint32_t>{0x200, 0x201, 0x206, 0, 0, 0, 0, 0, 0, 0}));
  fMachine.Device(0x20)->videoSync = true;
  EXPECT_EQ(Op(31, 3), 0x200u);
  // A device that does not support the multiplier offers nothing.
  fMachine.Device(0x10)->multMask = 1u << 1;
  fMachine.Device(0x20)->multMask = (1u << 1) | (1u << 2);
  StatusBlock status{};
  RunOnManualClock([&] { Host().SetSampleRate(&status, 96000); });
  ASSERT_EQ(status.code, 0u);
  EXPECT_EQ(Op(31, 0), 0x200u);
  EXPECT_EQ(SourceName(0x101), u"");
}

TEST_F(ClockTest, RatesOfferedFollowTheDevicesMultipliers) {
  Ready(1);
  FakeAudioDevice* device = fMachine.Device(0x10);
  device->multMask = 1u << 1;
  EXPECT_EQ(Op(25, 0), 44100u);
  EXPECT_EQ(Op(25, 1), 48000u);
  EXPECT_EQ(Op(25, 2), 0u);
  fClient.Call(28, Block().U32(88200).U32(0).Done());
  EXPECT_EQ(fClient.Status().code, 10u);
  EXPECT_EQ(Op(29), 44100u);
  device->multMask = (1u << 1) | (1u << 2) | (1u << 4);
  const uint32_t expected[] = {44100, 48000, 88200, 96000, 176400, 192000, 0};
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(Op(25, i), expected[i]) << i;
  EXPECT_EQ(DeviceOp(27, 0x10, 192000), 1u);
  EXPECT_EQ(DeviceOp(27, 0x10, 22050), 0u);
  EXPECT_EQ(DeviceOp(27, 0x99, 48000), 0u);
  EXPECT_EQ(fClient.Status().code, 27u);
  EXPECT_EQ(Op(26, 44100), 0u);
  EXPECT_EQ(Op(26, 48000), 0u);
  EXPECT_EQ(Op(26, 96000), 1u);
  device->rateRestart = true;
  EXPECT_EQ(Op(26, 48000), 1u);
}

TEST_F(ClockTest, SameMultiplierRateChangeReprogramsTheClock) {
  Ready(1);
  FakeAudioDevice* device = fMachine.Device(0x10);
  device->ClearClockApplied();
  fClient.Call(28, Block().U32(48000).U32(0).Done());
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_EQ(Op(29), 48000u);
  ASSERT_FALSE(device->NoClockApplied());
  EXPECT_EQ(device->LastClockApplied().rateIndex, 1u);
  EXPECT_TRUE(device->LastClockApplied().isClock);
  std::vector<Event> events = fClient.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, 32u);
  // The same rate again changes nothing.
  fClient.Call(28, Block().U32(48000).U32(0).Done());
  EXPECT_TRUE(fClient.Events().empty());
}

TEST_F(ClockTest, AFrontPanelRateIsAppliedInsideAConfigurationChange) {
  Ready(1);
  EXPECT_EQ(Host().SetSampleRateFromDevice(3, false), 96000u);
  EXPECT_EQ(Op(29), 44100u);
  EXPECT_EQ(RunOnManualClock([&] { EXPECT_EQ(Host().SetSampleRateFromDevice(1, true), 48000u); }), 0);
  EXPECT_EQ(Op(29), 48000u);
  RunOnManualClock([&] { Host().SetSampleRateFromDevice(3, true); });
  EXPECT_EQ(Op(29), 96000u);
  EXPECT_EQ(Host().ConfigChangeDepth(), 0);
}

TEST_F(ClockTest, DoublingTheRateDoublesTheBufferAndRestartsAudio) {
  const uint32_t id = fClient.Register(1);
  fMachine.Arrive(0x10);
  fMachine.Settle(fClient);
  FakeAudioDevice* device = fMachine.Device(0x10);
  fClient.Call(8, Block().U32(id).Done());
  ASSERT_TRUE(Host().AudioRunning());
  fClient.Call(28, Block().U32(48000).U32(0).Done());
  fClient.Events();
  // The restart waits 100 ms with audio stopped.
  EXPECT_EQ(RunOnManualClock([&] { fClient.Call(28, Block().U32(96000).U32(0).Done()); }), 100);
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_EQ(Op(29), 96000u);
  EXPECT_EQ(Op(62), 64u);
  EXPECT_EQ(device->rateMult, 2u);
  EXPECT_EQ(device->LastClockApplied().rateIndex, 3u);
  EXPECT_EQ(Op(39), 0u);  // the configuration change is closed
  EXPECT_TRUE(Host().AudioRunning());
  EXPECT_EQ(device->starts.size(), 2u);
  EXPECT_EQ(device->starts.back().bufferMult, 64u);
  EXPECT_EQ(Op(60, 0), 8u);  // the table scales with the multiplier
  EXPECT_EQ(Op(63), 22u + 38 * 2 + 16 * 64);  // model 12 at multiplier 2
  bool settings = false;
  for (const Event& e : fClient.Events()) settings = settings || e.code == 32;
  EXPECT_TRUE(settings);
  // With mapped buffers a rate that needs a restart is refused.
  fClient.Call(10, Block().U32(id).Done());
  fClient.Call(28, Block().U32(44100).U32(0).Done());
  EXPECT_EQ(fClient.Status().code, 6u);
  EXPECT_EQ(Op(29), 96000u);
}

TEST_F(ClockTest, BufferSizesComeFromTheTableOfTheConnectedModels) {
  struct Row {
    uint32_t model;
    bool restricted;
    std::vector<uint32_t> sizes;
  };
  const Row rows[] = {
      {12, false, {4, 6, 8, 12, 16, 32, 64, 0}},
      {2, true, {8, 12, 16, 32, 64, 0, 0, 0}},
      {2, false, {4, 6, 8, 12, 16, 32, 64, 0}},
      {10, false, {32, 64, 0, 0, 0, 0, 0, 0}},
  };
  fClient.Register(1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.model);
    FakeAudioDevice* device = fMachine.Arrive(0x100 + row.model * 2 + row.restricted, row.model);
    device->restrictedBuffers = row.restricted;
    std::vector<uint32_t> sizes;
    for (uint32_t i = 0; i < 8; ++i) sizes.push_back(Op(60, i));
    EXPECT_EQ(sizes, row.sizes);
    EXPECT_EQ(Op(60, 0xFFFFFFFF), 0u);
    Host().RemoveDevice(device);
  }
  fMachine.Arrive(0x10);
  fMachine.Settle(fClient);
  fClient.Events();
  fClient.Call(61, Block().U32(48).U32(0).Done());
  EXPECT_EQ(fClient.Status().code, 11u);
  fClient.Call(61, Block().U32(64).U32(0).Done());
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_EQ(Op(62), 64u);
  EXPECT_EQ(fClient.Events().size(), 1u);
}

TEST_F(ClockTest, LatencyOffsetsFollowTheFirstDevicesModelAndMultiplier) {
  EXPECT_EQ(Op(63), 2u + 38 + 16 * 32);  // no device
  EXPECT_EQ(Op(64), 1u + 32 * 32);
  struct Row {
    uint32_t model;
    uint32_t mult;
    uint32_t input;
    uint32_t output;
  };
  const Row rows[] = {{1, 1, 4, 4},   {3, 1, 6, 6},   {4, 1, 9, 8},    {7, 2, 18, 11},  {8, 1, 5, 8},
                      {8, 2, 7, 7},   {9, 1, 23, 22}, {12, 1, 19, 16}, {12, 2, 22, 20}, {12, 4, 25, 24},
                      {15, 4, 25, 26}, {22, 2, 18, 18}, {21, 1, 22, 22}, {0, 1, 2, 1}};
  uint64_t unique = 0x1000;
  for (const Row& row : rows) {
    // Each new device has the smallest unique id: it is the first.
    FakeAudioDevice* device = fMachine.Arrive(--unique, row.model);
    device->rateMult = row.mult;
    EXPECT_EQ(Op(63), row.input + 38 + 16 * 32) << row.model << " " << row.mult;
    EXPECT_EQ(Op(64), row.output + 32 * 32) << row.model << " " << row.mult;
  }
}

TEST_F(ClockTest, ARemovedClockDeviceStaysSelectedAndReturnsToUse) {
  Ready(2);
  fClient.Call(36, Block().U32(0x305).Done());
  EXPECT_EQ(fClient.Status().code, 11u);
  fClient.Call(36, Block().U32(0x201).Done());
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_EQ(Op(35), 0x201u);
  EXPECT_EQ(Host().EffectiveClockSource(), 0x201u);
  FakeAudioDevice* second = fMachine.Device(0x20);
  EXPECT_TRUE(second->LastClockApplied().isClock);
  EXPECT_EQ(second->LastClockApplied().source, 1u);
  EXPECT_FALSE(fMachine.Device(0x10)->LastClockApplied().isClock);
  Host().RemoveDevice(second);
  EXPECT_EQ(Op(35), 0x201u);
  EXPECT_EQ(Host().EffectiveClockSource(), 0x100u);
  EXPECT_EQ(Op(33, 0x201), 1u);  // the device is not ready: always available
  fMachine.Arrive(0x20, 12, 2);
  EXPECT_EQ(Host().EffectiveClockSource(), 0x201u);
}

TEST_F(ClockTest, AnInvalidSelectionFallsBackToTheDefaultSource) {
  Ready(2);
  fMachine.Device(0x10)->defaultSource = 6;
  StatusBlock status{};
  Host().SetClockSource(&status, 0x201);
  // The second device loses source 1: the selection keeps its device and
  // takes the first eligible device's default source number.
  fMachine.Device(0x20)->SetSources({0, 6});
  Host().SelectClockSource(&status);
  EXPECT_EQ(Op(35), 0x206u);
  // Nothing of the kind left: the first ready device's internal clock.
  fMachine.Device(0x10)->defaultSource = 9;
  fMachine.Device(0x20)->SetSources({0});
  Host().SelectClockSource(&status);
  EXPECT_EQ(Op(35), 0x100u);
  EXPECT_TRUE(Host().CheckClockSource());
}

TEST_F(ClockTest, SecondaryDevicesChooseTheirOwnSourceOrFollowTheClock) {
  Ready(2);
  FakeAudioDevice* first = fMachine.Device(0x10);
  FakeAudioDevice* second = fMachine.Device(0x20);
  EXPECT_EQ(DeviceOp(206, 0x20, 0), 0x100u);  // follows the system clock
  fClient.Call(207, Block().U64(DeviceIdOf(0x20)).U32(0x206).Done());
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_EQ(second->clockChoice, 6u);
  EXPECT_EQ(DeviceOp(206, 0x20, 0), 0x206u);
  EXPECT_FALSE(second->LastClockApplied().isClock);
  EXPECT_EQ(second->LastClockApplied().source, 6u);
  EXPECT_EQ(second->displayText, u"Source 6");
  EXPECT_EQ(first->displayText, u"Source 0");
  // A code of another device means: follow the clock.
  fClient.Call(207, Block().U64(DeviceIdOf(0x20)).U32(0x101).Done());
  EXPECT_EQ(second->clockChoice, 3u);
  EXPECT_EQ(second->displayText, u"Interface #1");
  fClient.Call(207, Block().U64(DeviceIdOf(0x99)).U32(0x101).Done());
  EXPECT_EQ(fClient.Status().code, 11u);
  DeviceOp(206, 0x99, 0);
  EXPECT_EQ(fClient.Status().code, 11u);
}

TEST_F(ClockTest, SourceNamesCarryTheDeviceNameWithSeveralDevices) {
  fClient.Register(1);
  fMachine.Arrive(0x10);
  EXPECT_EQ(SourceName(0x101), u"Source 1");
  fMachine.Arrive(0x20);
  EXPECT_EQ(SourceName(0x101), u"Interface #1: Source 1");
  Host().RemoveDevice(fMachine.Device(0x20));
  EXPECT_EQ(SourceName(0x206), u"[Interface #2: Source 6]");
  EXPECT_EQ(SourceName(0x206, 8), u"[Interf");
  EXPECT_EQ(SourceName(0x906), u"");
  // A buffer the caller cannot write faults the request.
  interface_test::NoAccessPage page;
  BufferDescriptor buffer{reinterpret_cast<uint64_t>(page.Address()), 16};
  BOOL ok = TRUE;
  fClient.Call(32, Block().U32(0x101).Bytes(&buffer, sizeof(buffer)).Done(), &ok);
  EXPECT_FALSE(ok);
}

TEST_F(ClockTest, SourceQueriesByCode) {
  Ready(2);
  Host().RemoveDevice(fMachine.Device(0x20));
  struct Row {
    uint32_t selector;
    uint32_t code;
    uint32_t result;
  };
  const Row rows[] = {{33, 0x100, 1}, {33, 0x101, 0}, {33, 0x106, 1}, {33, 0x10A, 1}, {33, 0x105, 0},
                      {33, 0x201, 1}, {33, 0x901, 1}, {34, 0x105, 1}, {34, 0x106, 1}, {34, 0x101, 0},
                      {34, 0x206, 0}, {34, 0x906, 0}};
  for (const Row& row : rows) EXPECT_EQ(Op(row.selector, row.code), row.result) << row.selector << " " << row.code;

  uint64_t id = 0xDEAD;
  BufferDescriptor buffer{reinterpret_cast<uint64_t>(&id), 8};
  fClient.Call(205, Block().U32(0x106).Bytes(&buffer, sizeof(buffer)).Done());
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_EQ(id, DeviceIdOf(0x10));
  fClient.Call(205, Block().U32(0x206).Bytes(&buffer, sizeof(buffer)).Done());
  EXPECT_EQ(fClient.Status().code, 11u);
  EXPECT_EQ(id, 0u);

  fMachine.Device(0x10)->masterValue = 0x4321;
  EXPECT_EQ(Op(30), 0x4321u);
}

TEST_F(ClockTest, AClockChangeThatNeedsARestartRestartsRunningAudio) {
  const uint32_t id = fClient.Register(1);
  fMachine.Arrive(0x10);
  fMachine.Arrive(0x20);
  fMachine.Settle(fClient);
  // The engine reset that a new clock source queues would restart audio
  // once more on the worker; with the bus client closing it does nothing.
  fMachine.Bus().closing = true;
  RunOnManualClock([&] { fClient.Call(8, Block().U32(id).Done()); });
  FakeAudioDevice* first = fMachine.Device(0x10);
  first->clockRestart = true;
  const size_t startsBefore = first->starts.size();
  // Stop, 100 ms, program, start (whose second clock follows 200 ms later).
  EXPECT_EQ(RunOnManualClock([&] { fClient.Call(36, Block().U32(0x200).Done()); }), 300);
  EXPECT_EQ(fClient.Status().code, 0u);
  EXPECT_EQ(first->stops.size(), 1u);
  EXPECT_EQ(first->starts.size(), startsBefore + 1);
  EXPECT_TRUE(Host().AudioRunning());
  // Not running: streaming pauses around the new clock instead.
  fClient.Call(9, Block().U32(id).Done());
  first->streamingSwitch.clear();
  EXPECT_EQ(RunOnManualClock([&] { fClient.Call(36, Block().U32(0x101).Done()); }), 600);
  EXPECT_EQ(first->streamingSwitch, (std::vector<bool>{false, true}));
}

}  // namespace
