// The effects mixer over USB and PCI Express on the booted machine: a
// simulated Tavrikmk3 Hybrid on the USB bus and a Tavrikx on PCI Express,
// each with the effects mixer and a -12 dBFS sine on its first input, the
// interface driver on Plug and Play with its real models, and the
// console's core device and Device reaching the unit through the client
// library. As on FireWire: the link forms, a fader reaches the unit's
// store at its wire address, a knob turned on the unit arrives in its
// Value, the meters the unit streams in its frames read the sine's level
// (and nothing on a silent input), and a fader halved takes 6 dB off the
// input's share of the unit's output (numpy on the capture).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/transports/thunderbolt/IOManagerThunderbolt.h"
#include "drivers/interface/transports/thunderbolt/ThunderboltProvider.h"
#include "drivers/interface/transports/thunderbolt/testing/TimingPacer.h"
#include "hardware/effectsmixer/PcieEffectsMixerUnit.h"
#include "hardware/effectsmixer/UsbEffectsMixerUnit.h"
#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/testing/EffectsMixerOnMachine.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/Numpy.h"
#include "platform/wdm/wdm.h"

namespace {

struct Bus {
  const char* name;
  const char* line;
  const char16_t* unique;
};

class EffectsMixerOverBus : public ::testing::TestWithParam<Bus>, protected coredevice_testing::EffectsMixerOnMachine {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(StartOnMachine(GetParam().line, GetParam().unique, nullptr, &why)) << why;
    fUsb = std::dynamic_pointer_cast<hardware::UsbEffectsMixerUnit>(fBusUnit);
    fPcie = std::dynamic_pointer_cast<hardware::PcieEffectsMixerUnit>(fBusUnit);
    ASSERT_TRUE(fUsb || fPcie);
    fFunctional = fMachine->FunctionalOf(fSlot);
    ASSERT_NE(fFunctional, nullptr);
    ASSERT_NE(fFunctional->Model(), nullptr) << "the model class started";
  }
  void TearDown() override {
    fUsb.reset();
    fPcie.reset();
    StopOnMachine();
  }
  // The Tavrikx posts timing entries from its start on: every move of the
  // clock, the plug's settling too, lets the provider's worker take them.
  void MachineMade(pnp_test::PnpMachine& machine) override {
    fPacer = std::make_unique<thunderbolt_test::MachinePacer>(machine);
  }
  // The pacer gives the machine its own clock mover back before it goes.
  void MachineGoing(pnp_test::PnpMachine&) override { fPacer.reset(); }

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
  IOManager* Engine() {
    Driver* model = fFunctional->Model();
    TransportProvider* provider = model ? model->GetProvider() : nullptr;
    return provider ? provider->GetEngine() : nullptr;
  }
  // One millisecond of the machine clock: the unit sends what fell due,
  // the buses work, the Thunderbolt provider's worker catches up with the
  // unit's timing entries, the kernel's queues run.
  void StepMs() {
    fMachine->MoveClockTo(platform::Clock::Now() + platform::kTicksPerMillisecond);
    fCarrier->ServiceTo(platform::Clock::Now());
    fMachine->Buses().SettleUsb();
    fPacer->CatchUp();
    platform::wdm::SettleKernel(true, 200);
  }
  std::vector<int32_t> Capture() { return fUsb ? fUsb->Capture(0) : fPcie->Captured(0); }

  std::shared_ptr<hardware::UsbEffectsMixerUnit> fUsb;
  std::shared_ptr<hardware::PcieEffectsMixerUnit> fPcie;
  std::unique_ptr<thunderbolt_test::MachinePacer> fPacer;
  FunctionalDevice* fFunctional = nullptr;
};

TEST_P(EffectsMixerOverBus, TheLinkFormsAFaderReachesTheUnitAndAKnobComesBackToItsValue) {
  StatusBlock s{};
  EXPECT_EQ(zarnfw::GetMixerMessageMaxSize(&s, fDeviceId), 248u);
  const int ticks = TicksToLink(10);
  ASSERT_GT(ticks, 0) << "core " << fCore->Transceiver().LinkState() << ", unit " << fCarrier->Mixer().LinkState();
  Value* fader = MixInput(0, 0, kInputFader);
  ASSERT_NE(fader, nullptr);
  fader->SetValue(0.5f, 0, nullptr);
  Tick();
  Tick();
  const uint32_t address = ParamIDToWireAddress(BuildParamID(kBusInputProperty, 0, 0, kInputFader));
  EXPECT_EQ(fCarrier->Mixer().FloatAt(address), 0.5f);

  Value* pan = MixInput(1, 2, kInputPan);
  ASSERT_NE(pan, nullptr);
  fCarrier->Mixer().TurnKnob(ParamIDToWireAddress(BuildParamID(kBusInputProperty, 1, 2, kInputPan)), -0.5f);
  Tick();
  Tick();
  EXPECT_EQ(pan->GetValue(), -0.5f);
  EXPECT_EQ(fCore->Transceiver().LinkState(), 2u);
  EXPECT_EQ(fCarrier->Mixer().LinkState(), 2u);
}

