// The strip areas end to end on a Tavrikmk3 model over the real
// effects-mixer core device, which talks to the interface driver's control
// device (the driver double plays the interface's end of the mixer-message
// link): gestures in a real window leave the driver as mixer messages, and
// a pairing report from the interface reaches the strips.
#include <algorithm>
#include <functional>

#include "framework/ui/SubView.h"
#include "mixer/Source/Device/testing/FXDriverDouble.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"
#include "mixer/strips/ChannelStripScrollUIFX.h"
#include "mixer/strips/InputUITavrikmk3.h"
#include "mixer/strips/MixUITavrikmk3.h"
#include "mixer/strips/MixesUITavrikmk3.h"
#include "mixer/strips/OutputUITavrikmk3.h"
#include "mixer/strips/tests/StripTestSupport.h"
#include "platform/ui/testing/WindowInput.h"

namespace {

using platform::ui::testing::kCtrl;
using platform::ui::testing::kShift;

// The console's controller: a refresh from the device rebinds the areas.
class Controller : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {
    ++fRefreshes;
    if (fRefresh) fRefresh();
  }
  std::function<void()> fRefresh;
  int fRefreshes = 0;
};

// The core device, with the order of what reached it: "set <id>" and "commit".
class RecordingCore : public CoreDeviceWinFWFX {
 public:
  using CoreDeviceWinFWFX::CoreDeviceWinFWFX;
  void SetParamValue(ParamID id, float value, uint32_t flags) override {
    fTraffic.push_back("set " + std::to_string(id));
    CoreDeviceWinFWFX::SetParamValue(id, value, flags);
  }
  void CommitEdit(bool ended) override {
    fTraffic.push_back("commit");
    CoreDeviceWinFWFX::CommitEdit(ended);
  }
  std::vector<std::string> fTraffic;
};

class StripsOnDriverTest : public strips_test::StripsTest, public core_test::FXDriverDouble {
 protected:
  void SetUp() override {
    strips_test::StripsTest::SetUp();
    Start();
    ASSERT_TRUE(Loaded());
    DeviceInfo info;
    info.fDeviceType = 12;
    info.fDeviceID = 0x0000000200000012ull;
    info.fUniqueID = UString(u"FX-STRIPS-1");
    fDevice = CreateDeviceFX(info);
    ASSERT_NE(fDevice, nullptr);
    fCore = std::make_unique<RecordingCore>(&fController, fDevice.get(), info);
    ASSERT_TRUE(LinkUp(*fCore));
    ASSERT_GE(fDevice->InputStripCount(), 8u);
    fBench = std::make_unique<ConsoleBench>(fDevice.get(), 1320, 740, u"Strips on the driver");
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
    fCore.reset();
    fDevice.reset();
    Stop();
  }

  // The parameter messages the interface received for a Value.
  std::vector<std::string> MessagesFor(Value* value) {
    const std::string address = mixer_msg_test::Hex(ParamIDToWireAddress(value->GetParamID()));
    std::vector<std::string> messages;
    for (const std::string& entry : fInterfaceLog.fLog)
      if (entry.find(address) != std::string::npos) messages.push_back(entry);
    return messages;
  }
  void ClickAt(Orvanta::View& view, float x, float y, unsigned modifiers = 0) {
    const Orvanta::Point p = fBench->Origin(view);
    fBench->Input().Click(static_cast<int>(p.x + x), static_cast<int>(p.y + y), modifiers);
    fBench->Pump();
  }

  Controller fController;
  std::unique_ptr<DeviceFX> fDevice;
  std::unique_ptr<RecordingCore> fCore;
  std::unique_ptr<ConsoleBench> fBench;
  ChannelStripScrollUIFX* fInputs = nullptr;
  ChannelStripScrollUIFX* fOutputs = nullptr;
  MixesUITavrikmk3* fMixes = nullptr;
};

TEST_F(StripsOnDriverTest, AFaderDragInAMixColumnLeavesTheDriverAndEndsWithTheCommit) {
  MixUITavrikmk3& column = fMixes->Column(3);
  Value* fader = fDevice->GetBusInputStripValue(0, column.GetStrip(), kInputFader, 0);
  ASSERT_NE(fader, nullptr);
  ASSERT_EQ(column.Fader().fValue, fader);
  fInterfaceLog.fLog.clear();
  fCore->fTraffic.clear();
  const int cap = FaderCapTop(column.Fader().GetPosition());
  const Orvanta::Point origin = fBench->Origin(column.Fader());
  const int x = static_cast<int>(origin.x) + 11;
  const int y = static_cast<int>(origin.y) + cap + 20;
  fBench->Input().Drag(x, y, x, y - 60, 4);
  fBench->Pump();
  Ticks(*fCore, 3);
  ASSERT_GT(fader->GetValue(), 0.0f) << "dragged up from the bottom";
  const std::vector<std::string> messages = MessagesFor(fader);
  // The link sends a parameter's latest value once per exchange.
  ASSERT_FALSE(messages.empty()) << "the drag reaches the interface";
  const std::string set = "set " + std::to_string(fader->GetParamID());
  EXPECT_GE(std::count(fCore->fTraffic.begin(), fCore->fTraffic.end(), set), 2) << "each step of the drag";
  const std::string address = mixer_msg_test::Hex(ParamIDToWireAddress(fader->GetParamID()));
  EXPECT_EQ(messages.back(), "f " + address + " " + mixer_msg_test::Num(fader->GetValue()));
  ASSERT_FALSE(fCore->fTraffic.empty());
  EXPECT_EQ(fCore->fTraffic.back(), "commit") << "the gesture ends with the commit";
  // The fader commits each write it makes: every set is followed by a commit.
  for (size_t i = 0; i + 1 < fCore->fTraffic.size(); ++i)
    if (fCore->fTraffic[i] == set) {
      EXPECT_EQ(fCore->fTraffic[i + 1], "commit") << i;
    }
}

