// The strip areas end to end on the booted machine: a simulated Tavrikmk3
// with its effects mixer on the 1394 bus, the interface driver on Plug and
// Play with its own model classes, and the console's core device and Device
// reaching the unit through the client library. Gestures in a real window
// land in the unit's store at their wire addresses, and the unit's pairing
// switch turns strip 0 into a pair on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "framework/items/Preference.h"
#include "framework/ui/SubView.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/testing/EffectsMixerOnMachine.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"
#include "mixer/strips/ChannelStripScrollUIFX.h"
#include "mixer/strips/InputUITavrikmk3.h"
#include "mixer/strips/MixUITavrikmk3.h"
#include "mixer/strips/MixesUITavrikmk3.h"
#include "mixer/strips/OutputUITavrikmk3.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/wdm/wdm.h"
#include "platform/ui/testing/WindowInput.h"

namespace {

using platform::ui::testing::kCtrl;
using platform::ui::testing::kShift;

class Controller : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {
    if (fRefresh) fRefresh();
  }
  std::function<void()> fRefresh;
};

class StripsOnEffectsMixerTest : public controls_test::ControlsTest,
                                 protected coredevice_testing::EffectsMixerOnMachine {
 protected:
  void SetUp() override {
    controls_test::ControlsTest::SetUp();
    std::string why;
    ASSERT_TRUE(StartOnMachine("firewire Tavrikmk3 product=21 unique=0x5A524E0000150002 mixer=1",
                               u"5A524E0000150002", &fController, &why))
        << why;
    bool up = false;
    for (int n = 0; n < 8 && !up; ++n) {
      Tick();
      up = LinkUp();
    }
    ASSERT_TRUE(up) << "the link to the unit";
    ASSERT_GE(fDevice->InputStripCount(), 8u);
    fBench = std::make_unique<ConsoleBench>(fDevice.get(), 1320, 740, u"Strips on the effects mixer");
    fInputs = &fBench->Add(std::make_unique<ChannelStripScrollUIFX>(nullptr, fDevice.get(), 8, false), 0, 0);
    fOutputs = &fBench->Add(std::make_unique<ChannelStripScrollUIFX>(nullptr, fDevice.get(), 8, true), 660, 0);
    fMixes = &fBench->Add(std::make_unique<MixesUITavrikmk3>(nullptr, fDevice.get(), 8), 0, 370);
    fController.fRefresh = [this] {
      fInputs->Rebind();
      fOutputs->Rebind();
      fMixes->Refresh();
    };
    fController.fRefresh();
    fBench->Show();
  }
  void TearDown() override {
    fBench.reset();
    StopOnMachine();
  }
  uint32_t Address(Value* v) { return ParamIDToWireAddress(v->GetParamID()); }
  void ClickAt(Orvanta::View& view, float x, float y, unsigned modifiers = 0) {
    const Orvanta::Point p = fBench->Origin(view);
    fBench->Input().Click(static_cast<int>(p.x + x), static_cast<int>(p.y + y), modifiers);
    fBench->Pump();
  }

  Controller fController;
  std::unique_ptr<ConsoleBench> fBench;
  ChannelStripScrollUIFX* fInputs = nullptr;
  ChannelStripScrollUIFX* fOutputs = nullptr;
  MixesUITavrikmk3* fMixes = nullptr;
};

TEST_F(StripsOnEffectsMixerTest, AMixFaderDragLandsInTheUnitsStore) {
  MixUITavrikmk3& column = fMixes->Column(3);
  Value* fader = fDevice->GetBusInputStripValue(0, column.GetStrip(), kInputFader, 0);
  ASSERT_NE(fader, nullptr);
  const int cap = FaderCapTop(column.Fader().GetPosition());
  const Orvanta::Point origin = fBench->Origin(column.Fader());
  const int x = static_cast<int>(origin.x) + 11;
  const int y = static_cast<int>(origin.y) + cap + 20;
  fBench->Input().Drag(x, y, x, y - 60, 4);
  fBench->Pump();
  Tick();
  Tick();
  ASSERT_GT(fader->GetValue(), 0.0f);
  EXPECT_TRUE(fUnit->Mixer().HasValue(Address(fader)));
  EXPECT_FLOAT_EQ(fUnit->Mixer().FloatAt(Address(fader)), fader->GetValue());
}

TEST_F(StripsOnEffectsMixerTest, ModifiedMutesReachTheUnitForThePartnerAndTheMix) {
  auto mute = [&](uint32_t input) { return fDevice->GetBusInputValue(0, input, kInputMute); };
  ClickAt(fMixes->Column(3).Mute(), 12, 8, kCtrl);
  Tick();
  Tick();
  EXPECT_EQ(mute(3)->GetValue(), 1.0f);
  EXPECT_EQ(mute(2)->GetValue(), 1.0f);
  EXPECT_NE(fUnit->Mixer().FloatAt(Address(mute(2))), 0.0f) << "the partner's mute at the unit";
  EXPECT_EQ(fUnit->Mixer().FloatAt(Address(mute(4))), 0.0f);
  ClickAt(fMixes->Column(5).Mute(), 12, 8, kShift);
  Tick();
  Tick();
  for (uint32_t input : {0u, 7u, 20u})
    if (Value* v = mute(input)) {
      EXPECT_NE(fUnit->Mixer().FloatAt(Address(v)), 0.0f) << input;
    }
}

TEST_F(StripsOnEffectsMixerTest, TheUnitsPairingSwitchMakesStripZeroAPair) {
  auto* first = static_cast<InputUITavrikmk3*>(fInputs->Strip(0));
  ASSERT_EQ(first->fIsStereo, 0);
  const uint32_t address = ParamIDToWireAddress(BuildParamID(kInputProperty, 0, 0, kInputIsStereoPair));
  fUnit->Mixer().PressSwitch(address, 1);
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(fDevice->GetInputValue(0, kInput, kInputIsStereoPair)->GetValue(), 1.0f);
  EXPECT_EQ(first->fIsStereo, 1);
  EXPECT_TRUE(first->PhaseLeft().GetNode().IsVisible());
  EXPECT_FALSE(first->Phase().GetNode().IsVisible());
  fBench->Pump();
  auto shot = fBench->Capture("strips-effects-mixer-pair");
  std::vector<uint32_t> halves;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("HalfButtons", &halves, &w, &h));
  const Orvanta::Point right = fBench->Origin(first->PhaseRight());
  EXPECT_TRUE(shot.RegionMatches(int(right.x), int(right.y), halves, w, 0, 20, 40, 20));
}

TEST_F(StripsOnEffectsMixerTest, AnOutputFocusWritesItsOutputIdInTheModel) {
  auto* strip = static_cast<OutputUITavrikmk3*>(fOutputs->Strip(1));
  const uint32_t channel = strip->FirstChannel();
  ClickAt(strip->Focus(), 40, 10);
  EXPECT_EQ(fDevice->GetDeviceValue(kActiveIOID)->GetValue(), static_cast<float>(0xFF00 + channel));
  EXPECT_EQ(strip->Focus().GetState(), ButtonStateOn);
}

}  // namespace
