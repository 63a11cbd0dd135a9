// The older DSP units' consoles on the booted machine: a simulated unit with
// its on-board mixer (hardware/dspmixer) on the 1394 bus, the interface
// driver on Plug and Play, and the console as the program builds it (the
// device list, its controller with the family's real core device and
// window manager, the 30 Hz tick), on the manual clock, for the Tavrikmk2,
// the KeldorHD and the Quiven4 (the legacy core device) and the Lorvak and
// Sollen4 (the Lorvak family's). A mute pressed on the unit's panel reaches its Value
// within a few ticks, a fader moved on the console lands in the unit's
// mixer, and a -6 dBFS sine on an input lights its strip's meter within a
// second while the console's client streams. The console's window, at the
// strip count it opens with and at its narrowest two strips, reads as a
// person reads it (pictures left under ZARN_SCREENSHOT as "unit-look-*").
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <memory>
#include <string>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/Preference.h"
#include "framework/items/WarningMessage.h"
#include "hardware/dspmixer/DspMixerUnit.h"
#include "hardware/Unit.h"
#include "hardware/dspmixer/QuivenMixer.h"
#include "hardware/firewire/profiles/QuivenUnit.h"
#include "mixer/Source/Device/CoreDeviceLorvak.h"
#include "mixer/Source/Device/CoreDeviceWinFWLegacy.h"
#include "mixer/app/ConfigManager.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "framework/ui/Window.h"
#include "mixer/console/ConsoleUILegacy.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "platform/ui/testing/WindowLook.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

class MachineParts : public ControllerParts {
 public:
  bool StartsOSCNetwork() override { return false; }
};

int AcceptBox(void*, LPCWSTR, LPCWSTR, UINT) { return Orvanta::kButtonOK; }

struct Unit {
  const char* line;
  const char* name;
  bool lorvakFamily;
  bool quiven = false;  // the video interface's mixer (QuivenMixer)
};

