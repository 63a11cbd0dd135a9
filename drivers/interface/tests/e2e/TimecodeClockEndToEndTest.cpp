// The booted machine with the interface driver's real models and audio
// devices and a Tavrikmk3 whose third input carries LTC at 25 frames: the
// client clocks it from SMPTE and reads the timecode from that input. The
// unit then takes its sample clock from the host's stream, which the host
// sends at the reader's rate. The reader's first frame format (25 frames)
// reaches the settings, the unit's engine and every client once; the
// reader locks and stays locked with the stream, the transport state the
// host reports is 1 with one event to every client, and 0 with one more
// once the code is pulled from the input; the periods hand the device
// their stamp positions. On SMPTE and on the internal clock the generator
// writes LTC to an output that libltc reads back frame after frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "clientapi/fw/DriverListener.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/FWAudioDevice.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/SMPTEReader.h"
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
  uint64_t client;  // the listener's context
  uint32_t code, first, second;
};
std::mutex gEventsLock;
std::vector<SeenEvent> gEvents;

void OnEvent(uint64_t context, uint32_t bits, uint32_t first, uint32_t second) {
  std::lock_guard<std::mutex> lock(gEventsLock);
  gEvents.push_back({context, bits, first, second});
}

// The events of one code that the first listener heard (or `client`'s).
constexpr uint64_t kFirstListener = 0x5EE, kSecondListener = 0x5EF;
std::vector<SeenEvent> EventsOf(uint32_t code, uint64_t client = kFirstListener) {
  std::lock_guard<std::mutex> lock(gEventsLock);
  std::vector<SeenEvent> out;
  for (const SeenEvent& e : gEvents)
    if (e.code == code && e.client == client) out.push_back(e);
  return out;
}

// The transport events a client heard, as (first, second) pairs.
std::vector<std::pair<uint32_t, uint32_t>> TransportEventsOf(uint64_t client) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const SeenEvent& e : EventsOf(2, client)) out.emplace_back(e.first, e.second);
  return out;
}

using transport_test::LtcFrame;
int FrameIndex(const LtcFrame& f) { return ((f.hours * 60 + f.minutes) * 60 + f.seconds) * 25 + f.frame; }

