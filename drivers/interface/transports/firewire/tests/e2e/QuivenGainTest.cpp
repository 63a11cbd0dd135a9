// A Quiven4 on the booted machine, streaming at 48 kHz through the client
// library: a mix dimmed on the unit's panel comes to the driver in the
// unit's status blocks (its output with bit 6, the dim level), and the
// frames sent to the unit then carry that mix's output pair at the square
// of the dim level while the other pairs stay at unity.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "hardware/firewire/profiles/QuivenUnit.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

TEST(QuivenGainEndToEnd, ADimmedMixsPairIsSentAtTheSquareOfTheDimLevel) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, /*standInModel=*/false);
  const uint32_t slot = machine.Plug("firewire Quiven4 product=33 unique=0x5A524E0000210001");
  ASSERT_NE(slot, 0u);
  FunctionalDevice* fd = machine.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  ASSERT_NE(fd->Model(), nullptr) << "the model class started";
  auto unit = std::dynamic_pointer_cast<hardware::QuivenUnit>(machine.Hardware().Find(slot));
  ASSERT_NE(unit, nullptr);
  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  // The unit's readiness and status blocks as the clock moves.
  auto service = [&] { unit->ServiceTo(platform::Clock::Now()); };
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
  StatusBlock status{};
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetSampleRate(&status, 48000, 0); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  uint32_t client = 0;
  ASSERT_TRUE(whileClockMoves([&] { client = zarnfw::RegisterClient(&status, 1, ClientTarget{}); }));
  ASSERT_NE(client, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::MapClientBuffers(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  auto engine = [&] { return dynamic_cast<IOManagerFireWire*>(fd->Model()->GetProvider()->GetEngine()); };
  ASSERT_NE(engine(), nullptr) << "the FireWire engine runs";

  // Half scale on outputs 0, 2 and 3 in both halves of the shared block
  // (outputs first in each block of 16 frames), written every step.
  constexpr int32_t kHalf = 0x40000000;
  auto fill = [&] {
    int32_t* block = const_cast<int32_t*>(host->SharedBlock());
    if (!block) return;
    const uint32_t channels = static_cast<uint32_t>(host->InputChannelTotal() + host->OutputChannelTotal());
    const uint32_t words = host->SharedBlockBytes() / 4;
    for (uint32_t at = 0; at + channels * 16 <= words; at += channels * 16)
      for (const uint32_t c : {0u, 2u, 3u})
        for (uint32_t f = 0; f < 16; ++f) block[at + c * 16 + f] = kHalf;
  };
  auto step = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      fill();
      platform::Clock::AdvanceMs(1);
      service();
      machine.Buses().Settle1394();
      if (IOManagerFireWire* e = engine()) e->Queue()->WaitIdle();
      platform::wdm::SettleKernel();
    }
  };
  auto locked = [&] { return engine() && engine()->IsLocked(); };
  for (int i = 0; i < 3000 && !locked(); ++i) step(1);
  ASSERT_TRUE(locked());
  auto last = [&](uint32_t channel) {
    const std::vector<int32_t> c = unit->Capture(channel);
    return c.empty() ? -1 : c.back();
  };
  for (int i = 0; i < 500 && last(2) != 0x400000; ++i) step(1);
  EXPECT_EQ(last(0), 0x400000) << "unity";
  EXPECT_EQ(last(2), 0x400000) << "unity while no mix is dimmed";

  // Mix 2 (index 1, whose pair is outputs 2-3) dimmed at half: a quarter.
  unit->Mixer().TurnDimLevel(64);
  unit->Mixer().PressDim(1);
  for (int i = 0; i < 3000 && last(2) != 0x100000; ++i) step(1);
  EXPECT_EQ(last(2), 0x100000) << "64 squared is a quarter of unity";
  EXPECT_EQ(last(3), 0x100000) << "both sides of the pair";
  EXPECT_EQ(last(0), 0x400000) << "the other pairs at unity";
  // Undimmed on the panel: unity again.
  unit->Mixer().PressDim(1);
  for (int i = 0; i < 3000 && last(2) != 0x400000; ++i) step(1);
  EXPECT_EQ(last(2), 0x400000);
  EXPECT_EQ(unit->LateFrames(), 0u);

  EXPECT_TRUE(whileClockMoves([&] {
    StatusBlock stop{};
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  }));
  zarnfw::DestroyApiSession();
}

}  // namespace
