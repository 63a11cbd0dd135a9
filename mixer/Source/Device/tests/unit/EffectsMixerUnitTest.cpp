// The effects-mixer core device on the booted machine: a simulated
// Tavrikmk3 with its effects mixer on the 1394 bus, the interface driver on
// Plug and Play with the model classes its entry installs, and the console's
// core device and Device reaching the unit through the client library. The
// link, a fader's way to the unit's store and a knob's way back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <functional>
#include <memory>
#include <string>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "framework/items/Preference.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/testing/EffectsMixerOnMachine.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/Numpy.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/wdm/wdm.h"

namespace {

// One millisecond of the machine clock, with the unit, the bus, the
// engine's queue and the kernel worked after it. While a host operation
// runs beside the steps (a rate change, the stop) it may replace or free
// the engine: such steps pass engineSteady false and leave the engine
// alone, moving only the clock and the bus.
void StepMachine(pnp_test::PnpMachine& machine, hardware::EffectsMixerUnit& unit, FunctionalDevice* fd,
                 bool engineSteady) {
  platform::Clock::AdvanceMs(1);
  unit.ServiceTo(platform::Clock::Now());
  machine.Buses().Settle1394();
  if (engineSteady)
    if (auto* e = dynamic_cast<IOManagerFireWire*>(fd->Model()->GetProvider()->GetEngine())) e->Queue()->WaitIdle();
  platform::wdm::SettleKernel(true, 200);
}

class EffectsMixerUnitTest : public ::testing::Test, protected coredevice_testing::EffectsMixerOnMachine {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(StartOnMachine(
        "firewire Tavrikmk3 product=21 unique=0x5A524E0000150001 mixer=1 sources=sine:1000:0.251188643",
        u"5A524E0000150001", nullptr, &why))
        << why;
  }
  void TearDown() override { StopOnMachine(); }

  // Ticks until the core device's link is up; the ticks it took.
  int TicksToLink(int limit) {
    for (int n = 1; n <= limit; ++n) {
      Tick();
      if (LinkUp()) return n;
    }
    return -1;
  }
  Value* MixInput(uint32_t mix, uint32_t input, uint32_t parameter) {
    return fDevice->GetValueByID(BuildParamID(kBusInputProperty, mix, input, parameter));
  }
};

TEST_F(EffectsMixerUnitTest, TheLinkFormsAndAFaderReachesTheUnitsStoreAtItsWireAddress) {
  StatusBlock s{};
  EXPECT_EQ(zarnfw::GetMixerMessageMaxSize(&s, fDeviceId), 248u);
  const int ticks = TicksToLink(5);
  ASSERT_GT(ticks, 0) << "core " << fCore->Transceiver().LinkState() << ", unit " << fUnit->Mixer().LinkState();
  Value* fader = MixInput(0, 0, kInputFader);
  ASSERT_NE(fader, nullptr);
  fader->SetValue(0.5f, 0, nullptr);
  Tick();
  Tick();
  const uint32_t address = ParamIDToWireAddress(BuildParamID(kBusInputProperty, 0, 0, kInputFader));
  EXPECT_EQ(address, hardware::EffectsMixer::MixInput(0, 0, 3));
  EXPECT_EQ(fUnit->Mixer().FloatAt(address), 0.5f);
  EXPECT_EQ(fUnit->Mixer().LinkState(), 2u);
}

TEST_F(EffectsMixerUnitTest, AKnobTurnedOnTheUnitArrivesAsAHardwareChangeWithinTwoTicks) {
  ASSERT_GT(TicksToLink(5), 0);
  Value* pan = MixInput(1, 2, kInputPan);
  ASSERT_NE(pan, nullptr);
  const uint32_t address = ParamIDToWireAddress(BuildParamID(kBusInputProperty, 1, 2, kInputPan));
  fUnit->Mixer().TurnKnob(address, -0.5f);
  Tick();
  Tick();
  EXPECT_EQ(pan->GetValue(), -0.5f);
  EXPECT_EQ(fCore->Transceiver().LinkState(), 2u);
}