// libltc's reading of a capture (24-bit samples, from `from` on): frames
// that must follow each other, one more each time.
std::vector<LtcFrame> DecodeCapture(const std::vector<int32_t>& written, size_t from) {
  std::vector<int16_t> samples;
  for (size_t k = from; k < written.size(); ++k) samples.push_back(static_cast<int16_t>(written[k] >> 8));
  return transport_test::DecodeWithLibltc(samples, 48000, 25);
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
  // The process's driver session is let go before the machine it was
  // opened on (after the listeners below), so the next run opens its own.
  struct SessionEnds {
    ~SessionEnds() { zarnfw::DestroyApiSession(); }
  } sessionEnds;
  {
    std::lock_guard<std::mutex> lock(gEventsLock);
    gEvents.clear();
  }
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

  // Every client hears the events: these two through their callbacks.
  zarnfw::DriverListener listener(ClientTarget{reinterpret_cast<uint64_t>(&OnEvent), kFirstListener, 0}, false);
  ASSERT_NE(listener.ClientId(), 0u);
  zarnfw::DriverListener second(ClientTarget{reinterpret_cast<uint64_t>(&OnEvent), kSecondListener, 0}, false);
  ASSERT_NE(second.ClientId(), 0u);
  auto unit = std::static_pointer_cast<hardware::FireWireUnit>(machine.Hardware().Find(slot));
  EXPECT_FALSE(unit->ClockedFromHost());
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
  // The stream applied the clock: the unit takes it from the host's stream.
  EXPECT_TRUE(unit->ClockedFromHost()) << std::hex << unit->Register(hardware::FireWireUnit::kConfigWord);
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

  // The reader locks on the code and stays locked: the host sends at its
  // rate and the unit follows, so the stream never falls out of lock.
  SMPTEReader& reader = timecode->Reader();
  for (int ms = 0; ms < 8000 && reader.State() != SMPTEReader::kLocked; ms += 10) step(10);
  ASSERT_EQ(reader.State(), SMPTEReader::kLocked) << "the reader locks on the code";
  step(100);
  ASSERT_EQ(zarnfw::GetTimecodeTransportState(&status), 1u) << "locked and the code runs";

  // From here on the periods' positions reach the device; the transport
  // state is the reader's.
  auto* device = dynamic_cast<FWAudioDevice*>(host->DeviceAt(0));
  ASSERT_NE(device, nullptr);
  const uint64_t firstStamp = device->StampPosition();
  const uint64_t missingBefore = unit->MissingFrames();
  int unlockedReader = 0, unlockedStream = 0, notRunning = 0;
  for (int ms = 0; ms < 2000; ms += 10) {
    step(10);
    unlockedReader += reader.State() != SMPTEReader::kLocked;
    unlockedStream += !locked();
    notRunning += zarnfw::GetTimecodeTransportState(&status) != 1u;
  }
  EXPECT_EQ(unlockedReader, 0);
  EXPECT_EQ(unlockedStream, 0);
  EXPECT_EQ(notRunning, 0) << "107 answers 1 all the while";
  EXPECT_EQ(unit->MissingFrames(), missingBefore) << "the unit played every frame the host sent";
  EXPECT_NEAR(unit->StreamClockHz(), 48000.0, 48000.0 * 2e-4) << "the unit follows the reader's rate";
  const uint64_t lastStamp = device->StampPosition();
  EXPECT_GT(lastStamp, firstStamp) << "the stamp position moves on with the periods";
  EXPECT_EQ(EventsOf(2048).size(), 1u) << "the format came once";

  // The generator on SMPTE: libltc reads its output as successive codes.
  zarnfw::SetSMPTEGenerationMode(&status, 0);
  zarnfw::StartSMPTEGenerator(&status, 0, 3600u * 48000u);
  size_t writtenFrom = unit->Capture(kWriterCapture).size();
  step(2000);
  std::vector<int32_t> written = unit->Capture(kWriterCapture);
  ASSERT_GT(written.size(), writtenFrom + 48000);
  std::vector<LtcFrame> frames = DecodeCapture(written, writtenFrom);
  ASSERT_GT(frames.size(), 40u) << "about two seconds of code on SMPTE";
  for (size_t i = 1; i < frames.size(); ++i)
    EXPECT_EQ(FrameIndex(frames[i]), FrameIndex(frames[i - 1]) + 1) << "frame " << i << " follows the one before";
  EXPECT_EQ(frames.front().hours, 1);
  zarnfw::StopSMPTEGenerator(&status);
  EXPECT_EQ(reader.State(), SMPTEReader::kLocked);

  // The code is pulled from the input: 107 answers 0.
  ASSERT_TRUE(unit->ChangeSignalSources({"counter", "counter", "silence"}));
  for (int ms = 0; ms < 2000 && zarnfw::GetTimecodeTransportState(&status) != 0u; ms += 10) step(10);
  EXPECT_EQ(zarnfw::GetTimecodeTransportState(&status), 0u) << "the code stopped";
  step(500);
  EXPECT_EQ(zarnfw::GetTimecodeTransportState(&status), 0u);
  // Every client heard (1, 0) once while the code ran and (0, 0) once when
  // it stopped, and nothing else.
  const std::vector<std::pair<uint32_t, uint32_t>> runAndStop{{1u, 0u}, {0u, 0u}};
  for (uint64_t client : {kFirstListener, kSecondListener}) {
    for (int spin = 0; spin < 2000000 && TransportEventsOf(client).size() < 2; ++spin) std::this_thread::yield();
    EXPECT_EQ(TransportEventsOf(client), runAndStop) << "client " << std::hex << client;
  }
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
  EXPECT_FALSE(unit->ClockedFromHost()) << "back on its own clock";
  zarnfw::SetSMPTEGenerationMode(&status, 0);
  zarnfw::StartSMPTEGenerator(&status, 0, 3600u * 48000u);
  writtenFrom = unit->Capture(kWriterCapture).size();
  step(2000);
  written = unit->Capture(kWriterCapture);
  ASSERT_GT(written.size(), writtenFrom + 48000);
  frames = DecodeCapture(written, writtenFrom);
  ASSERT_GT(frames.size(), 40u) << "about two seconds of code";
  for (size_t i = 1; i < frames.size(); ++i)
    EXPECT_EQ(FrameIndex(frames[i]), FrameIndex(frames[i - 1]) + 1) << "frame " << i << " follows the one before";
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
