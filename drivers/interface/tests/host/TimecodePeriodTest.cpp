// The buffer period's timecode steps on test units whose reader the test
// scripts: the transport state and frame format the clock device's reader
// gives while the clock is SMPTE, and the positions every timecode device
// follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/tests/host/HostTestSupport.h"
#include "platform/wdm/dbg.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace host_test;
using interface_testing::TestAudioUnit;

constexpr uint32_t kSmpteClock = 0x106;  // source 6 of the first device
constexpr uint32_t kInternalClock = 0x100;
constexpr uint32_t kNoTransport = 0xFFFFFFFF;

class TimecodePeriodTest : public ::testing::Test {
 protected:
  TimecodePeriodTest() {
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
    DriverHoster::SetAudioDeviceCreator(TestAudioUnit::Create);
  }
  DriverHoster& Host() { return fMachine.Host(); }
  TestAudioUnit* Arrive(uint64_t uniqueId) {
    Host().AddDevice(ModelToken(1), uniqueId, 12);
    return static_cast<TestAudioUnit*>(Host().FindDevice(DeviceIdOf(uniqueId)));
  }
  uint32_t Op(uint32_t selector, const Block& block) { return fClient.Call(selector, block.Done()); }
  // Selects the clock and lets the engine reset it asks for run before
  // audio starts, so the reset cannot restart the streams under a case.
  // The first selection lets the arrivals settle first: the settle timer
  // loads the preferences and may start audio on the worker, which waits
  // on the machine clock, and a case that stopped audio meanwhile would
  // wait for the host behind it with nobody moving the clock.
  void SelectClock(TestAudioUnit* unit, uint32_t code) {
    if (!fSettled) {
      fMachine.Settle(fClient);
      fSettled = true;
    }
    const int before = unit->engineResets.load();
    Op(36, Block().U32(code));
    ASSERT_EQ(fClient.Status().code, 0u);
    for (int spin = 0; spin < 2000000 && unit->engineResets.load() == before; ++spin) std::this_thread::yield();
    ASSERT_GT(unit->engineResets.load(), before) << "the clock change's engine reset ran";
    ASSERT_EQ(Host().EffectiveClockSource(), code);
  }
  // With more than one device the start waits 200 ms for the others'
  // clocks on the machine clock.
  void StartAudio(uint32_t client) {
    RunOnManualClock([&] { Op(8, Block().U32(client)); });
    ASSERT_EQ(fClient.Status().code, 0u);
  }
  // `n` periods of the single engine.
  void Periods(int n) {
    for (int i = 0; i < n; ++i) Host().OnStreamTick(1, fTime += 1000);
  }
  std::vector<Event> EventsOf(uint32_t code) {
    std::vector<Event> out;
    for (const Event& e : fClient.Events())
      if (e.code == code) out.push_back(e);
    return out;
  }
  static size_t Count(TestAudioUnit* unit, const std::string& call) {
    const std::vector<std::string> calls = unit->Calls();
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
  static size_t CountPrefix(TestAudioUnit* unit, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& c : unit->Calls()) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  platform::testing::ScopedManualClock fClock;
  HostMachine fMachine;
  ApiClient fClient;
  uint32_t fTime = 0;
  bool fSettled = false;
};

TEST_F(TimecodePeriodTest, TheReaderGivesTheTransportStateOnlyWhileTheClockIsSMPTE) {
  const uint32_t client = fClient.Register(1);
  TestAudioUnit* unit = Arrive(0x10);
  SelectClock(unit, kSmpteClock);
  StartAudio(client);
  fClient.Events();
  unit->ClearCalls();

  unit->SetReaderTransport(1);
  Periods(3);
  EXPECT_EQ(Op(107, Block()), 1u);
  std::vector<Event> events = EventsOf(2);
  ASSERT_EQ(events.size(), 1u) << "one event for the change, none for the periods after it";
  EXPECT_EQ(events[0].first, 1u);
  EXPECT_EQ(events[0].second, 0u);
  EXPECT_EQ(Count(unit, "TransportStateFromReader"), 3u);
  EXPECT_EQ(Count(unit, "PollReader"), 3u);
  EXPECT_EQ(Count(unit, "SetTransportState 1"), 1u);

  unit->SetReaderTransport(0);
  Periods(2);
  EXPECT_EQ(Op(107, Block()), 0u);
  events = EventsOf(2);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, 0u);