TEST_P(EffectsMixerOverBus, MetersReadTheSineAndAHalvedFaderTakesSixDecibelsOffTheOutput) {
  ASSERT_GT(TicksToLink(10), 0);
  DriverHoster* host = DriverHoster::Existing();
  ASSERT_NE(host, nullptr);
  int sinceTick = 0;
  auto step = [&](int ms) {
    for (int i = 0; i < ms; ++i) {
      StepMs();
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
  // The USB provider's start selects the streaming alternate on the
  // machine clock.
  ASSERT_TRUE(pnp_test::RunWhileClockMoves([&] { host->StartClientAudio(&s, streaming); }, [&] { StepMs(); }, 5000));
  ASSERT_EQ(s.code, 0u) << s.text;
  host->MapClientBuffers(&s, streaming);
  ASSERT_EQ(s.code, 0u) << s.text;
  ASSERT_NE(Engine(), nullptr);
  for (int i = 0; i < 3000 && !(Engine() && Engine()->IsLocked()); ++i) step(1);
  ASSERT_TRUE(Engine() && Engine()->IsLocked()) << "the unit streams to the host";
  if (fPcie) {
    // The unit's first outputs are captured where the layout puts them.
    const auto* layout = static_cast<const IOManagerThunderbolt::Layout*>(Engine()->GetChannelLayout());
    fPcie->CaptureOutputs(2, 1 << 21, layout->layout.outputExtra);
  }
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

  // Mix 0 plays on the first pair: the input's share at unity, then at
  // half the fader.
  Value* fader = MixInput(0, 0, kInputFader);
  ASSERT_NE(fader, nullptr);
  fader->SetValue(1.0f, 0, nullptr);
  step(100);
  const size_t before = Capture().size();
  step(300);
  const std::vector<int32_t> unityRun = Capture();
  fader->SetValue(0.5f, 0, nullptr);
  step(100);
  const size_t middle = Capture().size();
  step(300);
  const std::vector<int32_t> all = Capture();
  ASSERT_GT(unityRun.size(), before + 4800);
  ASSERT_GT(all.size(), middle + 4800);
  const std::vector<int32_t> unity(unityRun.begin() + static_cast<long>(before), unityRun.end());
  const std::vector<int32_t> half(all.begin() + static_cast<long>(middle), all.end());
  std::vector<double> out;
  ASSERT_TRUE(platform::testing::RunNumpy("r = lambda x: np.sqrt(np.mean(x ** 2))\n"
                                          "print(20 * np.log10(r(d[0]) / (1 << 23)))\n"
                                          "print(20 * np.log10(r(d[0]) / r(d[1])))",
                                          &out, {unity, half}, "share"));
  ASSERT_EQ(out.size(), 2u);
  // A -12 dBFS sine's RMS lies 3 dB below its peak; the equal-power pan's
  // centre another 3 dB down.
  EXPECT_NEAR(out[0], -18.06, 0.2) << "the sine at unity in the mix";
  EXPECT_NEAR(out[1], 6.0206, 0.1) << "half the fader, half the input's share";

  EXPECT_TRUE(pnp_test::RunWhileClockMoves(
      [&] {
        StatusBlock stop{};
        host->StopClientAudio(&stop, streaming);
        host->UnregisterClient(&stop, streaming);
      },
      [&] {
        platform::Clock::AdvanceMs(1);
        fCarrier->ServiceTo(platform::Clock::Now());
        fMachine->Buses().SettleUsb();
        fMachine->Buses().SettlePci();
        platform::wdm::SettleKernel(true, 200);
      },
      60000));
}

INSTANTIATE_TEST_SUITE_P(
    Buses, EffectsMixerOverBus,
    ::testing::Values(Bus{"Usb",
                          "usb Tavrikmk3Hybrid product=53 release=53 unique=0x5A524E0000350001 mixer=1 "
                          "sources=sine:1000:0.251188643",
                          u"5A524E0000350001"},
                      Bus{"Pcie",
                          "pcie Tavrikx product=71 unique=0x5A524E0000470001 mixer=1 sources=sine:1000:0.251188643",
                          u"5A524E0000470001"}),
    [](const ::testing::TestParamInfo<Bus>& info) { return std::string(info.param.name); });

}  // namespace
