// The model base's poll, period step and provider operations on the real
// path, one row per transport: a Tavrikmk3 on 1394, a Sollen8 on USB (the
// first generation), a Tavrikmk2 on USB (the second) and the Tavrikx on PCI
// Express, each with its real model, provider and engine on the booted
// machine. The unit changes its rate state on its own panel and asks for a
// poll; the deferred poll tells the engine once. The counters and the
// timecode word the model reads are the engine's; the reset message does
// what the unit's transport does for it (a port reset on the first USB
// generation, nothing on the others); the period step runs in the buffer
// period and is refused once the functional device is being removed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/transports/thunderbolt/testing/TimingPacer.h"
#include "hardware/effectsmixer/MixerCarrier.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/pcie/ThunderboltUnit.h"
#include "hardware/usb/FirstGenerationUsbUnit.h"
#include "hardware/usb/SecondGenerationUsbUnit.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

enum class Bus { kFireWire, kUsb1, kUsb2, kPcie };

struct Row {
  const char* name;
  const char* line;
  Bus bus;
  // The register the unit's panel changes (as the unit's Register takes
  // it), the bits and the rate-state word the engine is then told (0: the
  // model keeps no rate state, and the engine is told nothing).
  uint32_t panelRegister;
  uint32_t panelMask;
  uint32_t panelBits;
  uint32_t toldRateState;
  // The unit's status words ask for no poll on this model (the Sollen
  // family's re-read the assignment register themselves): the poll the
  // change reaches the engine with is the one the functional device queues
  // when the system wakes.
  bool pollOnWake;
  // Port resets the reset message causes.
  uint32_t resetPortResets;
};

const Row kRows[] = {
    // The mk3 models' rate state is the main configuration word & 0xAA0000.
    {"Tavrikmk3On1394", "firewire Tavrikmk3 product=21 mixer=1", Bus::kFireWire, 0x0C94, 0xAA0000, 0x220000, 0x220000,
     false, 0},
    // The Sollen family's is bit 13 of the assignment register, which its
    // connection check reads.
    {"Sollen8OnUsb", "usb Sollen8USB product=87", Bus::kUsb1, 0x0C04, 0x2000, 0x2000, 1, true, 1},
    // The Tavrikmk2 model keeps no rate state.
    {"Tavrikmk2OnUsb", "usb Tavrikmk2 product=3", Bus::kUsb2, 0x0C04, 0x2000, 0x2000, 0, true, 0},
    {"TavrikxOnPcie", "pcie Tavrikx product=71 mixer=1", Bus::kPcie, 0xF0000C94, 0xAA0000, 0x880000, 0x880000, false, 0},
};

class TransportHooks : public ::testing::TestWithParam<Row> {};