  // Playing again, then the client stops: the stop ends the state with one
  // event, and no period after it brings the reader back.
  unit->SetReaderTransport(1);
  Periods(1);
  ASSERT_EQ(EventsOf(2).size(), 1u);
  unit->ClearCalls();
  Op(9, Block().U32(client));
  Periods(2);
  EXPECT_EQ(Host().TransportState(), 0u);
  events = EventsOf(2);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, 0u);
  EXPECT_EQ(Count(unit, "SetTransportState 0"), 1u);
  EXPECT_EQ(Count(unit, "TransportStateFromReader"), 0u);

  // On the internal clock the period never asks the reader.
  SelectClock(unit, kInternalClock);
  StartAudio(client);
  unit->ClearCalls();
  Periods(3);
  EXPECT_EQ(Op(107, Block()), kNoTransport);
  EXPECT_EQ(Count(unit, "TransportStateFromReader"), 0u);
  EXPECT_EQ(Count(unit, "PollReader"), 0u);
  EXPECT_EQ(Count(unit, "ReaderFormat"), 0u);
}

// Rows run in order on one host: each starts from the settings the one
// before left, so format 3 after format 1 shows the rate it takes is the
// stored 30-frame rate, not the one in force.
TEST_F(TimecodePeriodTest, AFormatTheReaderDetectsBecomesTheSettingsOfEveryTimecodeDevice) {
  const uint32_t client = fClient.Register(1);
  TestAudioUnit* clock = Arrive(0x10);
  TestAudioUnit* other = Arrive(0x11);
  TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
  TestAudioUnit* plain = Arrive(0x12);
  plain->timecode = false;
  SelectClock(clock, kSmpteClock);
  StartAudio(client);
  struct Row {
    uint32_t format;
    bool known;
    uint32_t rate;  // what 111 answers afterwards
    uint32_t formatAfter;  // what 112 answers afterwards
  };
  const Row rows[] = {
      {1, true, 1, 1}, {3, true, 3, 3}, {0, true, 0, 0}, {2, true, 2, 2}, {7, false, 2, 2}, {4, false, 2, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    fClient.Events();
    platform::wdm::DebugLog::Clear();
    for (TestAudioUnit* u : {clock, other, plain}) u->ClearCalls();
    clock->ReportReaderFormat(row.format);
    Periods(2);  // the second period finds no further format
    EXPECT_EQ(Op(111, Block()), row.rate);
    EXPECT_EQ(Op(112, Block()), row.formatAfter);
    const std::string pair = "SetSMPTEFormat " + std::to_string(row.rate) + " " + std::to_string(row.format);
    std::vector<Event> events = EventsOf(2048);
    if (row.known) {
      EXPECT_EQ(Count(clock, pair), 1u);
      EXPECT_EQ(Count(other, pair), 1u);
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].first, row.format);
      EXPECT_EQ(events[0].second, 0u);
      EXPECT_FALSE(platform::wdm::DebugLog::Contains("Unknown SMPTE format"));
    } else {
      EXPECT_EQ(CountPrefix(clock, "SetSMPTEFormat"), 0u);
      EXPECT_EQ(CountPrefix(other, "SetSMPTEFormat"), 0u);
      EXPECT_TRUE(events.empty());
      EXPECT_EQ(platform::wdm::DebugLog::Text(), "Unknown SMPTE format\n");
    }
    EXPECT_EQ(CountPrefix(plain, "SetSMPTEFormat"), 0u) << "a device without timecode";
    EXPECT_EQ(Count(clock, "ReaderFormat"), 2u);
    EXPECT_EQ(Count(other, "ReaderFormat"), 0u) << "only the clock device's reader is asked";
  }
}

TEST_F(TimecodePeriodTest, TimecodeDevicesFollowThePeriodsPositions) {
  const uint32_t client = fClient.Register(1);
  TestAudioUnit* first = Arrive(0x10);
  TestAudioUnit* second = Arrive(0x11);
  TestAudioUnit* plain = Arrive(0x12);
  plain->timecode = false;
  ClientTarget target{0x71C, 0x77, 0};
  fClient.Call(13, Block().U32(client).Bytes(&target, sizeof(target)).Done());
  ASSERT_EQ(fClient.Status().code, 0u);
  SelectClock(first, kSmpteClock);
  struct Row {
    uint32_t bufferMult;
    uint64_t step;  // each device's share of the position value
  };
  for (const Row& row : {Row{4, 40}, Row{32, 40}, Row{4, 0}}) {
    SCOPED_TRACE(row.bufferMult);
    Op(61, Block().U32(row.bufferMult));
    ASSERT_EQ(fClient.Status().code, 0u);
    for (TestAudioUnit* u : {first, second, plain}) u->periodPosition = row.step;
    StartAudio(client);
    fClient.Periods();
    for (TestAudioUnit* u : {first, second, plain}) u->ClearCalls();
    Periods(1);
    const uint64_t p = 3 * row.step;
    std::vector<interface_test::UserClient::Record> ticks = fClient.Periods();
    if (p == 0) {
      EXPECT_TRUE(ticks.empty()) << "no position: no tick";
      for (TestAudioUnit* u : {first, second, plain}) {
        EXPECT_EQ(CountPrefix(u, "SetTimecodePosition"), 0u);
        EXPECT_EQ(CountPrefix(u, "SetStampPosition"), 0u);
      }
    } else {
      const uint64_t stamp = p + 16ULL * row.bufferMult;
      for (TestAudioUnit* u : {first, second}) {
        EXPECT_EQ(Count(u, "SetTimecodePosition " + std::to_string(stamp + 16ULL * row.bufferMult)), 1u);
        EXPECT_EQ(Count(u, "SetStampPosition " + std::to_string(stamp)), 1u);
      }
      EXPECT_EQ(CountPrefix(plain, "SetTimecodePosition"), 0u);
      ASSERT_EQ(ticks.size(), 1u);
      TickPayload payload;
      std::memcpy(&payload, ticks[0].payload.data(), sizeof(payload));
      EXPECT_EQ(payload.stamp.position, stamp) << "the period stamp holds the stamp position";
    }
    Op(9, Block().U32(client));
  }
}

