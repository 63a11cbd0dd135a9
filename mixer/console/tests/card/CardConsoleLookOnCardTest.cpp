// The card's console on the real card driver as a person reads it: a booted
// machine with the card bridge and a card whose links carry two breakout
// boxes, the card's core device signed in, and the console the window
// manager opens for it, at its opening width and at two strips. The strips
// and the output well carry the names the driver gave the boxes' channels,
// each inside its box (pictures left under ZARN_SCREENSHOT as
// "card-look-*").
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drivers/pcicard/tests/CardMachineFixture.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/items/Preference.h"
#include "framework/ui/Window.h"
#include "mixer/Source/Device/CoreDeviceSL.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/console/ConsoleUILegacy.h"
#include "mixer/console/WindowManagerFactory.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "mixer/controls/testing/ConsoleResources.h"
#include "mixer/model/device/DeviceTypeName.h"
#include "mixer/model/models/DeviceKQR.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowLook.h"

namespace {

using Model = hardware::BreakoutBox::Model;
using platform::ui::testing::WindowLook;

class CardController : public DeviceControllerClient {
 public:
  Device* GetDevice() override { return fDevice; }
  void RefreshFromDevice() override {
    if (fManager) fManager->AttachConsole();
  }
  VCEQAnalysisController* GetAnalysisController() override { return &fAnalysis; }
  Device* fDevice = nullptr;
  WindowManager* fManager = nullptr;
  VCEQAnalysisController fAnalysis{this};
};

class CardConsoleOnCard : public CardMachineFixture {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    std::string error;
    ASSERT_TRUE(console_resources::Install(&error)) << error;
    Orvanta::Preference::ForgetTree();
    CardMachineFixture::SetUp();
    auto card = Card(4);
    card->PlugBox(0, std::make_shared<hardware::BreakoutBox>(Model::kPyrrin));
    card->PlugBox(2, std::make_shared<hardware::BreakoutBox>(Model::kPyrrin));
    Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), card});
    DeviceInfo info;
    info.fDeviceType = 19;
    info.fName = info.fUniqueID = DeviceTypeName(19);
    fDevice = std::make_unique<DeviceKQR>(info);
    fController.fDevice = fDevice.get();
    fCore = std::make_unique<CoreDeviceSL>(&fController, fDevice.get(), info);
    // Signed in, the boxes announce themselves and the tick reads the
    // channels and their names.
    auto named = [&] {
      const Value* name = fDevice->GetInputValue(0, 0, kInputLongName);
      return name && name->GetStoredText() == UString(u"Analog 1");
    };
    for (int ms = 0; ms <= 3000 && !named(); ms += 33) Tick(33);
    ASSERT_TRUE(named()) << "the card's channels and names arrive";
    fManager = MakeWindowManager(&fController, nullptr, fDevice.get());
    ASSERT_NE(fManager, nullptr);
    fController.fManager = fManager.get();
    fManager->OpenWindows();
    Tick(100);
  }
  void TearDown() override {
    fManager.reset();
    fCore.reset();
    fDevice.reset();
    CardMachineFixture::TearDown();
    Orvanta::Preference::ForgetTree();
  }
  void Tick(int ms) {
    for (int t = 0; t < ms; t += 33) {
      Run(33);
      fCore->ExchangeMessages(0);
      if (fCore->GetStatusFlags() & kCoreStatusChanged) fCore->ClearStatusFlags();
      platform::ui::testing::WindowInput::Pump();
    }
  }
  WindowManagerWithAnalysisWindows& Manager() { return *static_cast<WindowManagerWithAnalysisWindows*>(fManager.get()); }

  Orvanta::UsesGdiPlus fGdiPlus;
  CardController fController;
  std::unique_ptr<DeviceKQR> fDevice;
  std::unique_ptr<CoreDeviceSL> fCore;
  std::unique_ptr<WindowManager> fManager;
};

TEST_F(CardConsoleOnCard, TheConsoleReadsAsItShouldWithTheBoxesNamesAtItsOpeningWidthAndAtTwoStrips) {
  ASSERT_NE(Manager().ConsoleFrame(), nullptr) << "the console window is open";
  auto* contents = dynamic_cast<ConsoleUILegacy*>(fManager->GetConsoleUI());
  ASSERT_NE(contents, nullptr);
  HWND window = Manager().ConsoleFrame()->GetNativeWindow();
  // The names the console reads from the driver: input 1's strip and the
  // output pair mix 1 plays to.
  const Value* input = fDevice->GetInputValue(0, 0, kInputLongName);
  ASSERT_NE(input, nullptr);
  const std::u16string inputName(input->GetStoredText().c_str());
  EXPECT_EQ(inputName, u"Analog 1");
  const Value* outputValue = fDevice->GetBusValue(0, kMix, kBusOutputName);
  ASSERT_NE(outputValue, nullptr);
  const UString output = outputValue->GetStoredText();
  ASSERT_FALSE(output.empty());
  for (int strips : {0, 2}) {
    SCOPED_TRACE(strips);
    if (strips) {
      contents->WindowResized(442);
      Tick(100);
      ASSERT_EQ(contents->StripCount(), strips);
    }
    // The glass over the LCD is a translucent picture laid over it.
    const WindowLook look = WindowLook::Look(
        window, strips ? "card-look-" + std::to_string(strips) : std::string("card-look"), {{"LCDGlareOverlay", "*"}});
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
    EXPECT_TRUE(look.Drew(inputName)) << "input 1's name is not on its strip";
    // The card's DSP monitor and talkback panel captions, inside their boxes.
    for (const char16_t* caption : {u"DSP", u"MONITOR", u"TALK"})
      EXPECT_TRUE(look.Drew(caption)) << UString(caption).ToUTF8();
    EXPECT_TRUE(look.Drew(std::u16string(output.c_str())))
        << "the output well does not show " << std::string(output.c_str(), output.c_str() + output.Length());
  }
}

}  // namespace