// With audio running the unit's meter stream rides in its frames: the
// console's meters follow the unit's inputs, and fall to 0 two seconds
// after the stream stops.
TEST_F(EffectsMixerUnitTest, InputMetersOfTheStreamReadTheSinesLevelAndFallToZeroWhenItStops) {
  ASSERT_GT(TicksToLink(5), 0);
  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  FunctionalDevice* fd = fMachine->FunctionalOf(fSlot);
  ASSERT_NE(fd, nullptr);
  auto engine = [&] { return dynamic_cast<IOManagerFireWire*>(fd->Model()->GetProvider()->GetEngine()); };
  // Milliseconds of the machine clock, a console tick every 33 of them;
  // the stop beside the last steps deletes the engine.
  int sinceTick = 0;
  auto step = [&](int ms, bool engineSteady = true) {
    for (int i = 0; i < ms; ++i) {
      StepMachine(*fMachine, *fUnit, fd, engineSteady);
      if (++sinceTick == 33) {
        sinceTick = 0;
        fCore->ExchangeMessages(0);
        fCore->PollMeters();
      }
    }
  };
  StatusBlock s{};
  const uint32_t streaming = host->RegisterClient(&s, 0, ClientTarget{});
  ASSERT_NE(streaming, 0u) << s.text;
  host->StartClientAudio(&s, streaming);
  ASSERT_EQ(s.code, 0u) << s.text;
  host->MapClientBuffers(&s, streaming);
  ASSERT_EQ(s.code, 0u) << s.text;
  ASSERT_NE(engine(), nullptr) << "the FireWire engine runs";
  for (int i = 0; i < 3000 && !engine()->IsLocked(); ++i) step(1);
  ASSERT_TRUE(engine()->IsLocked()) << "state " << engine()->GetState() << " unit streaming " << fUnit->IsStreaming()
                                    << " control 0x" << std::hex << fUnit->Register(0x0B00) << " config 0x"
                                    << fUnit->Register(0x0B14);
  step(500);
  Value* pre = fDevice->GetValueByID(BuildParamID(kInputProperty, 0, 0, kInputLevelPre));
  Value* silent = fDevice->GetValueByID(BuildParamID(kInputProperty, 1, 0, kInputLevelPre));
  ASSERT_NE(pre, nullptr);
  ASSERT_NE(silent, nullptr);
  ASSERT_GT(pre->GetValue(), 0.0f) << "the meter stream reached the console";
  EXPECT_NEAR(20 * std::log10(pre->GetValue()), -12.0, 0.5);
  EXPECT_EQ(silent->GetValue(), 0.0f);
  // The analysis samples ride beside them.
  MeterQueueBlock block{};
  zarnfw::ReadMeterBlock(&s, fDeviceId, &block);
  EXPECT_EQ(block.count, 192u);

  // A fader set from the console scales that input's share of the mix on
  // the unit's outputs (mix 0 plays on the first pair).
  Value* fader = fDevice->GetValueByID(BuildParamID(kBusInputProperty, 0, 0, kInputFader));
  ASSERT_NE(fader, nullptr);
  fader->SetValue(1.0f, 0, nullptr);
  step(100);
  const size_t before = fUnit->Capture(0).size();
  step(300);
  const std::vector<int32_t> unityRun = fUnit->Capture(0);
  fader->SetValue(0.5f, 0, nullptr);
  step(100);
  const size_t middle = fUnit->Capture(0).size();
  step(300);
  const std::vector<int32_t> all = fUnit->Capture(0);
  ASSERT_GT(unityRun.size(), before + 4800);
  const std::vector<int32_t> unity(unityRun.begin() + static_cast<long>(before), unityRun.end());
  const std::vector<int32_t> half(all.begin() + static_cast<long>(middle), all.end());
  std::vector<double> db;
  ASSERT_TRUE(platform::testing::RunNumpy(
      "r = lambda x: np.sqrt(np.mean(x ** 2))\nprint(20 * np.log10(r(d[0]) / r(d[1])))", &db, {unity, half}, "share"));
  ASSERT_EQ(db.size(), 1u);
  EXPECT_NEAR(db[0], 6.0206, 0.1) << "half the fader, half the input's share";

  // The stream stops: two seconds later every meter reads 0.
  EXPECT_TRUE(pnp_test::RunWhileClockMoves(
      [&] {
        StatusBlock stop{};
        host->StopClientAudio(&stop, streaming);
        host->UnregisterClient(&stop, streaming);
      },
      [&] { step(1, false); }, 60000));
  step(2100);
  EXPECT_EQ(pre->GetValue(), 0.0f);
}

}  // namespace