// A machine-control message that the unit's receive path hands on inside
// the period reaches the host while the period holds the device list.
TEST_F(TimecodePeriodTest, AMachineControlMessageInsideThePeriodSetsTheTransportState) {
  const uint32_t client = fClient.Register(1);
  TestAudioUnit* unit = Arrive(0x10);
  SelectClock(unit, 0x106);
  StartAudio(client);
  fClient.Events();
  unit->SetReaderTransport(1);
  unit->ReceiveMachineControlInPeriod({0xF0, 0x7F, 0x7F, 0x06, 0x44, 0xF7});  // locate: winding
  Periods(1);
  // The message came first in the period, the reader's state after it.
  std::vector<Event> events = EventsOf(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, 2u);
  EXPECT_EQ(events[1].first, 1u);
  EXPECT_EQ(Host().TransportState(), 1u);
}

// The periods run on the unit's own timer (a DPC of the machine clock)
// while a client thread switches the clock between SMPTE and internal and
// reads the timecode answers: run under ThreadSanitizer, nothing is
// reported, and every transport event is a change.
TEST_F(TimecodePeriodTest, PeriodsBesideAClientChangingTheClockSource) {
  TestAudioUnit::sNextOptions.periodRate = 48000;
  const uint32_t client = fClient.Register(1);
  TestAudioUnit* unit = Arrive(0x10);
  unit->SetReaderTransport(1);
  SelectClock(unit, kSmpteClock);
  StartAudio(client);
  fClient.Events();
  std::atomic<bool> done{false};
  std::atomic<int> resetsBeforeLast{0};
  std::thread changer([&] {
    ApiClient other;
    for (int i = 0; i < 40; ++i) {
      other.Call(36, Block().U32(i % 2 == 0 ? kSmpteClock : kInternalClock).Done());
      other.Call(107, Block().Done());
      other.Call(111, Block().Done());
      unit->ReportReaderFormat(static_cast<uint32_t>(i % 4));
    }
    resetsBeforeLast = unit->engineResets.load();
    other.Call(36, Block().U32(kSmpteClock).Done());
    done = true;
  });
  for (int ms = 0; ms < 20000 && !done.load(); ++ms) platform::wdm::AdvanceAndSettle(platform::kTicksPerSecond / 1000);
  changer.join();
  ASSERT_TRUE(done.load());
  // Settled on SMPTE with the reader playing: once the last change's
  // engine reset has stopped and restarted the streams on the worker, the
  // periods say so. The worker's stop and start wait for no clock, so on a
  // loaded machine any number of periods may pass before them: the case
  // moves the clock until the answer comes, for at most 30 s of real time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && unit->engineResets.load() == resetsBeforeLast.load())
    std::this_thread::yield();
  ASSERT_GT(unit->engineResets.load(), resetsBeforeLast.load());
  ASSERT_EQ(Host().EffectiveClockSource(), kSmpteClock);
  uint32_t answer = 0;
  while (answer != 1 && std::chrono::steady_clock::now() < deadline) {
    platform::wdm::AdvanceAndSettle(20 * platform::kTicksPerSecond / 1000);
    answer = Op(107, Block());
  }
  EXPECT_EQ(answer, 1u);
  std::vector<Event> events = EventsOf(2);
  for (size_t i = 1; i < events.size(); ++i) EXPECT_NE(events[i].first, events[i - 1].first) << i;
  Op(9, Block().U32(client));
}

}  // namespace
