// The second USB interface on the booted machine with the simulated service
// host, as the program builds its console: after the factory defaults a new
// interface gets (inputs 3 and 4 paired), its Inputs, Mixes and Outputs
// areas show exactly its strips, each with its name in its header, and
// nothing to scroll. Read back from the window's screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "framework/app/UsesGdiPlus.h"
#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/Preference.h"
#include "framework/items/WarningMessage.h"
#include "framework/ui/Window.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/ServiceListManager.h"
#include "mixer/Source/Device/usb/core/CoreDevicePennaplex.h"
#include "mixer/app/ConfigManager.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/unit/StreamDrivers.h"
#include "mixer/console/ConsoleUITavrikmk3.h"
#include "mixer/console/WindowManagerPennaplex.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/ScrollBars.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"
#include "mixer/strips/ChannelStripScrollUIFX.h"
#include "mixer/strips/ChannelStripUI.h"
#include "mixer/strips/InputUITavrikmk3.h"
#include "mixer/strips/OutputUITavrikmk3.h"
#include "mixer/strips/MixUITavrikmk3.h"
#include "mixer/strips/MixesUITavrikmk3.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using hardware::PennaplexUnit;
using Orvanta::testing::AdvanceAndPump;
using platform::ui::testing::WindowPixels;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

class MachineParts : public ControllerParts {
 public:
  bool StartsOSCNetwork() override { return false; }
};

int AcceptBox(void*, LPCWSTR, LPCWSTR, UINT) { return Orvanta::kButtonOK; }

// Pixels of a view's rectangle in the screenshot that stand out from the
// rectangle's most common colour: the ink of its text.
int Ink(const WindowPixels& shot, Orvanta::View& view) {
  const Orvanta::Point o = view.ConvertToWindow(Orvanta::Point{0, 0});
  const Orvanta::Size size = view.GetFrameSize();
  const int x0 = static_cast<int>(o.x), y0 = static_cast<int>(o.y);
  const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
  std::map<uint32_t, int> counts;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ++counts[shot.At(x0 + x, y0 + y) & 0xFFFFFFu];
  if (counts.empty()) return 0;
  const uint32_t ground =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFFu); };
  int ink = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = shot.At(x0 + x, y0 + y);
      int d = 0;
      for (int s : {0, 8, 16}) d = std::max(d, std::abs(channel(p, s) - channel(ground, s)));
      if (d > 60) ++ink;
    }
  return ink;
}

class ConsoleUsbStripsOnMachine : public Orvanta::testing::ManualClockTest {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    std::string error;
    ASSERT_TRUE(console_resources::Install(&error)) << error;
    ConfigManager::ForgetTree();
    Orvanta::Preference::ForgetTree();
    Orvanta::SetMessageBoxFunction(&AcceptBox);
    ControllerParts::Install(&fParts);
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
    ASSERT_TRUE(console_on_machine::InstallStreamDrivers());
    fSlot = fBench.Plug(PennaplexUnit::kModelSecond, 0x0202, 0x160004);
    ASSERT_NE(fSlot, 0u);
    fList = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
    ASSERT_EQ(fList->GetControllers().size(), 1u);
    fController = fList->GetControllers()[0].get();
    ASSERT_NE(dynamic_cast<CoreDevicePennaplex*>(fController->GetCoreDevice()), nullptr);
    fManager = dynamic_cast<WindowManagerWithAnalysisWindows*>(fController->GetWindowManager());
    ASSERT_NE(fManager, nullptr);
    ASSERT_NE(fManager->ConsoleFrame(), nullptr) << "the console window is open";
    fConsole = dynamic_cast<ConsoleUITavrikmk3*>(fManager->GetConsoleUI());
    ASSERT_NE(fConsole, nullptr);
    AdvanceAndPump(300);
  }
  void TearDown() override {
    fList.reset();
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
    ControllerParts::Install(nullptr);
    Orvanta::SetMessageBoxFunction(nullptr);
    ConfigManager::ForgetTree();
  }
  WindowPixels Shot(const std::string& name) {
    return WindowPixels::Capture(fManager->ConsoleFrame()->GetNativeWindow(), name);
  }

  platform::testing::ScopedMachineRoot fRoot;
  Orvanta::UsesGdiPlus fGdiPlus;
  hardware::PennaplexServiceHostBench fBench;
  MachineParts fParts;
  NoQuit fApp;
  uint32_t fSlot = 0;
  std::unique_ptr<DeviceListManager> fList;
  DeviceController* fController = nullptr;
  WindowManagerWithAnalysisWindows* fManager = nullptr;
  ConsoleUITavrikmk3* fConsole = nullptr;
};

TEST_F(ConsoleUsbStripsOnMachine, EveryAreaShowsExactlyTheInterfacesStripsWithTheirNames) {
  Device& device = *fController->GetDevice();
  ASSERT_EQ(device.GetInputValue(2, kInput, kInputIsStereoPair)->GetValue(), 1.0f)
      << "the factory defaults pair inputs 3 and 4";
  EXPECT_EQ(device.InputStripCount(), 4u) << "mic, guitar, line 1-2, aux 1-2";
  EXPECT_EQ(device.OutputStripCount(), 4u) << "the eight outputs by pairs";

  // Inputs: four strips, every header named, nothing to scroll.
  fConsole->ShowArea(kAreaInputs);
  AdvanceAndPump(100);
  ChannelStripScrollUIFX& inputs = *fConsole->InputArea();
  EXPECT_EQ(fConsole->StripCount(), 4);
  {
    const WindowPixels shot = Shot("usb-strips-inputs");
    int shown = 0;
    for (int j = 0; inputs.Strip(j); ++j) {
      if (!inputs.Strip(j)->IsShown()) continue;
      ++shown;
      EXPECT_GT(Ink(shot, static_cast<InputUITavrikmk3*>(inputs.Strip(j))->Name()), 8) << "input strip " << j << " has a blank header";
    }
    EXPECT_EQ(shown, 4);
    EXPECT_FALSE(inputs.ScrollBar().fFirst->fEnabled) << "nothing to scroll";
  }

  // Outputs: the four pairs.
  fConsole->ShowArea(kAreaOutputs);
  AdvanceAndPump(100);
  ChannelStripScrollUIFX& outputs = *fConsole->OutputArea();
  EXPECT_EQ(fConsole->StripCount(), 4);
  {
    const WindowPixels shot = Shot("usb-strips-outputs");
    int shown = 0;
    for (int j = 0; outputs.Strip(j); ++j) {
      if (!outputs.Strip(j)->IsShown()) continue;
      ++shown;
      EXPECT_GT(Ink(shot, static_cast<OutputUITavrikmk3*>(outputs.Strip(j))->Name()), 8) << "output strip " << j << " has a blank header";
    }
    EXPECT_EQ(shown, 4);
    EXPECT_FALSE(outputs.ScrollBar().fFirst->fEnabled) << "nothing to scroll";
  }

  // Mixes: a column per input strip beside the master.
  fConsole->ShowArea(kAreaMixes);
  AdvanceAndPump(100);
  MixesUITavrikmk3& mixes = *fConsole->MixArea();
  {
    const WindowPixels shot = Shot("usb-strips-mixes");
    EXPECT_EQ(mixes.ShownColumns(), 4);
    for (int j = 0; j < MixesUITavrikmk3::kColumns; ++j) {
      if (!mixes.Column(j).IsShown()) continue;
      EXPECT_LT(j, 4) << "a column past the interface's strips";
      EXPECT_GT(Ink(shot, mixes.Column(j).Name()), 8) << "mix column " << j << " has a blank header";
    }
  }
}

}  // namespace