namespace {

// The Tavrikmk3 at 192 kHz (32 frames a packet, no meter capture): the
// client's input halves carry the unit's frame counter on its first input,
// no frame lost or repeated.
TEST(EffectsMixerUnitStreamTest, ATavrikmk3At192kHzStreamsItsCounterWithoutAGap) {
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, false);
  const uint32_t slot = machine.Plug("firewire Tavrikmk3 product=21 mixer=1 sources=counter,counter");
  ASSERT_NE(slot, 0u);
  FunctionalDevice* fd = machine.FunctionalOf(slot);
  ASSERT_NE(fd, nullptr);
  ASSERT_NE(fd->Model(), nullptr);
  auto unit = std::dynamic_pointer_cast<hardware::EffectsMixerUnit>(machine.Hardware().Find(slot));
  ASSERT_NE(unit, nullptr);
  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  auto step = [&](int ms, bool engineSteady = true) {
    for (int i = 0; i < ms; ++i) StepMachine(machine, *unit, fd, engineSteady);
  };
  StatusBlock status{};
  ASSERT_TRUE(pnp_test::RunWhileClockMoves([&] { host->SetSampleRate(&status, 192000); }, [&] { step(1, false); }, 60000));
  ASSERT_EQ(status.code, 0u) << status.text;
  const uint32_t client = host->RegisterClient(&status, 0, ClientTarget{});
  ASSERT_NE(client, 0u) << status.text;
  host->StartClientAudio(&status, client);
  host->MapClientBuffers(&status, client);
  ASSERT_EQ(status.code, 0u) << status.text;
  auto engine = [&] { return dynamic_cast<IOManagerFireWire*>(fd->Model()->GetProvider()->GetEngine()); };
  ASSERT_NE(engine(), nullptr);
  for (int i = 0; i < 3000 && !engine()->IsLocked(); ++i) step(1);
  ASSERT_TRUE(engine()->IsLocked());
  EXPECT_EQ(unit->NominalRate(), 192000u);
  step(50);
  const uint32_t channels = static_cast<uint32_t>(host->InputChannelTotal() + host->OutputChannelTotal());
  const uint32_t halfWords = host->SharedBlockBytes() / 4 / 2;
  const uint32_t frames = halfWords / channels;
  const uint32_t input = static_cast<uint32_t>(host->OutputChannelTotal());
  auto sample = [&](uint32_t half, uint32_t frame) {
    return static_cast<uint32_t>(
        host->SharedBlock()[half * halfWords + (frame / 16) * channels * 16 + input * 16 + frame % 16]);
  };
  // The half read last is whole; the other already begins with the
  // packets beyond the period and continues it.
  uint64_t checks = 0, broken = 0;
  for (int i = 0; i < 300; ++i) {
    step(1);
    uint32_t done = 2;
    for (uint32_t h = 0; h < 2; ++h)
      if ((((sample(h, frames - 1) >> 8) + 1) & 0xFFFFFF) == (sample(1 - h, 0) >> 8) &&
          (done == 2 || (sample(h, frames - 1) >> 8) > (sample(done, frames - 1) >> 8)))
        done = h;
    if (done == 2) continue;
    ++checks;
    for (uint32_t f = 0; f + 1 < frames; ++f)
      if ((sample(done, f + 1) >> 8) != (((sample(done, f) >> 8) + 1) & 0xFFFFFF)) ++broken;
  }
  EXPECT_GT(checks, 100u);
  EXPECT_EQ(broken, 0u) << "no frame lost or repeated";
  EXPECT_EQ(unit->LateFrames(), 0u);
  EXPECT_TRUE(pnp_test::RunWhileClockMoves(
      [&] {
        StatusBlock stop{};
        host->StopClientAudio(&stop, client);
        host->UnregisterClient(&stop, client);
      },
      [&] { step(1, false); }, 60000));
  unit->StopClock();
}

}  // namespace
