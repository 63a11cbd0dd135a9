// The console's live analysis on the booted machine: a simulated Tavrikmk3
// whose first input plays a 1 kHz sine, the interface driver on Plug and
// Play and the console as the program builds it, on the manual clock. The
// device controller builds the analysis controller before the windows, so
// the EQ page of the console window registers its spectrum with it; the
// controller polls the unit's analysis samples through the driver and the
// spectrum line peaks at 1 kHz at the sine's level.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/Preference.h"
#include "framework/items/WarningMessage.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/app/ConfigManager.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/unit/MachineStepping.h"
#include "mixer/console/ConsoleUITavrikmk3.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "mixer/controls/eqgraph/VCEQGraphView.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/pages/eq/EQPageUI.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/win32/clock.h"
#include "platform/wdm/wdm.h"

namespace {

// Input 1 a -6 dBFS 1 kHz sine, input 2 silent.
constexpr char kUnit[] =
    "firewire Tavrikmk3 product=21 unique=0x5A524E0000150002 mixer=1 sources=sine:1000:0.5,silence";

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

class MachineParts : public ControllerParts {
 public:
  bool StartsOSCNetwork() override { return false; }
};

int AcceptBox(void*, LPCWSTR, LPCWSTR, UINT) { return Orvanta::kButtonOK; }

class ConsoleAnalysisOnMachineTest : public Orvanta::testing::ManualClockTest {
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
    fSlot = fMachine->Plug(kUnit);
    ASSERT_NE(fSlot, 0u);
    fUnit = std::dynamic_pointer_cast<hardware::EffectsMixerUnit>(fMachine->Hardware().Find(fSlot));
    ASSERT_NE(fUnit, nullptr);
    fList = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
    ASSERT_EQ(fList->GetControllers().size(), 1u);
    fController = fList->GetControllers()[0].get();
    fManager = dynamic_cast<WindowManagerWithAnalysisWindows*>(fController->GetWindowManager());
    ASSERT_NE(fManager, nullptr);
    fConsole = dynamic_cast<ConsoleUITavrikmk3*>(fManager->GetConsoleUI());
    ASSERT_NE(fConsole, nullptr);
    for (int i = 0; i < 3000 && !Locked(); i += 10) Step(10);
    ASSERT_TRUE(Locked()) << "the unit streams to the host";
  }
  void TearDown() override {
    if (fUnit) fUnit->StopClock();
    fList.reset();
    zarnfw::DestroyApiSession();
    fUnit.reset();
    fMachine.reset();
    ControllerParts::Install(nullptr);
    Orvanta::SetMessageBoxFunction(nullptr);
    ConfigManager::ForgetTree();
  }
  IOManagerFireWire* Engine() { return console_on_machine::Engine(*fMachine, fSlot); }
  bool Locked() { return console_on_machine::Locked(*fMachine, fSlot); }
  void Step(int ms) { console_on_machine::Step(*fMachine, fSlot, *fUnit, ms); }

  MachineParts fParts;
  NoQuit fApp;
  std::unique_ptr<pnp_test::PnpMachine> fMachine;
  uint32_t fSlot = 0;
  std::shared_ptr<hardware::EffectsMixerUnit> fUnit;
  std::unique_ptr<DeviceListManager> fList;
  DeviceController* fController = nullptr;
  WindowManagerWithAnalysisWindows* fManager = nullptr;
  ConsoleUITavrikmk3* fConsole = nullptr;
};

TEST_F(ConsoleAnalysisOnMachineTest, TheEQPageSpectrumShowsTheUnitsSineAtOneKilohertz) {
  VCEQAnalysisController* analysis = fController->GetAnalysisController();
  ASSERT_NE(analysis, nullptr) << "an effects-mixer interface has live analysis";
  // The unit's own analysis samples, polled through the driver.
  EXPECT_EQ(analysis->GetSourceMode(), VCEQAnalysisController::kHardwarePoll);
  fConsole->ShowPage(1);
  ASSERT_NE(fConsole->EQPage(), nullptr);
  auto* page = dynamic_cast<EQPageUI*>(&fConsole->EQPage()->PageView());
  ASSERT_NE(page, nullptr);
  VCEQSpectrumDisplay& display = page->Graph().SpectrumDisplay();
  EXPECT_TRUE(analysis->IsRunning());

  // Two analysis windows of 16384 frames at 48 kHz and then some.
  Step(1000);
  analysis::FFTProcessor* processor = analysis->GetFFTProcessor();
  ASSERT_NE(processor, nullptr);
  EXPECT_GE(processor->writePos, 16384u) << analysis->fDiagnostic;
  ASSERT_GT(display.PointCount(), 2u);
  uint32_t peak = 0;
  for (uint32_t i = 1; i < display.PointCount(); ++i)
    if (display.Line1().y[i] > display.Line1().y[peak]) peak = i;
  // The display point of 1 kHz (bin 341 at 48 kHz, 999.02 Hz).
  EXPECT_NEAR(display.Line1().x[peak], 1000.0f, 3.0f);
  // At the level numpy gives for a 0.5 sine through the engine's window
  // and scale (the display point lies between bins, hence the dB of slack).
  std::vector<double> reference;
  ASSERT_TRUE(controls_test::RunNumpy(R"(N=16384
n=np.arange(N)
w=np.kaiser(N,0.001*(N-1)/2); w=w/np.sqrt(np.sum(w*w))
X=np.fft.rfft(0.5*np.sin(2*np.pi*1000.0*n/48000.0+0.7)*w)[:8192]
db=10*np.log10(np.abs(X)**2)-34+24
print(np.argmax(db), db.max())
)",
                                      reference));
  ASSERT_EQ(reference.size(), 2u);
  EXPECT_EQ(reference[0], 341.0);
  EXPECT_NEAR(display.Line1().y[peak], reference[1], 1.0);
  // Far from the sine the spectrum lies well below its peak.
  for (uint32_t i = 0; i < display.PointCount(); ++i) {
    if (display.Line1().x[i] > 3000.0f && display.Line1().x[i] < 20000.0f) {
      EXPECT_LT(display.Line1().y[i], display.Line1().y[peak] - 40.0f) << display.Line1().x[i];
    }
  }

  // The controller outlives the windows that registered with it: the
  // teardown order keeps it until the window manager is gone.
  fList.reset();
}

}  // namespace
