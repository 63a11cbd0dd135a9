// The booted machine with the interface driver's real models and audio
// devices and a Tavrikmk3 whose third input carries LTC at 25 frames: the
// client clocks it from SMPTE and reads the timecode from that input. The
// reader's first frame format (25 frames) reaches the settings, the unit's
// engine and every client once; the transport state the host reports is
// the reader's; the periods hand the device their stamp positions. On the
// internal clock the generator writes LTC to an output that libltc reads
// back frame after frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "clientapi/fw/DriverListener.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/FWAudioDevice.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "drivers/interface/transports/tests/LtcTestSupport.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "hardware/firewire/FireWireUnit.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

struct SeenEvent {
  uint32_t code, first, second;
};
std::mutex gEventsLock;
std::vector<SeenEvent> gEvents;

void OnEvent(uint64_t, uint32_t bits, uint32_t first, uint32_t second) {
  std::lock_guard<std::mutex> lock(gEventsLock);
  gEvents.push_back({bits, first, second});
}

std::vector<SeenEvent> EventsOf(uint32_t code) {
  std::lock_guard<std::mutex> lock(gEventsLock);
  std::vector<SeenEvent> out;
  for (const SeenEvent& e : gEvents)
    if (e.code == code) out.push_back(e);
  return out;
}

constexpr uint32_t kSmpteClock = 0x106;
// Source and destination 1 of the first device: the reader on the unit's
// input 2, the generator on the stream's output slot 4, which the unit
// plays on its output 2 (its capture holds 24-bit samples).
constexpr uint32_t kReaderInput = 0x101;
constexpr uint32_t kWriterOutput = 0x101;
constexpr uint32_t kWriterCapture = 2;

