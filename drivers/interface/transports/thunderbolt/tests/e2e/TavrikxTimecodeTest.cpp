// The Tavrikx clocked from SMPTE on the booted machine: its timecode input
// carries LTC at 25 frames, which the unit sends to the host as edge words
// in the receive frames and reports in its status words. The client picks
// the unit's own SMPTE input (edge events) and the SMPTE clock; the engine
// locks to the unit, the reader locks on the edges and the sample position
// it reports runs with the stream; every transmit frame carries a
// device-clock stamp (bit 0 set). Once the code is pulled from
// the input the unit's status word says so, and half a second later the
// engine asks for a reset, which restarts the unit's frame DMA.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/thunderbolt/IOManagerThunderbolt.h"
#include "drivers/interface/transports/thunderbolt/ThunderboltProvider.h"
#include "drivers/interface/transports/thunderbolt/testing/TimingPacer.h"
#include "hardware/pcie/ThunderboltUnit.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

// Source 0 of the first device is the unit's own SMPTE input; clock
// source 6 of the first device is SMPTE.
constexpr uint32_t kUnitSmpteInput = 0x100;
constexpr uint32_t kSmpteClock = 0x106;
// The DMA stop the provider writes when the engine goes away.
constexpr uint32_t kStopReceiveDma = 0x01000107;

// How many command records the unit saw that write `address`.
size_t WritesTo(const hardware::ThunderboltUnit& unit, uint32_t address) {
  size_t n = 0;
  for (const auto& c : unit.Commands()) {
    if (c.bytes.size() != 12 || c.bytes[1] != 0) continue;
    const uint32_t a = c.bytes[4] | c.bytes[5] << 8 | c.bytes[6] << 16 | static_cast<uint32_t>(c.bytes[7]) << 24;
    if (a == address) ++n;
  }
  return n;
}

TEST(TavrikxTimecode, TheReaderLocksOnTheUnitsEdgesAndAPulledCodeResetsTheEngine) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, false);
  thunderbolt_test::MachinePacer pacer(machine);
  const uint32_t slot = machine.Plug("pcie Tavrikx product=71 unique=0x5A524E0000470001 timecode=ltc:25");
  ASSERT_NE(slot, 0u);
  FunctionalDevice* functional = machine.FunctionalOf(slot);
  ASSERT_NE(functional, nullptr);
  ASSERT_NE(functional->Model(), nullptr) << "the model class started";
  auto unit = std::dynamic_pointer_cast<hardware::ThunderboltUnit>(machine.Hardware().Find(slot));
  ASSERT_NE(unit, nullptr);
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  // Each millisecond: the unit's work, then the provider's worker through
  // the timing entries it was given.
  auto step = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      pacer.MoveTo(platform::Clock::Now() + platform::kTicksPerMillisecond);
      settle();
    }
  };
  int booting = 0;
  for (; booting < 50 && !settle(); ++booting) machine.Settle();
  ASSERT_LT(booting, 50) << "the unit's start ends";
  // The unit reported its state at its first timing entry: timecode comes.
  step(100);
  EXPECT_EQ(functional->Model()->GetModeByte(), 1u);

  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  auto whileClockMoves = [&](std::function<void()> operation) {
    return pnp_test::RunWhileClockMoves(operation, [&] { step(1); }, 5000);
  };
  StatusBlock status{};
  // The unit runs at 48 kHz.
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetSampleRate(&status, 48000, 0); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  zarnfw::SetSMPTESource(&status, kUnitSmpteInput);
  ASSERT_EQ(status.code, 0u) << status.text;
  StatusBlock change{};
  ASSERT_TRUE(whileClockMoves([&] {
    zarnfw::SetClockSource(&change, kSmpteClock);
    for (int spin = 0; spin < 2000000 && host->IsEngineResetOpen(); ++spin) std::this_thread::yield();
  }));
  ASSERT_EQ(change.code, 0u) << change.text;
  ASSERT_EQ(host->EffectiveClockSource(), kSmpteClock);

  const uint32_t client = zarnfw::RegisterClient(&status, 1, ClientTarget{});
  ASSERT_NE(client, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  zarnfw::MapClientBuffers(&status, client);
  ASSERT_EQ(status.code, 0u) << status.text;
  auto engine = [&] {
    TransportProvider* p = functional->Model() ? functional->Model()->GetProvider() : nullptr;
    return p ? dynamic_cast<IOManagerThunderbolt*>(p->GetEngine()) : nullptr;
  };
  for (int i = 0; i < 3000 && !(engine() && engine()->IsLocked()); ++i) step(1);
  ASSERT_TRUE(engine() && engine()->IsLocked()) << "the engine locks to the unit";
  EXPECT_EQ(engine()->GetClockSource(), 6);

  TimecodeEngine* timecode = functional->Model()->GetTimecodeEngine();
  ASSERT_NE(timecode, nullptr);
  EXPECT_EQ(timecode->ReaderMode(), 0u) << "edge events from the unit";
  SMPTEReader& reader = timecode->Reader();
  for (int ms = 0; ms < 8000 && reader.State() != SMPTEReader::kLocked; ms += 10) step(10);
  ASSERT_EQ(reader.State(), SMPTEReader::kLocked) << "the reader locks on the unit's edges";
  EXPECT_GT(unit->EdgesSent(), 1000u);
  EXPECT_TRUE(engine()->SyncActive());

  // Locked it stays, and its position runs with the stream: a second of
  // the unit's frames moves it on by a second of samples. The code starts
  // at 01:00:00:00.
  EXPECT_NEAR(static_cast<double>(timecode->SamplePosition()), 3600.0 * 48000, 48000.0 * 5);
  const int64_t before = timecode->SamplePosition();
  const uint64_t unstampedBefore = unit->FramesUnstamped();
  step(1000);
  EXPECT_EQ(reader.State(), SMPTEReader::kLocked);
  // The reader counts the frames a chunk at a time.
  EXPECT_NEAR(static_cast<double>(timecode->SamplePosition() - before), 48000.0, engine()->ChunkFrames());
  EXPECT_EQ(unit->FramesUnstamped(), unstampedBefore) << "every transmit frame carries its stamp";
  EXPECT_EQ(functional->Model()->GetModeByte(), 1u);

  // The code is pulled: the unit says so, and half a second on without it
  // the engine asks for a reset, which stops the unit's frame DMA.
  const size_t stopsBefore = WritesTo(*unit, kStopReceiveDma);
  ASSERT_TRUE(unit->SetTimecodeSource(""));
  step(100);
  EXPECT_EQ(functional->Model()->GetModeByte(), 0u);
  for (int ms = 0; ms < 3000 && WritesTo(*unit, kStopReceiveDma) == stopsBefore; ms += 10) step(10);
  EXPECT_GT(WritesTo(*unit, kStopReceiveDma), stopsBefore) << "the engine was reset";
  EXPECT_NE(reader.State(), SMPTEReader::kLocked);

  ASSERT_TRUE(whileClockMoves([&] {
    StatusBlock stop{};
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  }));
  zarnfw::DestroyApiSession();
}

}  // namespace
