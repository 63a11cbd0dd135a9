// A Lorvak-family unit served by the console's tick on the interface
// driver: the device list builds its controller with the family's core
// device and window manager, as the program does, on the manual clock. The
// levels the unit's mixer meters report light the console's strip meter
// within a second, and a fader dragged with the mouse on the console
// reaches the unit's mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/app/UsesGdiPlus.h"
#include "framework/ui/Window.h"
#include "mixer/Source/Device/CoreDeviceLorvak.h"
#include "mixer/Source/Device/testing/CoreDeviceOnDriver.h"
#include "mixer/app/ControllerParts.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/app/tests/unit/StreamDrivers.h"
#include "mixer/console/WindowManagerLegacy.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/LevelMeterView.h"
#include "mixer/model/tables/DeviceLegacy.h"
#include "mixer/model/values/Value.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using Orvanta::testing::AdvanceAndPump;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// The console's own core devices and window managers.
class RealParts : public app_testing::TestParts {
 public:
  std::unique_ptr<CoreDevice> MakeCoreDevice(TransportKind kind, DeviceControllerClient* client, Device* device,
                                             const DeviceInfo& info) override {
    return ControllerParts::MakeCoreDevice(kind, client, device, info);
  }
  std::unique_ptr<WindowManager> MakeWindowManager(TransportKind kind, DeviceControllerClient* client,
                                                   Orvanta::RequestHandler* next, Device* device) override {
    return ControllerParts::MakeWindowManager(kind, client, next, device);
  }
};

template <class View>
View* ViewOf(Value* value) {
  if (!value) return nullptr;
  for (UIControl* control : value->Listeners())
    if (auto* view = dynamic_cast<View*>(control)) return view;
  return nullptr;
}

class ConsoleLorvakTick : public app_testing::ConsoleTest,
                          protected coredevice_testing::CoreDeviceOnDriverOf<CoreDeviceLorvak, DeviceLegacy, 6> {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    // The console's pictures in this test's own machine root.
    std::string error;
    ASSERT_TRUE(console_resources::Install(&error)) << error;
    ControllerParts::Install(&fRealParts);
    ASSERT_TRUE(StartCoreDevice(u"CONSOLE-LORVAK-1"));
    fCore.reset();  // the console builds its own
    ASSERT_TRUE(console_on_machine::InstallStreamDrivers());
    DeviceInfo info = fInfo;
    info.fName = UString(u"ZARN Lorvak");
    fRealParts.fAttached = {info};
    fUnit->mixerMeters.assign(36, 0);
    fList = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
    ASSERT_EQ(fList->GetControllers().size(), 1u);
    fController = fList->GetControllers()[0].get();
    ASSERT_NE(dynamic_cast<CoreDeviceLorvak*>(fController->GetCoreDevice()), nullptr);
    fManager = dynamic_cast<WindowManagerLorvak*>(fController->GetWindowManager());
    ASSERT_NE(fManager, nullptr);
    ASSERT_NE(fManager->ConsoleFrame(), nullptr) << "the console window is open";
    fInput = std::make_unique<platform::ui::testing::WindowInput>(fManager->ConsoleFrame()->GetNativeWindow());
    Run(300);
  }
  void TearDown() override {
    fInput.reset();
    fList.reset();
    StopCoreDevice();
    ControllerParts::Install(&fParts);
  }
  void Run(int ms) {
    for (int t = 0; t < ms; t += 33) AdvanceAndPump(33);
  }
  uint32_t ActiveBus() {
    return static_cast<uint32_t>(fController->GetDevice()->GetDeviceValue(kActiveBus)->GetValue());
  }

  platform::testing::ScopedMachineRoot fRoot;
  Orvanta::UsesGdiPlus fGdiPlus;
  RealParts fRealParts;
  NoQuit fApp;
  std::unique_ptr<DeviceListManager> fList;
  DeviceController* fController = nullptr;
  WindowManagerLorvak* fManager = nullptr;
  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
};

TEST_F(ConsoleLorvakTick, TheUnitsLevelsLightTheConsolesStripMeterWithinASecond) {
  Device& device = *fController->GetDevice();
  Value* level = device.GetBusInputValue(ActiveBus(), 0, kPostFaderLevelMeter);
  ASSERT_NE(level, nullptr);
  LevelMeterView* meter = ViewOf<LevelMeterView>(level);
  ASSERT_NE(meter, nullptr) << "the console shows input 1's level in the mix on screen";
  EXPECT_EQ(level->GetValue(), 0.0f);
  EXPECT_EQ(meter->fLevel[0], 0.0f);

  // Input 1 at half scale on the unit.
  fUnit->mixerMeters[0] = 16384;
  Run(1000);
  EXPECT_EQ(level->GetValue(), 16384.0f);
  EXPECT_GT(meter->fLevel[0], 0.0f);
  const float lit = meter->fLevel[0];
  fUnit->mixerMeters[0] = 0;
  Run(1000);
  EXPECT_EQ(level->GetValue(), 0.0f);
  EXPECT_LT(meter->fLevel[0], lit);
}

TEST_F(ConsoleLorvakTick, AFaderDraggedOnTheConsoleReachesTheUnitsMixer) {
  Device& device = *fController->GetDevice();
  const uint32_t bus = ActiveBus();
  // The strip's fader shows the displayed fader of input 1 in the mix.
  Value* value = device.GetBusInputStripValue(bus, 0, kChannelDisplayedFader, 0);
  FaderView* fader = ViewOf<FaderView>(value);
  ASSERT_NE(fader, nullptr) << "a console fader for input 1";
  ASSERT_TRUE(fader->IsShown());
  const uint16_t before = fUnit->Hardware().mixes[bus].entries[0].level;
  const Orvanta::Point o = fader->ConvertToWindow(Orvanta::Point{0, 0});
  const int x = static_cast<int>(o.x) + 11;
  const int y = static_cast<int>(o.y) + FaderCapTop(fader->GetPosition()) + 20;
  fInput->Drag(x, y, x, y - 60, 6);
  Orvanta::testing::Pump();
  const float moved = value->GetValue();
  ASSERT_NE(std::lround(moved), long(before)) << "the drag moved the fader";
  Run(200);
  EXPECT_EQ(fUnit->Hardware().mixes[bus].entries[0].level, std::lround(moved));
}

}  // namespace