TEST_F(StripsOnDriverTest, ModifiedMuteClicksGangThePartnerAndTheWholeMix) {
  MixUITavrikmk3& column = fMixes->Column(3);
  const uint32_t strip = column.GetStrip();
  const uint32_t channel = fDevice->InputStripChannel(strip);
  ASSERT_EQ(channel, 3u);
  auto mute = [&](uint32_t input) { return fDevice->GetBusInputValue(0, input, kInputMute); };
  fInterfaceLog.fLog.clear();
  ClickAt(column.Mute(), 12, 8, kCtrl);
  Ticks(*fCore, 3);
  EXPECT_EQ(mute(3)->GetValue(), 1.0f);
  EXPECT_EQ(mute(2)->GetValue(), 1.0f) << "Ctrl: the partner too";
  EXPECT_EQ(mute(4)->GetValue(), 0.0f);
  EXPECT_FALSE(MessagesFor(mute(2)).empty());
  EXPECT_EQ(column.Mute().GetState(), ButtonStateOn);
  EXPECT_EQ(fMixes->Column(2).Mute().GetState(), ButtonStateOn) << "the partner's column hears it";
  // Shift: every input of the mix.
  ClickAt(fMixes->Column(5).Mute(), 12, 8, kShift);
  Ticks(*fCore, 3);
  for (uint32_t input = 0; input < fDevice->InputChannelCount(); ++input)
    if (Value* v = mute(input)) {
      EXPECT_EQ(v->GetValue(), 1.0f) << input;
    }
  EXPECT_FALSE(MessagesFor(mute(20)).empty());
  for (int k = 0; k < fMixes->ShownColumns(); ++k) EXPECT_EQ(fMixes->Column(k).Mute().GetState(), ButtonStateOn) << k;
  // Another mix is untouched.
  EXPECT_EQ(fDevice->GetBusInputValue(1, 3, kInputMute)->GetValue(), 0.0f);
}

TEST_F(StripsOnDriverTest, APairingReportFromTheInterfaceTurnsStripZeroIntoAPair) {
  InputUITavrikmk3& first = *static_cast<InputUITavrikmk3*>(fInputs->Strip(0));
  ASSERT_EQ(first.fIsStereo, 0);
  auto before = fBench->Capture("strips-mono");
  const uint32_t address = ParamIDToWireAddress(BuildParamID(kInputProperty, 0, 0, kInputIsStereoPair));
  ASSERT_NE(address, kNoWireAddress);
  fInterface->WriteByte(address, 1);
  const int refreshes = fController.fRefreshes;
  Ticks(*fCore, 3);
  ASSERT_GT(fController.fRefreshes, refreshes);
  EXPECT_EQ(first.fIsStereo, 1);
  EXPECT_FALSE(first.Phase().GetNode().IsVisible());
  EXPECT_TRUE(first.PhaseLeft().GetNode().IsVisible());
  EXPECT_EQ(first.PhaseRight().GetValue(), fDevice->GetInputValue(1, kInput, kInputPhaseInv));
  EXPECT_EQ(fDevice->InputStripChannel(1), 2u) << "the next strip starts at input 2";
  EXPECT_EQ(static_cast<InputUITavrikmk3*>(fInputs->Strip(1))->FirstChannel(), 2u);
  fBench->Pump();
  auto after = fBench->Capture("strips-paired");
  std::vector<uint32_t> halves;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("HalfButtons", &halves, &w, &h));
  const Orvanta::Point left = fBench->Origin(first.PhaseLeft());
  const Orvanta::Point right = fBench->Origin(first.PhaseRight());
  EXPECT_TRUE(after.RegionMatches(int(left.x), int(left.y), halves, w, 0, 0, 40, 20)) << "left half, dark";
  EXPECT_TRUE(after.RegionMatches(int(right.x), int(right.y), halves, w, 0, 20, 40, 20)) << "right half, dark";
  EXPECT_FALSE(before.RegionMatches(int(right.x), int(right.y), halves, w, 0, 20, 40, 20)) << "one PHASE face before";
}

TEST_F(StripsOnDriverTest, AnOutputStripsFocusWritesItsOutputId) {
  OutputUITavrikmk3& strip = *static_cast<OutputUITavrikmk3*>(fOutputs->Strip(2));
  const uint32_t channel = strip.FirstChannel();
  ASSERT_NE(channel, Device::kNone);
  Value* active = fDevice->GetDeviceValue(kActiveIOID);
  fInterfaceLog.fLog.clear();
  ClickAt(strip.Focus(), 40, 10);
  EXPECT_EQ(active->GetValue(), static_cast<float>(0xFF00 + channel));
  EXPECT_EQ(strip.Focus().GetState(), ButtonStateOn);
  // The input strips' FOCUS went dark; an input's click takes it back.
  InputUITavrikmk3& input = *static_cast<InputUITavrikmk3*>(fInputs->Strip(4));
  EXPECT_EQ(input.Focus().GetState(), ButtonStateOff);
  ClickAt(input.Focus(), 40, 10);
  EXPECT_EQ(active->GetValue(), 4.0f);
  EXPECT_EQ(strip.Focus().GetState(), ButtonStateOff);
}

}  // namespace
