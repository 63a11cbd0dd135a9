// The first USB interface served by the console's tick, on the booted
// machine with the simulated service host: the device list, its controller
// with the family's core device and window manager, as the program builds
// them, on the manual clock. Levels the interface's DSP reports light the
// console's meters within a second, and a fader dragged with the mouse on
// the console reaches the interface.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framework/app/UsesGdiPlus.h"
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
#include "mixer/console/WindowManagerPennaplex.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/LevelMeterView.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"
#include "framework/app/tests/AppTestSupport.h"
#include "mixer/app/tests/unit/StreamDrivers.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using hardware::PennaplexUnit;
using Orvanta::testing::AdvanceAndPump;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

// The program's own parts, without the OSC server on the network.
class MachineParts : public ControllerParts {
 public:
  bool StartsOSCNetwork() override { return false; }
};

int AcceptBox(void*, LPCWSTR, LPCWSTR, UINT) { return Orvanta::kButtonOK; }

template <class View>
View* ViewOf(Value* value) {
  if (!value) return nullptr;
  for (UIControl* control : value->Listeners())
    if (auto* view = dynamic_cast<View*>(control)) return view;
  return nullptr;
}

float Float(uint32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

class ConsoleUsbTickOnMachine : public Orvanta::testing::ManualClockTest {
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
    fSlot = fBench.Plug(PennaplexUnit::kModelFirst, 0x0101, 0x150003);
    ASSERT_NE(fSlot, 0u);
    fUnit = fBench.Unit(fSlot);
    fList = std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
    ASSERT_EQ(fList->GetControllers().size(), 1u);
    fController = fList->GetControllers()[0].get();
    ASSERT_NE(dynamic_cast<CoreDevicePennaplex*>(fController->GetCoreDevice()), nullptr);
    fManager = dynamic_cast<WindowManagerPennaplex*>(fController->GetWindowManager());
    ASSERT_NE(fManager, nullptr);
    ASSERT_NE(fManager->ConsoleFrame(), nullptr) << "the console window is open";
    fInput = std::make_unique<platform::ui::testing::WindowInput>(fManager->ConsoleFrame()->GetNativeWindow());
    AdvanceAndPump(300);
  }
  void TearDown() override {
    fInput.reset();
    fList.reset();
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
    ControllerParts::Install(nullptr);
    Orvanta::SetMessageBoxFunction(nullptr);
    ConfigManager::ForgetTree();
  }
  void Run(int ms) {
    for (int t = 0; t < ms; t += 33) AdvanceAndPump(33);
  }
  // Every meter word of the interface's DSP: both 16-bit meters of a word
  // at `half` of full scale.
  void SetAllMeters(uint16_t half) {
    const uint32_t word = uint32_t(half) << 16 | half;
    for (uint32_t n = 0; n < 0x10000; ++n)
      fUnit->SetQuadlet(PennaplexUnit::kDspBase + PennaplexUnit::kMeterReadBit + n, word);
  }

  // Every test starts on a machine root of its own (registry, preferences).
  platform::testing::ScopedMachineRoot fRoot;
  Orvanta::UsesGdiPlus fGdiPlus;
  hardware::PennaplexServiceHostBench fBench;
  MachineParts fParts;
  NoQuit fApp;
  uint32_t fSlot = 0;
  std::shared_ptr<PennaplexUnit> fUnit;
  std::unique_ptr<DeviceListManager> fList;
  DeviceController* fController = nullptr;
  WindowManagerPennaplex* fManager = nullptr;
  std::unique_ptr<platform::ui::testing::WindowInput> fInput;
};

TEST_F(ConsoleUsbTickOnMachine, TheInterfacesLevelsLightTheConsolesMetersWithinASecond) {
  Device& device = *fController->GetDevice();
  Value* level = device.GetInputValue(0, kInput, kInputLevelPre);
  ASSERT_NE(level, nullptr);
  LevelMeterView* meter = ViewOf<LevelMeterView>(level);
  ASSERT_NE(meter, nullptr) << "the console shows input 1's level";
  Run(500);
  EXPECT_EQ(level->GetValue(), 0.0f) << "a silent interface";
  EXPECT_EQ(meter->fLevel[0], 0.0f);

  // A quarter of full scale on every meter: within a second of ticks the
  // console's meter shows it.
  SetAllMeters(0x2000);
  Run(1000);
  EXPECT_FLOAT_EQ(level->GetValue(), 0.25f);
  EXPECT_GT(meter->fLevel[0], 0.0f);
  const float lit = meter->fLevel[0];
  // And falls back when the interface goes quiet.
  SetAllMeters(0);
  Run(1000);
  EXPECT_EQ(level->GetValue(), 0.0f);
  EXPECT_LT(meter->fLevel[0], lit);
}

TEST_F(ConsoleUsbTickOnMachine, AFaderDraggedOnTheConsoleReachesTheInterface) {
  Device& device = *fController->GetDevice();
  // The fader the console shows for input 1 of the mix on screen.
  FaderView* fader = nullptr;
  Value* value = nullptr;
  const uint32_t bus = static_cast<uint32_t>(device.GetDeviceValue(kActiveBus)->GetValue());
  value = device.GetBusInputValue(bus, 0, kInputFader);
  fader = ViewOf<FaderView>(value);
  ASSERT_NE(fader, nullptr) << "a console fader for input 1";
  ASSERT_TRUE(fader->IsShown());
  const float before = value->GetValue();
  fUnit->ClearMethodLog();
  const Orvanta::Point o = fader->ConvertToWindow(Orvanta::Point{0, 0});
  const int x = static_cast<int>(o.x) + 11;
  const int y = static_cast<int>(o.y) + FaderCapTop(fader->GetPosition()) + 20;
  fInput->Drag(x, y, x, y - 60, 6);
  Orvanta::testing::Pump();
  const float moved = value->GetValue();
  ASSERT_NE(moved, before) << "the drag moved the fader";
  Run(200);
  uint32_t writes = 0;
  for (const auto& call : fUnit->MethodLog()) writes += call.fSelector == 1 || call.fSelector == 3;
  EXPECT_GT(writes, 0u) << "the DSP words of the change went to the interface";
  // A second after the gesture the interface's stored parameters hold it.
  Run(1200);
  bool stored = false;
  for (uint32_t n = 0; n < 1000 && !stored; ++n)
    stored = Float(fUnit->Quadlet(PennaplexUnit::kStoreBase + 4 * n)) == moved;
  EXPECT_TRUE(stored) << "the fader's " << moved << " in the interface's store";
}

}  // namespace