class ConsoleDspUnitsOnMachine : public Orvanta::testing::ManualClockTest,
                                 public ::testing::WithParamInterface<Unit> {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    std::string error;
    ASSERT_TRUE(console_resources::Install(&error)) << error;
    ConfigManager::ForgetTree();
    Orvanta::Preference::ForgetTree();
    Orvanta::SetMessageBoxFunction(&AcceptBox);
    ControllerParts::Install(&fParts);
    fMachine = std::make_unique<pnp_test::PnpMachine>(false, false);
    // -6 dBFS (half scale) on mixer input 0, the unit's stream channel 2.
    fSlot = fMachine->Plug(std::string(GetParam().line) + " sources=silence,silence,sine:1000:0.5,silence");
    ASSERT_NE(fSlot, 0u);
    fBusUnit = fMachine->Hardware().Find(fSlot);
    fUnit = std::dynamic_pointer_cast<hardware::DspMixerUnit>(fBusUnit);
    fQuiven = std::dynamic_pointer_cast<hardware::QuivenUnit>(fBusUnit);
    ASSERT_TRUE(GetParam().quiven ? fQuiven != nullptr : fUnit != nullptr);
    int booting = 0;
    for (; booting < 50 && !platform::wdm::SettleKernel(true, 20); ++booting) fMachine->Settle();
    ASSERT_LT(booting, 50) << "the unit's start ends";
    // The driver's host loads the unit's preferences on its worker once the
    // arrivals settled, waiting on the machine clock for the unit's mixer
    // with its API lock held: a driver call made beside the moving clock
    // returns once the load is done, and the console starts after it.
    for (int i = 0; i < 400; ++i) MoveMachine();
    uint64_t id = 0;
    ASSERT_TRUE(pnp_test::RunWhileClockMoves(
        [&] {
          StatusBlock s{};
          zarnfw::GetDeviceIdAtIndex(&s, &id, sizeof(id), 0);
        },
        [&] { MoveMachine(); }, 30000));
    ASSERT_NE(id, 0u) << "the driver lists the unit";
    // The console's own calls may meet another such wait (the arrival of its
    // client): it starts (on this, the UI thread) while a second thread
    // moves the clock, the bus and the kernel.
    {
      std::atomic<bool> started{false};
      std::thread clock([&] {
        while (!started) {
          for (int wait = 0; wait < 5 && !started && platform::Clock::NextDeadline() == platform::kNever; ++wait)
            platform::Clock::WaitForBlockedThreads(platform::Clock::BlockedThreads() + 1, 1);
          platform::Clock::AdvanceMs(1);
          fMachine->Buses().Settle1394();
          platform::wdm::SettleKernel(true, 20);
        }
      });
      fList = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
      started = true;
      clock.join();
    }
    ASSERT_EQ(fList->GetControllers().size(), 1u);
    fController = fList->GetControllers()[0].get();
    ASSERT_NE(fController->GetDevice(), nullptr);
    if (GetParam().lorvakFamily)
      ASSERT_NE(dynamic_cast<CoreDeviceLorvak*>(fController->GetCoreDevice()), nullptr);
    else
      ASSERT_NE(dynamic_cast<CoreDeviceWinFWLegacy*>(fController->GetCoreDevice()), nullptr);
    for (int i = 0; i < 3000 && !Locked(); i += 10) Step(10);
    ASSERT_TRUE(Locked()) << "the unit streams to the host";
    Step(300);
  }
  void TearDown() override {
    fList.reset();
    zarnfw::DestroyApiSession();
    fUnit.reset();
    fQuiven.reset();
    fBusUnit.reset();
    fMachine.reset();
    ControllerParts::Install(nullptr);
    Orvanta::SetMessageBoxFunction(nullptr);
    ConfigManager::ForgetTree();
  }
  IOManagerFireWire* Engine() {
    FunctionalDevice* fd = fMachine->FunctionalOf(fSlot);
    if (!fd || !fd->Model() || !fd->Model()->GetProvider()) return nullptr;
    return dynamic_cast<IOManagerFireWire*>(fd->Model()->GetProvider()->GetEngine());
  }
  bool Locked() {
    IOManagerFireWire* e = Engine();
    return e && e->IsLocked();
  }
  // Machine time in steps of a millisecond; the UI thread runs what fell
  // due (the list's tick among it).
  void MoveMachine() {
    platform::Clock::AdvanceMs(1);
    fMachine->Buses().Settle1394();
    if (IOManagerFireWire* e = Engine()) e->Queue()->WaitIdle();
    platform::wdm::SettleKernel(true, 200);
  }
  void Step(int ms) {
    for (int i = 0; i < ms; ++i) {
      MoveMachine();
      Orvanta::testing::Pump();
    }
  }
  // Steps until `done` holds, at most `ms`; the time it took, or -1.
  template <class Done>
  int StepUntil(int ms, Done done) {
    for (int t = 0; t <= ms; t += 10) {
      if (done()) return t;
      Step(10);
    }
    return -1;
  }

  platform::testing::ScopedMachineRoot fRoot;
  Orvanta::UsesGdiPlus fGdiPlus;
  MachineParts fParts;
  NoQuit fApp;
  std::unique_ptr<pnp_test::PnpMachine> fMachine;
  uint32_t fSlot = 0;
  std::shared_ptr<hardware::Unit> fBusUnit;
  std::shared_ptr<hardware::DspMixerUnit> fUnit;
  std::shared_ptr<hardware::QuivenUnit> fQuiven;
  std::unique_ptr<DeviceListManager> fList;
  DeviceController* fController = nullptr;
};