TEST(TimecodeClockEndToEnd, TheReadersFormatAndPositionsReachTheHostAndTheGeneratorWritesLtc) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, /*standInModel=*/false);
  const uint32_t slot = machine.Plug("firewire Tavrikmk3 product=21 mixer=1 sources=counter,counter,ltc:25");
  ASSERT_NE(slot, 0u);
  FunctionalDevice* fd = machine.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  ASSERT_NE(fd->Model(), nullptr) << "the model class started";
  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  // The effects mixer's status blocks (its link report, which the model
  // waits for) are sent as the clock moves.
  auto mixerUnit = std::dynamic_pointer_cast<hardware::EffectsMixerUnit>(machine.Hardware().Find(slot));
  ASSERT_TRUE(mixerUnit);
  auto service = [&] { mixerUnit->ServiceTo(platform::Clock::Now()); };
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  int booting = 0;
  for (; booting < 50 && !settle(); ++booting) machine.Settle();
  ASSERT_LT(booting, 50) << "the unit's start ends";
  auto whileClockMoves = [&](std::function<void()> operation) {
    return pnp_test::RunWhileClockMoves(
        operation,
        [&] {
          platform::Clock::AdvanceMs(1);
          service();
          machine.Buses().Settle1394();
          settle();
        },
        5000);
  };
  // A clock change asks the worker for an engine reset; the streams start
  // only after it (it would replace the engine under the steps).
  auto changeClock = [&](uint32_t code) {
    StatusBlock change{};
    const bool done = whileClockMoves([&] {
      zarnfw::SetClockSource(&change, code);
      for (int spin = 0; spin < 2000000 && host->IsEngineResetOpen(); ++spin) std::this_thread::yield();
    });
    return done && change.code == 0 && !host->IsEngineResetOpen() && host->EffectiveClockSource() == code;
  };
  StatusBlock status{};
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetSampleRate(&status, 48000, 0); }));
  ASSERT_EQ(status.code, 0u) << status.text;

  // Every client hears the events: this one through its callback.
  ClientTarget target{reinterpret_cast<uint64_t>(&OnEvent), 0x5EE, 0};
  zarnfw::DriverListener listener(target, false);
  ASSERT_NE(listener.ClientId(), 0u);
  EXPECT_EQ(zarnfw::GetTimecodeTransportState(&status), 0xFFFFFFFFu) << "not clocked from timecode yet";
  zarnfw::SetSMPTESource(&status, kReaderInput);
  zarnfw::SetSMPTEDestination(&status, kWriterOutput);
  ASSERT_TRUE(changeClock(kSmpteClock));

  const uint32_t client = zarnfw::RegisterClient(&status, 1, ClientTarget{});
  ASSERT_NE(client, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  // Mapped buffers: the engine runs the timecode writer only then.
  zarnfw::MapClientBuffers(&status, client);
  ASSERT_EQ(status.code, 0u) << status.text;

  auto engine = [&] { return dynamic_cast<IOManagerFireWire*>(fd->Model()->GetProvider()->GetEngine()); };
  auto step = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      platform::Clock::AdvanceMs(1);
      service();
      machine.Buses().Settle1394();
      if (IOManagerFireWire* e = engine()) e->Queue()->WaitIdle();
      platform::wdm::SettleKernel();
    }
  };
  auto locked = [&] { return engine() && engine()->IsLocked(); };
  for (int i = 0; i < 3000 && !locked(); ++i) step(1);
  ASSERT_TRUE(locked()) << "state " << (engine() ? engine()->GetState() : 99u);
  auto waitForEvents = [&](uint32_t code, size_t count) {
    // The events reach the client on its notification thread.
    for (int spin = 0; spin < 2000000 && EventsOf(code).size() < count; ++spin) std::this_thread::yield();
    return EventsOf(code);
  };
  // The reader's first frame format: 25 frames, format 1.
  for (int ms = 0; ms < 8000 && EventsOf(2048).empty(); ms += 10) step(10);
  std::vector<SeenEvent> formats = waitForEvents(2048, 1);
  ASSERT_EQ(formats.size(), 1u) << "the reader's format reached the clients";
  EXPECT_EQ(formats[0].first, 1u);
  EXPECT_EQ(formats[0].second, 0u);
  EXPECT_EQ(zarnfw::GetSMPTEFrameRate(&status), 1u);
  EXPECT_EQ(zarnfw::GetSMPTEFrameFormat(&status), 1u);
  TimecodeEngine* timecode = fd->Model()->GetTimecodeEngine();
  ASSERT_NE(timecode, nullptr);
  EXPECT_EQ(timecode->FormatNumber(), 1u) << "the unit runs at the detected format";

  // From here on the periods' positions reach the device; the transport
  // state is the reader's.
  auto* device = dynamic_cast<FWAudioDevice*>(host->DeviceAt(0));
  ASSERT_NE(device, nullptr);
  const uint64_t firstStamp = device->StampPosition();
  for (int ms = 0; ms < 2000; ms += 10) {
    step(10);
    const uint32_t state = zarnfw::GetTimecodeTransportState(&status);
    EXPECT_LE(state, 1u) << "a state of the reader, never 0xFFFFFFFF while clocked from SMPTE";
  }
  const uint64_t lastStamp = device->StampPosition();
  EXPECT_GT(lastStamp, firstStamp) << "the stamp position moves on with the periods";
  step(100);
  std::vector<SeenEvent> transport = EventsOf(2);
  for (size_t i = 0; i < transport.size(); ++i) {
    EXPECT_EQ(transport[i].second, 0u);
    if (i > 0) {
      EXPECT_NE(transport[i].first, transport[i - 1].first) << "each event is a change";
    }
  }
  EXPECT_EQ(zarnfw::GetTimecodeTransportState(&status), transport.empty() ? 0u : transport.back().first);
  EXPECT_EQ(EventsOf(2048).size(), 1u) << "the format came once";

  // Back on the internal clock the host reports no transport state. The
  // generator, started at 01:00:00:00 in its own time, writes LTC that
  // libltc reads as successive 25-frame codes.
  ASSERT_TRUE(whileClockMoves([&] {
    StatusBlock stop{};
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
  }));
  ASSERT_TRUE(changeClock(0x100));
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  zarnfw::MapClientBuffers(&status, client);
  ASSERT_EQ(status.code, 0u) << status.text;
  for (int i = 0; i < 3000 && !locked(); ++i) step(1);
  ASSERT_TRUE(locked());
  EXPECT_EQ(zarnfw::GetTimecodeTransportState(&status), 0xFFFFFFFFu);
  auto unit = std::static_pointer_cast<hardware::FireWireUnit>(machine.Hardware().Find(slot));
  zarnfw::SetSMPTEGenerationMode(&status, 0);
  zarnfw::StartSMPTEGenerator(&status, 0, 3600u * 48000u);
  const size_t writtenFrom = unit->Capture(kWriterCapture).size();
  step(2000);
  std::vector<int32_t> written = unit->Capture(kWriterCapture);
  ASSERT_GT(written.size(), writtenFrom + 48000);
  std::vector<int16_t> samples;
  for (size_t k = writtenFrom; k < written.size(); ++k) samples.push_back(static_cast<int16_t>(written[k] >> 8));
  std::vector<transport_test::LtcFrame> frames = transport_test::DecodeWithLibltc(samples, 48000, 25);
  ASSERT_GT(frames.size(), 40u) << "about two seconds of code";
  const auto index = [](const transport_test::LtcFrame& f) {
    return ((f.hours * 60 + f.minutes) * 60 + f.seconds) * 25 + f.frame;
  };
  for (size_t i = 1; i < frames.size(); ++i)
    EXPECT_EQ(index(frames[i]), index(frames[i - 1]) + 1) << "frame " << i << " follows the one before";
  EXPECT_EQ(frames.front().hours, 1);
  EXPECT_EQ(frames.front().minutes, 0);
  const size_t before = EventsOf(2).size();

  StatusBlock stop{};
  EXPECT_TRUE(whileClockMoves([&] {
    zarnfw::StopSMPTEGenerator(&stop);
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  }));
  step(100);
  EXPECT_EQ(EventsOf(2).size(), before) << "stopping in state 0 posts nothing more";
  zarnfw::DestroyApiSession();
  mixerUnit->StopClock();
}

}  // namespace