TEST_P(TransportHooks, PollPeriodStepAndProviderOperationsReachTheRealEngine) {
  const Row& row = GetParam();
  platform::testing::ScopedMachineRoot root;
  pnp_test::PnpMachine machine(false, false);
  thunderbolt_test::MachinePacer pacer(machine);
  struct SessionEnds {
    ~SessionEnds() { zarnfw::DestroyApiSession(); }
  } sessionEnds;
  const uint32_t slot = machine.Plug(row.line);
  auto unit = machine.Hardware().Find(slot);
  ASSERT_NE(unit, nullptr);
  auto* mixer = dynamic_cast<hardware::MixerCarrier*>(unit.get());
  auto settle = [&] { return platform::wdm::SettleKernel(true, 20); };
  auto step = [&] {
    pacer.MoveTo(platform::Clock::Now() + platform::kTicksPerMillisecond);
    if (mixer) mixer->ServiceTo(platform::Clock::Now());
    machine.Buses().Settle1394();
    machine.Buses().SettleUsb();
    settle();
  };
  auto whileClockMoves = [&](const std::function<void()>& operation) {
    return pnp_test::RunWhileClockMoves(operation, step, 20000);
  };
  for (int booting = 0; booting < 50 && !settle(); ++booting) machine.Settle();
  FunctionalDevice* functional = machine.FunctionalOf(slot);
  ASSERT_NE(functional, nullptr);
  Driver* model = functional->Model();
  ASSERT_NE(model, nullptr) << std::hex << functional->StartFailure();
  // The host loads the unit's preferences a while after its arrival.
  for (int ms = 0; ms < 1500; ++ms) step();

  auto panel = [&](uint32_t reg, uint32_t mask, uint32_t bits) {
    switch (row.bus) {
      case Bus::kFireWire:
        static_cast<hardware::FireWireUnit*>(unit.get())->ChangeOnPanel(reg, mask, bits);
        break;
      case Bus::kUsb1:
        static_cast<hardware::FirstGenerationUsbUnit*>(unit.get())->ChangeOnPanel(reg, mask, bits);
        break;
      case Bus::kUsb2:
        static_cast<hardware::SecondGenerationUsbUnit*>(unit.get())->ChangeOnPanel(reg, mask, bits);
        break;
      case Bus::kPcie:
        static_cast<hardware::ThunderboltUnit*>(unit.get())->ChangeOnPanel(reg, mask, bits);
        break;
    }
  };
  auto portResets = [&]() -> uint32_t {
    auto* usb = dynamic_cast<hardware::UsbUnit*>(unit.get());
    return usb ? usb->PortResets() : 0;
  };

  // The reset message, while nothing streams: what the bus's transport does.
  const uint32_t resetsBefore = portResets();
  StatusBlock status{};
  ASSERT_TRUE(whileClockMoves([&] { model->WriteDeviceRegister(&status, 0xFFFFEDECAADAull, 0); }));
  EXPECT_EQ(portResets() - resetsBefore, row.resetPortResets);
  EXPECT_EQ(machine.FunctionalOf(slot), functional) << "the unit stays";

  // Streaming: the real engine exists, and the device counts as its input
  // stream's user.
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::SetSampleRate(&status, 48000, 0); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  uint32_t client = 0;
  ASSERT_TRUE(whileClockMoves([&] { client = zarnfw::RegisterClient(&status, 1, ClientTarget{}); }));
  ASSERT_NE(client, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::StartClientAudio(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  ASSERT_TRUE(whileClockMoves([&] { zarnfw::MapClientBuffers(&status, client); }));
  ASSERT_EQ(status.code, 0u) << status.text;
  auto engine = [&]() -> IOManager* {
    Driver* m = functional->Model();
    return m && m->GetProvider() ? m->GetProvider()->GetEngine() : nullptr;
  };
  ASSERT_NE(engine(), nullptr);
  EXPECT_EQ(engine()->GetInputUsers(), 3u) << "one user: (1 << 1) | 1";
  for (int ms = 0; ms < 5000 && (!engine() || engine()->Updates() == 0); ++ms) step();
  ASSERT_NE(engine(), nullptr);
  IOManager* running = engine();
  // The buffer period ran the period step: the engine was updated.
  EXPECT_GT(running->Updates(), 0u);
  EXPECT_EQ(model->GetStatusWord(0) >> 24 & TransportProvider::kStatusStreaming, TransportProvider::kStatusStreaming);

  // A clock change on the unit's panel reaches the engine once through the
  // deferred poll.
  const uint32_t changesBefore = running->RateStateChanges();
  panel(row.panelRegister, row.panelMask, row.panelBits);
  if (row.pollOnWake) functional->OnWake();
  const uint32_t expectedChanges = row.toldRateState ? 1 : 0;
  for (int ms = 0; ms < 2000 && running->RateStateChanges() - changesBefore < expectedChanges; ++ms) step();
  for (int ms = 0; ms < 500; ++ms) step();
  ASSERT_EQ(engine(), running) << "the same engine streams on";
  EXPECT_EQ(running->RateStateChanges() - changesBefore, expectedChanges)
      << "the model's rate state " << model->GetRateState() << ", connected " << model->IsConnected();
  if (row.toldRateState) {
    EXPECT_EQ(running->GetRateState(), row.toldRateState);
    EXPECT_EQ(running->GetSecondState(), model->GetSecondStateWord());
  }

  // The counters the model folds are the engine's measured rate; the
  // timecode word is the engine's period time completed with the seconds.
  uint32_t first = 0, second = 0;
  const uint32_t folded = running->GetCounters(&first, &second) ? (first >> 31) + second : 0;
  const uint32_t read = model->ReadCounters();
  EXPECT_LE(read > folded ? read - folded : folded - read, 1u) << read << " against the engine's " << folded;
  EXPECT_EQ(model->GetClockMasterValue() != 0, folded != 0);
  uint32_t word = 0;
  // The FireWire engine keeps the bus time of the periods it reads, which
  // it does once the device is in step with the periods.
  for (int ms = 0; ms < 3000 && row.bus == Bus::kFireWire && !running->GetTimecodeWord(&word); ++ms) step();
  const bool kept = running->GetTimecodeWord(&word);
  EXPECT_EQ(kept, row.bus == Bus::kFireWire) << "the engines that keep the period's bus time";
  if (kept) {
    uint32_t now = 0;
    running->GetTimecodeWord(&now);
    EXPECT_EQ(model->ReadTimecodeWord() & 0x1FFFFFFu, now) << "the low 25 bits are the engine's";
  } else {
    EXPECT_EQ(model->ReadTimecodeWord(), 0u);
  }

  // A step while the device stays updates the engine (the engine's own
  // periods may add theirs beside it).
  const uint32_t updatesBefore = running->Updates();
  model->RunPeriodStep(0, 0, 0);
  EXPECT_GE(running->Updates(), updatesBefore + 1);
  ASSERT_TRUE(whileClockMoves([&] {
    StatusBlock stop{};
    zarnfw::UnmapClientBuffers(&stop, client);
    zarnfw::StopClientAudio(&stop, client);
    zarnfw::UnregisterClient(&stop, client);
  }));
  EXPECT_EQ(engine(), nullptr);
  EXPECT_EQ(model->GetStatusWord(0) >> 24 & TransportProvider::kStatusStreaming, 0u);

  // Once removal starts (the functional device's gate, which its removal
  // closes before the model goes, is closing) the step is refused. The
  // gate closes once the streams no longer hold it, and the clock stands
  // meanwhile.
  RemoveGate* gate = model->GetIoGuard();
  ASSERT_NE(gate, nullptr);
  const LONG refusedBefore = gate->Refused();
  gate->CloseAndWait();
  model->RunPeriodStep(0, 0, 0);
  EXPECT_EQ(gate->Refused() - refusedBefore, 1) << "the step was refused";
  gate->Reopen();
  machine.Pull(slot);
  EXPECT_EQ(machine.FunctionalOf(slot), nullptr);
}

INSTANTIATE_TEST_SUITE_P(FourTransports, TransportHooks, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