TEST_P(ConsoleDspUnitsOnMachine, PanelConsoleAndMetersMeetOnTheUnitsMixer) {
  Device& device = *fController->GetDevice();
  auto pressMute = [&](uint32_t mix, uint32_t input) {
    if (fQuiven) fQuiven->Mixer().PressMute(mix, input);
    else fUnit->Mixer().PressMute(mix, input);
  };
  auto entryLevel = [&](uint32_t mix, uint32_t input) {
    return fQuiven ? int(fQuiven->Mixer().EntryAt(mix, input).level) : int(fUnit->Mixer().EntryAt(mix, input).level);
  };

  // A mute pressed on the unit's panel: the console's Value follows.
  Value* mute = device.GetBusInputValue(0, 3, kInputMute);
  ASSERT_NE(mute, nullptr);
  ASSERT_EQ(mute->GetValue(), 0.0f);
  pressMute(0, 3);
  EXPECT_GE(StepUntil(500, [&] { return mute->GetValue() == 1.0f; }), 0) << "the panel's mute reached the console";

  // Input 1's fader in mix 1 raised to unity on the console: it lands in the
  // unit's mix entry.
  Value* fader = device.GetBusInputValue(0, 0, kInputFader);
  ASSERT_NE(fader, nullptr);
  fader->SetFromControl(1.0f, 0, nullptr);
  fader->CommitEdit();
  EXPECT_GE(StepUntil(500, [&] { return entryLevel(0, 0) == 128; }), 0) << "level " << entryLevel(0, 0);

  // A -6 dBFS signal on input 1 lights its strip's meter within a second
  // (the video interface's mixer meters the signal its input carries, which
  // it takes as its input's level).
  if (fQuiven) fQuiven->Mixer().SetInputSignal(0, 0x40);
  Value* meter = device.GetBusInputValue(0, 0, kPostFaderLevelMeter);
  ASSERT_NE(meter, nullptr);
  const int lit = StepUntil(1000, [&] { return meter->GetValue() > 0.0f; });
  EXPECT_GE(lit, 0) << "the strip's meter stays dark";
  // And a silent input stays dark.
  Value* silent = device.GetBusInputValue(0, 1, kPostFaderLevelMeter);
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(silent->GetValue(), 0.0f);
}

TEST_P(ConsoleDspUnitsOnMachine, TheConsoleReadsAsItShouldAtItsOpeningWidthAndAtTwoStrips) {
  auto* manager = dynamic_cast<WindowManagerWithAnalysisWindows*>(fController->GetWindowManager());
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(manager->ConsoleFrame(), nullptr) << "the console window is open";
  auto* contents = dynamic_cast<ConsoleUILegacy*>(manager->GetConsoleUI());
  ASSERT_NE(contents, nullptr);
  HWND window = manager->ConsoleFrame()->GetNativeWindow();
  auto expectReads = [&](const std::string& name) {
    SCOPED_TRACE(name);
    // The glass over the LCD is a translucent picture laid over it.
    const auto look = platform::ui::testing::WindowLook::Look(window, name, {{"LCDGlareOverlay", "*"}});
    EXPECT_FALSE(look.Texts().empty()) << "nothing was drawn";
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
    return look;
  };
  const auto opened = expectReads(std::string("unit-look-") + GetParam().name);
  // The strips carry the names the unit's driver gave its inputs.
  const Value* name = fController->GetDevice()->GetBusInputValue(0, 0, kInputLongName);
  if (name && !name->GetStoredText().empty())
    EXPECT_TRUE(opened.Drew(std::u16string(name->GetStoredText().c_str())))
        << "input 1's name is not on its strip";
  contents->WindowResized(442);
  Step(100);
  ASSERT_EQ(contents->StripCount(), 2);
  expectReads(std::string("unit-look-") + GetParam().name + "-2");
}

INSTANTIATE_TEST_SUITE_P(Units, ConsoleDspUnitsOnMachine,
                         ::testing::Values(Unit{"firewire Tavrikmk2 product=3 unique=0x5A524E0000030001", "tavrikmk2", false},
                                           Unit{"firewire KeldorHD product=5 unique=0x5A524E0000050001", "keldorhd", false},
                                           Unit{"firewire Lorvak product=51 unique=0x5A524E0000330001", "lorvak", true},
                                           Unit{"firewire Sollen4 product=69 unique=0x5A524E0000450001", "sollen4", true},
                                           Unit{"firewire Quiven product=0x21 unique=0x5A524E0000210001", "quiven", false, true}));

}  // namespace
