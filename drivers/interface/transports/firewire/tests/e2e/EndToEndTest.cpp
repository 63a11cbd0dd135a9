// The booted machine with the interface driver, its real model classes and
// audio devices, and a simulated unit whose inputs carry a frame counter:
// a client sets the rate, starts audio and maps the shared buffers through
// the client library; every period the input half that was filled holds
// the unit's counter in bytes 3-1 of each slot, no frame lost or repeated,
// and what the client writes into its first output comes back in the
// unit's capture bit for bit (the top 24 bits).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/firewire/profiles/QuivenUnit.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

struct Case {
  const char* line;
  uint32_t rate;
};

class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, TheClientsInputHalvesCarryTheUnitsCounterEveryPeriod) {
  // Each case boots a machine of its own on an empty registry: the host
  // stores the rate it last ran at, and a machine booted on the last case's
  // hive would load it on its settle timer and restart the clock (under the
  // host's lock) while the test sets its own rate.
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, /*standInModel=*/false);
  const uint32_t slot = machine.Plug(GetParam().line);
  ASSERT_NE(slot, 0u);
  FunctionalDevice* fd = machine.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  ASSERT_NE(fd->Model(), nullptr) << "the model class started";
  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  // An effects-mixer unit's status blocks (its link report, which its model
  // waits for before the stream counts as ready) are sent as the clock
  // moves, not when its own thread next looks.
  auto mixerUnit = std::dynamic_pointer_cast<hardware::EffectsMixerUnit>(machine.Hardware().Find(slot));
  // A Quiven's readiness and mixer blocks likewise.
  auto quiven = std::dynamic_pointer_cast<hardware::QuivenUnit>(machine.Hardware().Find(slot));
  auto service = [&] {
    if (mixerUnit) mixerUnit->ServiceTo(platform::Clock::Now());
    if (quiven) quiven->ServiceTo(platform::Clock::Now());
  };
  // A unit's start may still sleep on the machine clock in a kernel work
  // item (the Tavrik's startup stream waits 1.3 s holding the host's lock)
  // when the plug's settling has used its steps: the machine settles on
  // (the clock moving to each next deadline) until the kernel's queues are
  // idle. A work item asleep on the clock gets a short real wait, not ten
  // seconds for each millisecond the test moves the clock.
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  int booting = 0;
  for (; booting < 50 && !settle(); ++booting) machine.Settle();
  ASSERT_LT(booting, 50) << "the unit's start ends";
  // Host operations that wait on the machine clock (a rate change, a stop
  // that drains) run beside a loop that moves the clock.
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
  StatusBlock status{};
  if (GetParam().rate != 0) {
    ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetSampleRate(&status, GetParam().rate, 0); }));
  }
  ASSERT_EQ(status.code, 0u) << status.text;
  if (GetParam().rate != 0) {
    uint32_t rate = 0;
    EXPECT_TRUE(whileClockMoves([&] { rate = zarnfw::GetSampleRate(&status); }));
    EXPECT_EQ(rate, GetParam().rate);
  }
  // A program's client (kind 1): the buffers are mapped into user space.
  // (Beside the moving clock: the host's worker may hold its lock while it
  // waits on the clock loading the unit's preferences.)
  uint32_t client = 0;
  ASSERT_TRUE(whileClockMoves([&] { client = zarnfw::RegisterClient(&status, 1, ClientTarget{}); }));
  ASSERT_NE(client, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::MapClientBuffers(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  // The shell may restart the engine (a reset): ask the provider each time.
  auto engine = [&] { return dynamic_cast<IOManagerFireWire*>(fd->Model()->GetProvider()->GetEngine()); };
  ASSERT_NE(engine(), nullptr) << "the FireWire engine runs";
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
  auto unit = std::static_pointer_cast<hardware::FireWireUnit>(machine.Hardware().Find(slot));
  for (int i = 0; i < 3000 && !locked(); ++i) {
    step(1);
    // The Keldor's model waits for the unit's status word to say its
    // outputs are no longer muted (flags 0x02 and 0x08 clear); the
    // simulated unit does not report it on its own, so the test does.
    if (GetParam().line[9] == 'K' && i % 100 == 50) unit->SendStatusQuadlet(0x00FFFFFF);
  }
  ASSERT_TRUE(locked()) << "state " << (engine() ? engine()->GetState() : 99u);
  step(50);
  // The shared block: two halves of blocks of 16 frames, every channel of
  // every device a run of 16 samples in a block, outputs first.
  const uint32_t channels = static_cast<uint32_t>(host->InputChannelTotal() + host->OutputChannelTotal());
  ASSERT_GT(channels, 0u);
  const uint32_t halfWords = host->SharedBlockBytes() / 4 / 2;
  const uint32_t frames = halfWords / channels;
  // The unit's second input: the Keldor's engine delays inputs 0, 2, 4, 6
  // and 8 by one frame, which a half's first packets only get when that
  // half is read.
  const uint32_t input = static_cast<uint32_t>(host->OutputChannelTotal()) + 1;
  ASSERT_EQ(frames, engine()->GetFramesPerPeriod());
  if (GetParam().rate) {
    EXPECT_EQ(std::static_pointer_cast<hardware::FireWireUnit>(machine.Hardware().Find(slot))->NominalRate(),
              GetParam().rate);
  }
  // (No block while an engine reset restarts audio: the check then fails
  // instead of reading through a null pointer.)
  auto sample = [&](uint32_t half, uint32_t frame) {
    const int32_t* block = host->SharedBlock();
    if (!block) return 0u;
    return static_cast<uint32_t>(block[half * halfWords + (frame / 16) * channels * 16 + input * 16 + frame % 16]);
  };
  // The half read last is whole; the other already begins with the
  // packets that arrived beyond the period (the surplus) and continues it.
  uint64_t checks = 0, broken = 0, byte0 = 0, unjoined = 0;
  for (int i = 0; i < 1000; ++i) {
    step(1);
    // (Both halves may meet the other's start: the one read last ends
    // with the newer frame.)
    uint32_t done = 2;
    for (uint32_t h = 0; h < 2; ++h)
      if ((((sample(h, frames - 1) >> 8) + 1) & 0xFFFFFF) == (sample(1 - h, 0) >> 8) &&
          (done == 2 || (sample(h, frames - 1) >> 8) > (sample(done, frames - 1) >> 8)))
        done = h;
    if (done == 2) {
      ++unjoined;
      continue;
    }
    ++checks;
    for (uint32_t f = 0; f + 1 < frames; ++f) {
      if ((sample(done, f + 1) >> 8) != (((sample(done, f) >> 8) + 1) & 0xFFFFFF)) ++broken;
      if (sample(done, f) & 0xFF) ++byte0;
    }
  }
  EXPECT_EQ(unjoined, 0u) << "each new half continues the one before";
  EXPECT_EQ(checks, 1000u);
  EXPECT_EQ(broken, 0u) << "no frame lost or repeated";
  EXPECT_EQ(byte0, 0u) << "byte 0 of the slots is never written";
  EXPECT_TRUE(locked());
  EXPECT_EQ(std::static_pointer_cast<hardware::FireWireUnit>(machine.Hardware().Find(slot))->LateFrames(), 0u);

  // Loopback: each period the client writes the next frames of a sequence
  // into its first output channel of the half the devices fill next (the
  // other one is being played); the unit captures them in order, the top
  // 24 bits exact, the low byte dropped.
  const uint32_t rate = GetParam().rate ? GetParam().rate : unit->NominalRate();
  ASSERT_GE(uint64_t{frames} * 1000, uint64_t{rate} * 2) << "a period lasts at least two clock steps";
  auto top = [](uint32_t k) { return ((k * 2654435761u) >> 8) & 0xFFFFFFu; };
  auto heard = [&](uint32_t k) {
    const uint32_t v = top(k);
    return static_cast<int32_t>(v & 0x800000u ? v | 0xFF000000u : v);
  };
  const size_t captured = unit->Capture(0).size();
  uint32_t next = 1, last = 2, flips = 0;
  for (int i = 0; i < 600; ++i) {
    step(1);
    uint32_t done = 2;
    for (uint32_t h = 0; h < 2; ++h)
      if ((((sample(h, frames - 1) >> 8) + 1) & 0xFFFFFF) == (sample(1 - h, 0) >> 8) &&
          (done == 2 || (sample(h, frames - 1) >> 8) > (sample(done, frames - 1) >> 8)))
        done = h;
    if (done == 2 || done == last) continue;
    last = done;
    ++flips;
    // The client's mapping and the host's block are the same pages (asked
    // each time: an engine reset may give the host a new block).
    int32_t* block = const_cast<int32_t*>(host->SharedBlock());
    if (!block) continue;
    int32_t* fill = block + static_cast<size_t>(1 - done) * halfWords;
    for (uint32_t f = 0; f < frames; ++f, ++next)
      fill[(f / 16) * channels * 16 + f % 16] = static_cast<int32_t>((top(next) << 8) | (next & 0xFF));
  }
  ASSERT_GT(flips, 20u);
  const std::vector<int32_t> capture = unit->Capture(0);
  size_t start = captured;
  while (start < capture.size() && capture[start] != heard(1)) ++start;
  ASSERT_LT(start, capture.size()) << "the first written frame came back";
  // The last two periods written may not have been played yet.
  const size_t compare = std::min<size_t>(capture.size() - start, next - 1 - 2 * frames);
  ASSERT_GT(compare, 10u * frames);
  size_t mismatches = 0;
  for (size_t k = 0; k < compare; ++k)
    if (capture[start + k] != heard(static_cast<uint32_t>(k + 1))) ++mismatches;
  EXPECT_EQ(mismatches, 0u) << "of " << compare << " frames";
  EXPECT_EQ(unit->LateFrames(), 0u);

  // A device that drains waits up to 200 ms of machine time for its last
  // periods.
  EXPECT_TRUE(whileClockMoves([&] {
    StatusBlock stop{};
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  }));
  zarnfw::DestroyApiSession();
  // An effects mixer stops writing to the host before its unit goes.
  if (mixerUnit) mixerUnit->StopClock();
}

// Each case boots its own machine on its own registry. The Keldor runs at
// 88.2 and 96 kHz (16 frames a packet).
INSTANTIATE_TEST_SUITE_P(Units, EndToEnd,
                         ::testing::Values(Case{"firewire Tavrik product=1 sources=counter,counter", 48000},
                                           Case{"firewire Tavrik product=1 sources=counter,counter", 44100},
                                           Case{"firewire Keldor product=2 sources=counter,counter", 88200},
                                           Case{"firewire Keldor product=2 sources=counter,counter", 96000},
                                           // 32 frames a packet, with the effects mixer (its mix silent
                                           // while no fader is set).
                                           Case{"firewire Tavrikmk3 product=21 mixer=1 sources=counter,counter",
                                                192000},
                                           // Every bank on: 32 channels each way in 36 slots, the outputs
                                           // through the model's gains (unity while no mix is dimmed).
                                           Case{"firewire Quiven4 product=33 sources=counter,counter", 48000}));

}  // namespace
